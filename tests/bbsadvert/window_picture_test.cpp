/*
 * Checks the scaling of a paletted 320 x 200 frame into a window's pixels against a slow,
 * independent calculation. One test keeps a single window buffer across many small frame and
 * palette changes, so a region that an update leaves stale shows up as a mismatch with the picture
 * computed from scratch. It also compares the buffer with a copy taken before each update, to hold
 * the returned rectangles to account. The other test fixes the bit layout of a written pixel.
 */
#include "bbsadvert/host/window_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/pc/vga_palette.h"

namespace bbs {
namespace {

// Blends each of the four bytes separately, with weight in 256ths: 0 gives a, 256 gives b. The
// result rounds down, so 0 and 255 at weight 128 give 255 * 128 >> 8 = 127.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t x = a >> shift & 0xFF;
        const std::uint32_t y = b >> shift & 0xFF;
        out |= ((x * static_cast<std::uint32_t>(256 - weight) + y * static_cast<std::uint32_t>(weight)) >> 8) << shift;
    }
    return out;
}

// Each window pixel worked out from the axes' taps alone, black outside the 4:3 picture.
std::vector<std::uint32_t> expected_window(
    int width, int height, const window_rect& picture, const vga_frame& frame, const palette_colors& palette)
{
    const sharp_axis across(screen_width, picture.width);
    const sharp_axis down(screen_height, picture.height);
    std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height, 0);
    const auto color = [&](int x, int y) { return pc::shown_rgb(palette[frame[pixel_offset(x, y)]]); };
    for (int ty = 0; ty < picture.height; ++ty) {
        const scale_tap& row = down.tap(ty);
        for (int tx = 0; tx < picture.width; ++tx) {
            const scale_tap& column = across.tap(tx);
            // Columns are mixed before rows. Each mix rounds down, so the other order could differ
            // by one in a channel and fail the exact comparison.
            const std::uint32_t upper
                = mix(color(column.first, row.first), color(column.second, row.first), column.weight);
            const std::uint32_t lower
                = mix(color(column.first, row.second), color(column.second, row.second), column.weight);
            window[static_cast<std::size_t>(picture.y + ty) * width + picture.x + tx] = mix(upper, lower, row.weight);
        }
    }
    return window;
}

bool inside(const std::vector<window_rect>& rects, int x, int y)
{
    for (const window_rect& r : rects) {
        // The right and bottom edges are exclusive: x 0 with width 960 covers 0 to 959.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return true;
    }
    return false;
}

// Frames of scattered changes and short lines, with now and then a new palette: after every update
// the window is exactly the picture, and every pixel that changed lies in a rectangle it names.
TEST(window_picture, updated_change_by_change_it_is_always_the_whole_picture_drawn_anew)
{
    struct window_case {
        int width, height;
        window_rect picture; // the centred 4:3 rectangle, worked out by hand
    };
    // At 1000 x 600 the height limits: 600 * 4 / 3 = 800 wide, leaving 100 on each side. At 700 x
    // 700 the width does: 525 high, and the odd 175 left over puts the top at 87.
    const window_case cases[]
        = {{960, 720, {0, 0, 960, 720}}, {1000, 600, {100, 0, 800, 600}}, {700, 700, {0, 87, 700, 525}}};
    for (const window_case& c : cases) {
        std::mt19937 random(11);
        window_picture picture;
        picture.lay_out(c.width, c.height);
        EXPECT_EQ(picture.picture().x, c.picture.x);
        EXPECT_EQ(picture.picture().y, c.picture.y);
        EXPECT_EQ(picture.picture().width, c.picture.width);
        EXPECT_EQ(picture.picture().height, c.picture.height);
        // Filled with a colour other than black, so the first update must also write the bars.
        std::vector<std::uint32_t> window(static_cast<std::size_t>(c.width) * c.height, 0x12345678u);
        vga_frame frame{};
        for (auto& p : frame)
            p = static_cast<std::uint8_t>(random() % 3);
        palette_colors palette = pc::default_vga_palette;
        for (int step = 0; step < 12; ++step) {
            // Steps 4 and 9 recolour one of entries 0 to 2, which the initial frame is made of, so
            // pixels change colour where the frame itself did not.
            if (step % 5 == 4)
                palette[random() % 3] = static_cast<pc::dac_color>(random() % 64 * 0x10101u);
            // The count may be 0, which also tries updates without a frame change. Each line runs
            // diagonally for 1 to 9 pixels and stops at the frame's edge.
            for (int i = 0, count = static_cast<int>(random() % 40); i < count; ++i) {
                int x = static_cast<int>(random() % screen_width);
                int y = static_cast<int>(random() % screen_height);
                const auto value = static_cast<std::uint8_t>(random() % 256);
                for (int length = static_cast<int>(random() % 9); length >= 0 && x < screen_width && y < screen_height;
                     --length)
                    frame[pixel_offset(x++, y++)] = value;
            }
            const std::vector<std::uint32_t> before = window;
            const std::vector<window_rect> changed = picture.update(frame, palette, {}, window.data(), c.width);
            const std::vector<std::uint32_t> expected = expected_window(c.width, c.height, c.picture, frame, palette);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * c.width + x;
                    ASSERT_EQ(window[at], expected[at])
                        << c.width << "x" << c.height << " step " << step << " at " << x << "," << y;
                    // Checked one way only: a rectangle may cover unchanged pixels, but a changed
                    // pixel outside them all fails.
                    if (window[at] != before[at]) {
                        ASSERT_TRUE(inside(changed, x, y)) << "step " << step << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// The channels where the window's pixel format has them, and its alpha set.
TEST(window_picture, pixels_follow_the_window_format)
{
    window_picture picture;
    picture.lay_out(320, 240);
    vga_frame frame{};
    frame.fill(4); // the default palette's red: 42, 0, 0 of 63
    std::vector<std::uint32_t> window(320 * 240);
    picture.update(frame, pc::default_vga_palette, {0, 8, 16, 0xFF000000u}, window.data(), 320);
    // Red 42 of 63 becomes 170, or 0xAA, in the low byte because its shift is 0. Blending equal
    // colours changes nothing, so any pixel would do.
    EXPECT_EQ(window[320 * 100 + 100], 0xFF0000AAu);
}

} // namespace
} // namespace bbs
