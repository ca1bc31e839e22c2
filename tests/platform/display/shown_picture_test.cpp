#include "platform/display/shown_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/pc/vga_palette.h"

namespace display {
namespace {

// (256 - weight) / 256 of a and weight / 256 of b, byte by byte, rounded down.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((a >> shift & 0xFF) * (256 - weight) + (b >> shift & 0xFF) * weight) >> 8) << shift;
    return out;
}

// Each window pixel worked out from the axes' weights alone, black outside the 4:3 picture. Sharp:
// blended across, then down, each rounded down; area: the weighted sum of every source pixel it
// covers, rounded to the nearest.
std::vector<std::uint32_t> expected_window(scale_mode mode, int width, int height, const rect& picture,
    const scale_axis& across, const scale_axis& down, const std::vector<std::uint8_t>& source, int source_width,
    const color_table& colors)
{
    std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height, 0);
    const auto color = [&](int x, int y) { return colors[source[static_cast<std::size_t>(y) * source_width + x]]; };
    const double total = double(across.total()) * down.total();
    for (int ty = 0; ty < picture.height; ++ty) {
        for (int tx = 0; tx < picture.width; ++tx) {
            std::uint32_t pixel = 0;
            if (mode == scale_mode::sharp) {
                const int x = across.first(tx);
                const int y = down.first(ty);
                const int x2 = across.count(tx) == 2 ? x + 1 : x;
                const int y2 = down.count(ty) == 2 ? y + 1 : y;
                const std::uint32_t wx = across.count(tx) == 2 ? across.weights(tx)[1] : 0;
                const std::uint32_t wy = down.count(ty) == 2 ? down.weights(ty)[1] : 0;
                pixel = mix(mix(color(x, y), color(x2, y), wx), mix(color(x, y2), color(x2, y2), wx), wy);
            } else {
                for (int shift = 0; shift < 24; shift += 8) {
                    double sum = 0;
                    for (int j = 0; j < down.count(ty); ++j) {
                        for (int i = 0; i < across.count(tx); ++i)
                            sum += double(down.weights(ty)[j]) * across.weights(tx)[i]
                                * (color(across.first(tx) + i, down.first(ty) + j) >> shift & 0xFF);
                    }
                    pixel |= static_cast<std::uint32_t>(sum / total + 0.5) << shift;
                }
            }
            window[static_cast<std::size_t>(picture.y + ty) * width + picture.x + tx] = pixel;
        }
    }
    return window;
}

bool inside(const std::vector<rect>& rects, int x, int y)
{
    for (const rect& r : rects) {
        if (r.contains(x, y))
            return true;
    }
    return false;
}

