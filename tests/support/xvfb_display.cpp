#include "tests/support/xvfb_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <thread>

namespace bbs::testing {

void image_release::operator()(XImage* image) const
{
    XDestroyImage(image);
}

std::uint32_t window_image::rgb_at(int x, int y) const
{
    return static_cast<std::uint32_t>(XGetPixel(image.get(), x, y)) & 0xFFFFFF;
}

namespace {

// A request that fails (a window gone, or not wholly on the screen) is the test's failure, not the end of its
// process: Xlib's own handler would exit and leave the server and the clients under test running.
int failed_requests = 0;

int count_failure(Display*, XErrorEvent*)
{
    ++failed_requests;
    return 0;
}

} // namespace

xvfb_display::xvfb_display(int width, int height)
{
    XSetErrorHandler(count_failure);
    // Xvfb writes the display number it chose to -displayfd once it accepts connections.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    fcntl(fds[1], F_SETFD, 0);
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
        std::vector<std::string>{});
    close(fds[1]);
    std::string text;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        text += c;
    close(fds[0]);
    if (text.empty())
        throw std::runtime_error("Xvfb did not report a display");
    number_ = std::stoi(text);
    display_ = XOpenDisplay(name().c_str());
    if (display_ == nullptr)
        throw std::runtime_error("cannot connect to Xvfb " + name());
}

// Built with += : GCC 12 warns falsely (-Wrestrict) on a literal + std::string temporary.
std::string xvfb_display::name() const
{
    std::string result = ":";
    result += std::to_string(number_);
    return result;
}

std::string xvfb_display::display_variable() const
{
    std::string result = "DISPLAY=";
    result += name();
    return result;
}

xvfb_display::~xvfb_display()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void xvfb_display::end_server()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
    display_ = nullptr;
    server_.reset();
}

std::optional<Window> xvfb_display::find_window(const std::string& title, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        // A window that goes between the query and the look-ups fails them (counted, not fatal) and is passed over.
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !found; ++i) {
                // The name's bytes whatever its type: XFetchName passes over a UTF8_STRING name (st's).
                XTextProperty name{};
                XWindowAttributes attributes;
                if (XGetWMName(display_, children[i], &name) != 0 && name.value != nullptr) {
                    if (title == std::string_view(reinterpret_cast<const char*>(name.value), name.nitems)
                        && XGetWindowAttributes(display_, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name.value);
                }
            }
            if (children != nullptr)
                XFree(children);
        }
        if (found)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

window_image xvfb_display::capture(Window window)
{
    const int failed_before = failed_requests;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0)
        throw std::runtime_error("window gone");
    window_image shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.image.reset(XGetImage(display_, window, 0, 0, static_cast<unsigned>(shot.width),
        static_cast<unsigned>(shot.height), AllPlanes, ZPixmap));
    XSync(display_, False);
    if (!shot.image || failed_requests != failed_before)
        throw std::runtime_error("cannot read the window's pixels");
    return shot;
}

// At the screen's top-left corner, so that the window stays wholly on the screen, where its pixels can be read.
void xvfb_display::resize(Window window, int width, int height)
{
    XMoveResizeWindow(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void xvfb_display::request_close(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void xvfb_display::set_mapped(Window window, bool mapped)
{
    if (mapped) {
        XMapWindow(display_, window);
    } else {
        XUnmapWindow(display_, window);
    }
    XSync(display_, False);
}

void xvfb_display::set_minimised(Window window, bool minimised)
{
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(display_, window, state, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&hidden), minimised ? 1 : 0);
    XSync(display_, False);
}

} // namespace bbs::testing
