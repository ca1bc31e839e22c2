#pragma once
// The stand-in for the VGA monitor: an SDL2 window showing the frame through the palette at the
// 4:3 shape of the monitor, letterboxed, with sharp scaling. Where the machine has a GPU, SDL's
// renderer scales the picture and presents it at the display's refresh; otherwise the picture is
// scaled here and only what a frame changed is sent to the window, on the retrace clock.

#include <chrono>
#include <cstdint>
#include <vector>

#include "bbsadvert/host/advert_window.h"
#include "bbsadvert/host/window_picture.h"
#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
union SDL_Event;

namespace bbs {

class sdl_window final : public advert_window {
public:
    sdl_window();
    ~sdl_window() override;
    sdl_window(const sdl_window&) = delete;
    sdl_window& operator=(const sdl_window&) = delete;

    bool open() override;
    void close() override;
    bool is_open() const override { return window_ != nullptr; }

    void show(const vga_frame& frame, const palette_colors& palette) override;
    void handle_events_until(std::chrono::steady_clock::time_point deadline) override;
    void handle_pending_events() override;

    bool key_seen() const override { return key_seen_; }
    bool break_seen() const override { return break_seen_; }

private:
    static void connection_lost();
    // The window is gone: nothing is asked of SDL about it any more.
    void forget_window();
    bool use_gpu_renderer();
    bool shown_on_screen() const;
    void present_latest();
    void draw_on_surface();
    void draw_with_renderer();
    void handle(const SDL_Event& event);

    SDL_Window* window_ = nullptr;
    int x11_connection_ = -1; // the X server's socket, when the window is on X
    void* x11_display_ = nullptr; // its Xlib display
    SDL_Renderer* renderer_ = nullptr; // only on the GPU path
    SDL_Texture* frame_texture_ = nullptr; // 320 x 200
    SDL_Texture* prescaled_ = nullptr; // the frame scaled up by whole factors
    bool at_refresh_ = false;
    std::chrono::steady_clock::duration refresh_period_{};
    std::chrono::steady_clock::time_point last_refresh_{};

    // The adapter's memory and palette, read at each presentation as the monitor scans the VGA's.
    const vga_frame* latest_;
    const palette_colors* latest_palette_;
    bool latest_presented_ = true;
    window_picture picture_; // what the window shows, on the software path
    std::vector<SDL_Rect> sent_;

    bool key_seen_ = false;
    bool break_seen_ = false;
};

} // namespace bbs
