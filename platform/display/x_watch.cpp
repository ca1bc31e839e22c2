#include "platform/display/x_watch.h"

#include "platform/runtime/runtime.h"

#include <X11/Xlib.h>

#include <csetjmp>
#include <csignal>

namespace display_x {

namespace {

Window watched = 0;
lost_handler on_lost = nullptr;
volatile std::sig_atomic_t gone = 0;
bool closing = false;
std::jmp_buf closing_cut_short;

int io_error(Display*)
{
    gone = 1;
    // Only C frames of SDL and Xlib lie between here and the teardown's start.
    if (closing)
        std::longjmp(closing_cut_short, 1);
    if (on_lost != nullptr)
        on_lost();
    return 0; // not reached while on_lost ends the program
}

// Requests on a window another client destroyed fail; any other error is SDL's to live with, as it
// is under a window manager that ignores them.
int request_error(Display*, XErrorEvent* error)
{
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watched)
        gone = 1;
    return 0;
}

} // namespace

void watch(std::uint64_t window)
{
    watched = static_cast<Window>(window);
}

void take_handlers(lost_handler lost)
{
    on_lost = lost;
    gone = 0;
    // The connection's end shows in a write as often as in a read: to Xlib, as an error.
    runtime::broken_pipes_fail_writes();
    XSetIOErrorHandler(io_error);
    XSetErrorHandler(request_error);
}

void note_event(const void* event)
{
    const auto* x = static_cast<const XEvent*>(event);
    if (x->type == DestroyNotify && x->xdestroywindow.window == watched)
        gone = 1;
}

void close_guarded(void (*teardown)(void*), void* context)
{
    if (gone)
        return;
    closing = true;
    if (setjmp(closing_cut_short) == 0)
        teardown(context);
    closing = false;
}

bool window_gone()
{
    return gone != 0;
}

} // namespace display_x
