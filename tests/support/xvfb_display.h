#pragma once
// A private X server (Xvfb) for tests of the real window, with the few X requests they need.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace bbs::testing {

struct image_release {
    void operator()(XImage* image) const;
};

struct window_image {
    int width = 0;
    int height = 0;
    std::unique_ptr<XImage, image_release> image;

    std::uint32_t rgb_at(int x, int y) const; // 0xRRGGBB
};

class xvfb_display {
public:
    // Starts Xvfb on a free display number, its screen of the given size.
    explicit xvfb_display(int width = 1280, int height = 1024);
    ~xvfb_display();

    std::string name() const;
    // DISPLAY=<name>, for a child's environment.
    std::string display_variable() const;
    // The viewable top-level window of that title, once it appears within `timeout`.
    std::optional<Window> find_window(const std::string& title, std::chrono::milliseconds timeout);
    window_image capture(Window window);
    void resize(Window window, int width, int height);
    // What a window manager sends when the user closes the window.
    void request_close(Window window);
    // What a window manager does to a window it hides, and what it marks as minimised.
    void set_mapped(Window window, bool mapped);
    void set_minimised(Window window, bool minimised);
    // Ends the server, as a desktop's log-out does: every client loses its connection.
    void end_server();

private:
    std::optional<child_process> server_;
    int number_ = -1;
    Display* display_ = nullptr;
};

} // namespace bbs::testing
