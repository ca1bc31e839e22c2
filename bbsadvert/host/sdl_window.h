#pragma once
// The stand-in for the VGA monitor: an SDL2 window showing the frame through the palette,
// scaled with square-edged pixels to the 4:3 picture of the monitor and letterboxed.

#include <chrono>

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

struct SDL_Window;
struct SDL_Surface;

namespace bbs {

enum class window_input { none, key, closed, break_key };

class sdl_window {
public:
    sdl_window() = default;
    ~sdl_window();
    sdl_window(const sdl_window&) = delete;
    sdl_window& operator=(const sdl_window&) = delete;

    // Opens the window, or returns false when there is no display to open it on.
    bool open();
    void close();
    bool is_open() const { return window_ != nullptr; }

    void show(const vga_frame& frame, const palette_colors& palette);
    // Handles the window's events until `deadline`, returning early with a key, the window's
    // close or a Ctrl-C. Sleeps in between.
    window_input wait_until(std::chrono::steady_clock::time_point deadline);

private:
    void present();

    SDL_Window* window_ = nullptr;
    SDL_Surface* picture_ = nullptr; // the frame as seen through the palette, 320 x 200
};

} // namespace bbs
