/*
 * Shows the adapter's frame in an SDL window and gathers key presses from it. show() only notes
 * which frame and palette to read; the picture is drawn there on the software path, or inside
 * handle_events_until() when the window presents at the display's refresh. Events are handled
 * during that wait and leave their mark in two flags, which stay set once raised. The window must
 * have been opened before waiting or handling events, as neither checks for it.
 */
#include "bbsadvert/host/sdl_window.h"

#include "platform/pc/vga_palette.h"
#include "platform/runtime/runtime.h"

#include <SDL.h>

#include <type_traits>

namespace bbs {
namespace {

using std::chrono::steady_clock;

// Without this, the Ctrl of a Ctrl+C would already count as a key before the C arrives.
bool is_modifier(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// The window is gone with its connection, which is a close.
void connection_lost()
{
    runtime::end_program(0);
}

} // namespace

extern "C" advert_window* qv_make_advert_window()
{
    return new sdl_window;
}
static_assert(std::is_same_v<decltype(&qv_make_advert_window), make_advert_window_fn>);

sdl_window::sdl_window()
{
    // Static, so the pointers have something valid to read if the window is drawn before the first
    // show().
    static const vga_frame black_frame{};
    static const palette_colors black_palette{};
    latest_ = &black_frame;
    latest_palette_ = &black_palette;
}

sdl_window::~sdl_window()
{
    close();
}

bool sdl_window::open()
{
    if (is_open())
        return true;
    display::window_options options;
    options.title = "bbsadvert";
    options.base_width = 320;
    options.base_height = 240;
    options.scaling = display::scale_mode::sharp;
    options.may_use_renderer = true;
    options.lost = connection_lost;
    window_ = display::picture_window::open(options);
    return window_ != nullptr;
}

void sdl_window::close()
{
    if (window_)
        window_->close();
}

void sdl_window::show(const vga_frame& frame, const palette_colors& palette)
{
    // Only the addresses are kept: both objects must outlive their use here, and changes made to
    // them before the presentation are shown too.
    latest_ = &frame;
    latest_palette_ = &palette;
    latest_presented_ = false;
    if (window_ && !window_->presents_at_refresh())
        present_latest();
}

void sdl_window::present_latest()
{
    // The colour table is rebuilt only when the palette's contents differ, since the same object
    // may have been altered in place.
    if (*latest_palette_ != widened_palette_) {
        widened_palette_ = *latest_palette_;
        colors_ = pc::shown_colors(widened_palette_);
    }
    window_->present({latest_->data(), screen_width, screen_height, &colors_});
    latest_presented_ = true;
}

void sdl_window::handle_events_until(steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // With a 16 ms refresh period and the last one at 100 ms, the next presentation may start once
    // the deadline is 114 ms or later. latest_presented_ limits this to one for each show() or
    // exposure.
    for (;;) {
        // A refresh that falls before the deadline shows the latest frame; the present waits for it.
        if (window_->presents_at_refresh() && !latest_presented_ && window_->shown_on_screen()
            && last_refresh_ + window_->refresh_period() - milliseconds(2) <= deadline) {
            present_latest();
            last_refresh_ = steady_clock::now();
        }
        const int timeout = runtime::poll_timeout(deadline);
        if (timeout <= 0) {
            // On X, asking SDL costs a round of reads on the socket at every retrace: only when
            // something waits.
            if (window_->events_waiting())
                handle_pending_events();
            return;
        }
        if (window_->wait_for_events(timeout))
            handle_pending_events();
    }
}

void sdl_window::handle_pending_events()
{
    // A close leaves as an exception through handle_events_until(), so code after the wait does
    // not run.
    window_->pump([this](const SDL_Event& event) { handle(event); }, [] { throw window_closed{}; });
    // Drawn whole again: at once on the retrace clock, at the next refresh otherwise.
    if (window_->take_exposed()) {
        latest_presented_ = false;
        if (!window_->presents_at_refresh())
            present_latest();
    }
}

void sdl_window::handle(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN)
        return;
    // Tested before the plain keys, so a break raises only its own flag and is not also reported
    // as a key.
    if ((event.key.keysym.sym == SDLK_c || event.key.keysym.sym == SDLK_PAUSE)
        && (event.key.keysym.mod & KMOD_CTRL) != 0) {
        break_seen_ = true;
    } else if (!is_modifier(event.key.keysym.sym)) {
        key_seen_ = true;
    }
}

} // namespace bbs
