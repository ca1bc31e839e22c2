#pragma once
// The stand-in for the VGA monitor: the display layer's window showing the frame through the
// palette, sharply scaled at the 4:3 shape of the monitor. The monitor scans the adapter's memory at
// every refresh: on the renderer path the latest frame is presented at the display's refresh, on the
// software path at each frame of the retrace clock.

#include <chrono>
#include <memory>

#include "bbsadvert/host/advert_window.h"
#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"
#include "platform/display/picture.h"
#include "platform/display/picture_window.h"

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
    bool is_open() const override { return window_ && window_->is_open(); }

    void show(const vga_frame& frame, const palette_colors& palette) override;
    void handle_events_until(std::chrono::steady_clock::time_point deadline) override;
    void handle_pending_events() override;

    bool key_seen() const override { return key_seen_; }
    bool break_seen() const override { return break_seen_; }

private:
    void present_latest();
    void handle(const SDL_Event& event);

    std::unique_ptr<display::picture_window> window_;
    std::chrono::steady_clock::time_point last_refresh_{};

    // The adapter's memory and palette, read at each presentation as the monitor scans the VGA's.
    const vga_frame* latest_;
    const palette_colors* latest_palette_;
    // The palette `colors_` was widened from; all black at first, as the table.
    palette_colors widened_palette_{};
    display::color_table colors_{};
    bool latest_presented_ = true;

    bool key_seen_ = false;
    bool break_seen_ = false;
};

} // namespace bbs
