/*
 * Draws a text screen cell by cell into a 720 x 400 picture, and scales such a picture by area
 * averaging in whole numbers. The tests compare the results with the window's pixels for equality,
 * so even a change of rounding here makes them fail.
 */
#include "tests/platform/console/window/reference_picture.h"

#include "platform/pc/fonts.h"
#include "tests/support/screen_comparison.h"

#include <algorithm>

rgb_image vga_text_picture(const text_screen& screen, bool cursor_on, bool blink_off)
{
    rgb_image picture(720, 400);
    const auto rgb = [](int pc_color) {
        const auto& c = expected_rgb[static_cast<size_t>(pc_color)];
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    };
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const text_cell& cell = screen.cells[static_cast<size_t>(row * 80 + column)];
            // The screen counts the cursor position from 1, the loops count from 0.
            const bool cursor_here = cursor_on && screen.cursor_x == column + 1 && screen.cursor_y == row + 1;
            // Bit 7 of the attribute means blinking, which is why the background below has three
            // bits only. A hidden character leaves its background, and the cursor is still drawn
            // over it.
            const bool hidden = blink_off && (cell.attr & 0x80);
            for (int line = 0; line < 16; ++line) {
                for (int dot = 0; dot < 9; ++dot) {
                    // The ninth dot shows the eighth of a line-drawing character, else the background.
                    const int font_dot = dot == 8 ? (cell.character >= 0xC0 && cell.character <= 0xDF ? 7 : -1) : dot;
                    bool ink = false;
                    if (font_dot >= 0) {
                        const bool glyph_ink = !hidden && (pc::font_8x16[cell.character][line] & (0x80 >> font_dot));
                        ink = glyph_ink || (cursor_here && (line == 13 || line == 14));
                    }
                    // Attribute 0x1E gives ink colour 14 on background 1.
                    picture.pixels[static_cast<size_t>((row * 16 + line) * 720 + column * 9 + dot)]
                        = rgb(ink ? cell.attr & 0x0F : (cell.attr >> 4) & 0x07);
                }
            }
        }
    }
    return picture;
}

// Output pixel (x, y) covers the source area [x*w/W, (x+1)*w/W) x [y*h/H, (y+1)*h/H); with everything
// measured in units of 1/(W*H) of a source pixel's width and height, each overlap is a whole number.
rgb_image area_scaled(const rgb_image& picture, int width, int height)
{
    const long long w = picture.width, h = picture.height, W = width, H = height;
    rgb_image out(width, height);
    const auto overlap = [](long long a0, long long a1, long long b0, long long b1) {
        return std::max(0LL, std::min(a1, b1) - std::max(a0, b0));
    };
    for (long long y = 0; y < H; ++y) {
        for (long long x = 0; x < W; ++x) {
            long long sum[3] = {0, 0, 0};
            // From 400 to 540 rows, output row 1 spans 400 to 800 in units where a source row is
            // 540 high: source row 0 contributes 140 and row 1 contributes 260, together h = 400.
            for (long long sy = y * h / H; sy * H < (y + 1) * h; ++sy) {
                const long long wy = overlap(y * h, (y + 1) * h, sy * H, (sy + 1) * H);
                for (long long sx = x * w / W; sx * W < (x + 1) * w; ++sx) {
                    const long long wx = overlap(x * w, (x + 1) * w, sx * W, (sx + 1) * W);
                    const uint32_t c = picture.at(static_cast<int>(sx), static_cast<int>(sy));
                    sum[0] += wx * wy * (c >> 16);
                    sum[1] += wx * wy * (c >> 8 & 0xFF);
                    sum[2] += wx * wy * (c & 0xFF);
                }
            }
            // The weights across add up to w and those down to h, so their products add up to w *
            // h. Half of that is added to round to the nearest value, and no channel can exceed
            // 255 and spill into the next.
            const long long total = w * h;
            uint32_t value = 0;
            for (long long s : sum)
                value = value << 8 | static_cast<uint32_t>((s + total / 2) / total);
            out.pixels[static_cast<size_t>(y * W + x)] = value;
        }
    }
    return out;
}
