#pragma once
// A window's pixels kept showing an indexed picture: the largest 4:3 rectangle that fits, centred
// and scaled, black around it. Host-free: the window's pixels are plain memory, and each update says
// which rectangles of them it changed, for sending to the screen.

#include <cstdint>
#include <vector>

#include "platform/display/picture.h"
#include "platform/display/picture_scaler.h"

namespace display {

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

class shown_picture {
public:
    explicit shown_picture(scale_mode mode = scale_mode::sharp)
        : mode_(mode)
    {
    }

    // The window's size in pixels and the picture's; the next update draws all of it.
    void lay_out(int width, int height, int source_width, int source_height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Where the picture lies in the window.
    rect picture() const { return {left_, top_, x_axis_.target_size(), y_axis_.target_size()}; }
    const scale_axis& x_axis() const { return x_axis_; }
    const scale_axis& y_axis() const { return y_axis_; }

    // What the window shows is not known any more (it was hidden, or its pixels are new).
    void forget() { valid_ = false; }
    // Brings `pixels` (`pitch` pixels a row) from what they showed to `shown`, of the laid out
    // size, and returns the rectangles of the window it changed.
    const std::vector<rect>& update(
        const indexed_picture& shown, const pixel_format& format, std::uint32_t* pixels, int pitch);

private:
    void draw_whole(const indexed_picture& shown, std::uint32_t* pixels, int pitch);
    void draw_changes(const indexed_picture& shown, std::uint32_t* pixels, int pitch);
    void send(const rect& r);

    scale_mode mode_;
    int width_ = 0;
    int height_ = 0;
    int left_ = 0;
    int top_ = 0;
    scale_axis x_axis_;
    scale_axis y_axis_;

    bool valid_ = false;
    std::vector<std::uint8_t> shown_;
    color_table shown_colors_{};
    pixel_format shown_format_{};
    color_table formatted_{}; // in the window's format
    std::vector<rect> areas_;
    std::vector<rect> sent_;
    std::size_t open_ = 0; // sent_ before it can take no more joins
};

} // namespace display