// Pictures of scattered changes and short lines, with now and then a new colour table: after every
// update the window is exactly the picture, and every pixel that changed lies in a rectangle it names.
TEST(shown_picture, updated_change_by_change_it_is_always_the_whole_picture_drawn_anew)
{
    struct window_case {
        scale_mode mode;
        int source_width, source_height;
        int width, height;
        rect picture; // the centred 4:3 rectangle, worked out by hand
    };
    const window_case cases[] = {
        {scale_mode::sharp, 320, 200, 960, 720, {0, 0, 960, 720}},
        {scale_mode::sharp, 320, 200, 1000, 600, {100, 0, 800, 600}},
        {scale_mode::sharp, 320, 200, 700, 700, {0, 87, 700, 525}},
        {scale_mode::area, 720, 400, 720, 540, {0, 0, 720, 540}},
        {scale_mode::area, 720, 400, 500, 400, {0, 12, 500, 375}},
    };
    for (const window_case& c : cases) {
        std::mt19937 random(11);
        shown_picture picture(c.mode);
        picture.lay_out(c.width, c.height, c.source_width, c.source_height);
        EXPECT_EQ(picture.picture(), c.picture);
        std::vector<std::uint32_t> window(static_cast<std::size_t>(c.width) * c.height, 0x12345678u);
        std::vector<std::uint8_t> source(static_cast<std::size_t>(c.source_width) * c.source_height);
        for (auto& p : source)
            p = static_cast<std::uint8_t>(random() % 3);
        pc::dac_palette palette = pc::default_vga_palette;
        for (int step = 0; step < 12; ++step) {
            if (step % 5 == 4)
                palette[random() % 3] = static_cast<pc::dac_color>(random() % 64 * 0x10101u);
            for (int i = 0, count = static_cast<int>(random() % 40); i < count; ++i) {
                int x = static_cast<int>(random() % c.source_width);
                int y = static_cast<int>(random() % c.source_height);
                const auto value = static_cast<std::uint8_t>(random() % 256);
                for (int length = static_cast<int>(random() % 9);
                     length >= 0 && x < c.source_width && y < c.source_height; --length)
                    source[static_cast<std::size_t>(y++) * c.source_width + x++] = value;
            }
            const color_table colors = pc::shown_colors(palette);
            const std::vector<std::uint32_t> before = window;
            const std::vector<rect> changed
                = picture.update({source.data(), c.source_width, c.source_height, &colors}, {}, window.data(), c.width);
            const std::vector<std::uint32_t> expected = expected_window(c.mode, c.width, c.height, c.picture,
                picture.x_axis(), picture.y_axis(), source, c.source_width, colors);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * c.width + x;
                    ASSERT_EQ(window[at], expected[at])
                        << c.width << "x" << c.height << " step " << step << " at " << x << "," << y;
                    if (window[at] != before[at]) {
                        ASSERT_TRUE(inside(changed, x, y)) << "step " << step << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// One changed pixel of column 200 at 3x across is window columns 600-602 alone, whatever rows of the
// window mix its row with the unchanged ones beside it (200 rows to 720: 3.6 each, at most 5).
TEST(shown_picture, one_changed_pixel_is_sent_as_its_own_few_window_pixels)
{
    const color_table colors = pc::shown_colors(pc::default_vga_palette);
    for (int y = 0; y < 200; ++y) {
        shown_picture picture;
        picture.lay_out(960, 720, 320, 200);
        std::vector<std::uint8_t> source(320 * 200, 0);
        std::vector<std::uint32_t> window(960 * 720);
        picture.update({source.data(), 320, 200, &colors}, {}, window.data(), 960);
        source[static_cast<std::size_t>(y) * 320 + 200] = 15;
        const std::vector<rect> sent = picture.update({source.data(), 320, 200, &colors}, {}, window.data(), 960);
        ASSERT_EQ(sent.size(), 1u) << "row " << y;
        EXPECT_EQ(sent[0].x, 600) << "row " << y;
        EXPECT_EQ(sent[0].width, 3) << "row " << y;
        EXPECT_GE(sent[0].height, 3) << "row " << y;
        EXPECT_LE(sent[0].height, 5) << "row " << y;
    }
}

// Two changed pixels far apart in one changed area of a large window, at 9x across: each is sent as
// its own window columns (9c to 9c + 8), not as the box around both, which is mostly unchanged.
TEST(shown_picture, distant_changes_in_one_area_are_sent_apart)
{
    const color_table colors = pc::shown_colors(pc::default_vga_palette);
    shown_picture picture;
    picture.lay_out(2880, 2160, 320, 200);
    std::vector<std::uint8_t> source(320 * 200, 0);
    std::vector<std::uint32_t> window(2880 * 2160);
    picture.update({source.data(), 320, 200, &colors}, {}, window.data(), 2880);
    source[40 * 320 + 40] = 15; // one 4 x 4 tile
    source[43 * 320 + 47] = 15; // the next one across, its last row
    const std::vector<rect> sent = picture.update({source.data(), 320, 200, &colors}, {}, window.data(), 2880);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].x, 360);
    EXPECT_EQ(sent[0].width, 9);
    EXPECT_EQ(sent[1].x, 423);
    EXPECT_EQ(sent[1].width, 9);
    for (const rect& r : sent)
        EXPECT_LE(r.height, 13); // 10.8 rows a source row, and the blended rows beside them
}

// The channels where the window's pixel format has them, and its alpha set.
TEST(shown_picture, pixels_follow_the_window_format)
{
    shown_picture picture;
    picture.lay_out(320, 240, 320, 200);
    std::vector<std::uint8_t> source(320 * 200, 4); // the default palette's red: 42, 0, 0 of 63
    const color_table colors = pc::shown_colors(pc::default_vga_palette);
    std::vector<std::uint32_t> window(320 * 240);
    picture.update({source.data(), 320, 200, &colors}, {0, 8, 16, 0xFF000000u}, window.data(), 320);
    EXPECT_EQ(window[320 * 100 + 100], 0xFF0000AAu);
}

} // namespace
} // namespace display
