#pragma once
// The window's pixels kept showing the frame through the palette: the largest 4:3 rectangle that
// fits, centred and sharply scaled, black around it. Host-free: the window's pixels are plain
// memory, and each update says which rectangles of them it changed, for sending to the screen.

#include <array>
#include <cstdint>
#include <vector>

#include "bbsadvert/host/sharp_scaler.h"
#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

namespace bbs {

struct window_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the 8-bit channels sit in a 32-bit pixel, and the bits every pixel has set (an opaque alpha).
struct pixel_format {
    int red_shift = 16;
    int green_shift = 8;
    int blue_shift = 0;
    std::uint32_t opaque = 0;

    bool operator==(const pixel_format&) const = default;
};

// What a separate rectangle costs to send, in pixels: rectangles are joined while the pixels
// sent needlessly cost less than the request saved. Both sides pay for every request, and the X
// server for every pixel it copies, so only near neighbours are worth joining.
inline constexpr long rect_cost = 256;

class window_picture {
public:
    // The window's size in pixels; the next update draws all of it.
    void lay_out(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    window_rect picture() const { return {left_, top_, x_axis_.target_size(), y_axis_.target_size()}; }
    const sharp_axis& x_axis() const { return x_axis_; }
    const sharp_axis& y_axis() const { return y_axis_; }

    // What the window shows is not known any more (it was hidden, or its pixels are new).
    void forget() { valid_ = false; }
    // Brings `pixels` (`pitch` pixels a row) from what they showed to `frame` through `palette`,
    // and returns the rectangles of the window it changed.
    const std::vector<window_rect>& update(const vga_frame& frame, const palette_colors& palette,
        const pixel_format& format, std::uint32_t* pixels, int pitch);

private:
    void draw_whole(const vga_frame& frame, std::uint32_t* pixels, int pitch);
    void draw_changes(const vga_frame& frame, std::uint32_t* pixels, int pitch);
    void send(const window_rect& rect);

    int width_ = 0;
    int height_ = 0;
    int left_ = 0;
    int top_ = 0;
    sharp_axis x_axis_;
    sharp_axis y_axis_;

    bool valid_ = false;
    vga_frame shown_{};
    palette_colors shown_palette_{};
    pixel_format shown_format_{};
    std::array<std::uint32_t, 256> colors_{};
    std::vector<clip_rect> areas_;
    std::vector<window_rect> sent_;
};

} // namespace bbs
