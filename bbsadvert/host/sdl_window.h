#pragma once
// The stand-in for the VGA monitor: an SDL2 window showing the frame through the palette,
// scaled with square-edged pixels to the 4:3 picture of the monitor and letterboxed.

#include <chrono>

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace bbs {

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
    // Handles the window's events as they come until `deadline`, sleeping in between.
    void handle_events_until(std::chrono::steady_clock::time_point deadline);
    // Handles the events already queued, without waiting.
    void handle_pending_events();

    // What the events handled so far brought: a key, a Ctrl-C or Ctrl-Break, the window's close.
    bool key_seen() const { return key_seen_; }
    bool break_seen() const { return break_seen_; }
    bool close_requested() const { return close_requested_; }

private:
    void present();
    void handle(const SDL_Event& event);

    bool key_seen_ = false;
    bool break_seen_ = false;
    bool close_requested_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* picture_ = nullptr; // the frame as seen through the palette, 320 x 200
};

} // namespace bbs
