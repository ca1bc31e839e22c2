#pragma once
// The memory of the 256-colour mode: one palette index per pixel, row by row.

#include <array>
#include <cstdint>

namespace bbs {

constexpr int screen_width = 320;
constexpr int screen_height = 200;

using vga_frame = std::array<std::uint8_t, screen_width * screen_height>;

constexpr int pixel_offset(int x, int y)
{
    return y * screen_width + x;
}

// Inclusive rectangle in screen coordinates.
struct clip_rect {
    int left;
    int top;
    int right;
    int bottom;

    constexpr bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

} // namespace bbs
