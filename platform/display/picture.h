#pragma once
// An indexed picture as the windows and the terminal's pixels show it: palette indices row by row and
// the colour of each index. Host-free, so the change tracking and scaling can be tested on plain memory.

#include <algorithm>
#include <array>
#include <cstdint>

namespace display {

// A rectangle of pixels: its top-left corner and its size.
struct rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; } // exclusive
    int bottom() const { return y + height; }
    long area() const { return static_cast<long>(width) * height; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    friend bool operator==(const rect&, const rect&) = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
inline rect joined(const rect& a, const rect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

// 0xRRGGBB of each palette index.
using color_table = std::array<std::uint32_t, 256>;

struct indexed_picture {
    const std::uint8_t* pixels = nullptr; // width per row
    int width = 0;
    int height = 0;
    const color_table* colors = nullptr;
};

} // namespace display
