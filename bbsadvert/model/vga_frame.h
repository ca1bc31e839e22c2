#pragma once
// The adapter's memory as the advert draws on it, and the clip region of its graphics library.

#include "platform/pc/vga_frame.h"

namespace bbs {

using pc::pixel_offset;
using pc::vga_frame;
constexpr int screen_width = pc::graphics_width;
constexpr int screen_height = pc::graphics_height;

// Inclusive rectangle in screen coordinates.
struct clip_rect {
    int left;
    int top;
    int right;
    int bottom;

    constexpr bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

} // namespace bbs
