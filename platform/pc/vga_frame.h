#pragma once
// The memory of the VGA's 256-colour mode: one palette index per pixel, row by row.

#include <array>
#include <cstdint>

namespace pc {

constexpr int graphics_width = 320;
constexpr int graphics_height = 200;

using vga_frame = std::array<std::uint8_t, graphics_width * graphics_height>;

constexpr int pixel_offset(int x, int y)
{
    return y * graphics_width + x;
}

} // namespace pc
