/*
 * Checks the advert's start picture at three levels: the colour and palette formulas alone, the
 * exact list of calls show_picture makes on a recording device, and the pixels and colours that
 * result in the adapter. The fixture's adapter works on a fake host with graphics; the last test
 * uses one without, where only text may appear. Expected colours are written as red, green and
 * blue from 0 to 63.
 */
#include "bbsadvert/model/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/pc/vga_palette.h"
#include "bbsadvert/model/vga_adapter.h"
#include "tests/bbsadvert/fake_video_host.h"
#include "tests/bbsadvert/finished_picture.h"
#include "tests/bbsadvert/recording_device.h"

namespace bbs {
namespace {

using testing::fake_video_host;

struct red_green_blue {
    int red, green, blue;
};

palette_color as_color(red_green_blue c)
{
    return rgb(
        static_cast<std::uint32_t>(c.red), static_cast<std::uint32_t>(c.green), static_cast<std::uint32_t>(c.blue));
}

class picture_test : public ::testing::Test {
protected:
    std::uint8_t pixel(int x, int y) const { return vga.frame()[pixel_offset(x, y)]; }

    // Declared before vga, which is constructed from it.
    fake_video_host host;
    vga_adapter vga{host};
};

TEST(caption_text, is_ring_the_name_and_the_number)
{
    EXPECT_EQ(std::string(caption_text), std::string("     Ring ") + QV_BBS_NAME + ": " + QV_BBS_PHONE + ".");
}

TEST(backdrop_color, counts_1_to_254_after_line_0)
{
    const std::pair<int, int> samples[]
        = {{0, 0}, {1, 1}, {2, 2}, {253, 253}, {254, 254}, {255, 1}, {256, 2}, {508, 254}, {509, 1}, {520, 12}};
    for (const auto& [line, color] : samples)
        EXPECT_EQ(backdrop_color(line), color) << "line " << line;
}

TEST_F(picture_test, backdrop_pixels_carry_the_color_of_their_diagonal)
{
    show_picture(vga);
    struct sample {
        int x, y, index;
        red_green_blue shown;
    };
    // The index follows from x + y. At 200,100 the sum is 300, so the index is 299 % 254 + 1 = 46,
    // which lies in the blue ramp and shows as blue 46.
    const sample samples[] = {
        {0, 0, 0, {0, 0, 0}},
        {1, 0, 1, {0, 0, 1}},
        {0, 1, 1, {0, 0, 1}},
        {254, 0, 254, {0, 0, 0}},
        {255, 0, 1, {0, 0, 1}},
        {100, 100, 200, {53, 0, 0}},
        {200, 100, 46, {0, 0, 46}},
        {318, 0, 64, {0, 0, 63}},
        {318, 185, 249, {4, 0, 0}},
        {0, 185, 185, {57, 6, 0}},
        {160, 93, 253, {0, 0, 0}},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(pixel(s.x, s.y), s.index) << s.x << "," << s.y;
        EXPECT_EQ(vga.palette()[pixel(s.x, s.y)], as_color(s.shown)) << s.x << "," << s.y;
    }
}

// Backdrop, caption, computed palette and green 42, through the colour converter, against an
// image made from the picture's rules alone.
TEST_F(picture_test, the_finished_picture_is_the_reference_image)
{
    show_picture(vga);
    rgb_image shown(screen_width, screen_height);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x)
            shown.at(x, y) = pc::shown_rgb(vga.palette()[pixel(x, y)]);
    }
    EXPECT_EQ(testing::finished_picture_differences(shown), "");
    // Checked separately because the image comparison leaves out the caption row when the build
    // has another caption.
    EXPECT_EQ(vga.palette()[255], rgb(0, 42, 0));
}

TEST_F(picture_test, backdrop_lines_504_to_520_change_nothing)
{
    vga.set_video_mode(graphics_mode);
    vga.set_clip_region(0, 0, 318, 185);
    for (int i = 0; i <= 503; ++i) {
        vga.set_color(backdrop_color(i));
        vga.move_to(static_cast<std::int16_t>(i), 0);
        vga.line_to(0, static_cast<std::int16_t>(i));
    }
    const vga_frame after_503 = vga.frame();
    for (int i = 504; i <= 520; ++i) {
        vga.set_color(backdrop_color(i));
        vga.move_to(static_cast<std::int16_t>(i), 0);
        EXPECT_EQ(vga.line_to(0, static_cast<std::int16_t>(i)), 0) << "line " << i;
    }
    EXPECT_EQ(vga.frame(), after_503);
    EXPECT_EQ(vga.set_color(0), backdrop_color(520)) << "issued all the same";
}

TEST(build_palette, follows_the_four_segments)
{
    palette_colors table{};
    table[254] = table[255] = rgb(9, 9, 9); // not filled: must stay as they are
    build_palette(table);
    // The samples sit on both sides of each join. Blue rises to 63, then fades into green (entry
    // 100 is green 100 - 64 = 36, blue 127 - 100 = 27), green fades into red from 128, and red
    // falls from 192 on. At that last join red drops from 63 to 61, not by one.
    const std::pair<int, red_green_blue> samples[] = {
        {0, {0, 0, 0}},
        {1, {0, 0, 1}},
        {63, {0, 0, 63}},
        {64, {0, 0, 63}},
        {65, {0, 1, 62}},
        {100, {0, 36, 27}},
        {127, {0, 63, 0}},
        {128, {0, 63, 0}},
        {129, {1, 62, 0}},
        {160, {32, 31, 0}},
        {191, {63, 0, 0}},
        {192, {61, 0, 0}},
        {193, {60, 0, 0}},
        {252, {1, 0, 0}},
        {253, {0, 0, 0}},
        {254, {9, 9, 9}},
        {255, {9, 9, 9}},
    };
    for (const auto& [entry, c] : samples)
        EXPECT_EQ(table[entry], as_color(c)) << "entry " << entry;
    for (int n = 192; n <= 253; ++n)
        ASSERT_EQ(table[n], static_cast<palette_color>(253 - n)) << n;
}

TEST(show_picture, runs_the_start_in_order)
{
    testing::recording_device device;
    show_picture(device);
    std::vector<std::string> expected{"set_video_mode 19", "set_clip_region 0,0 318,185"};
    for (int i = 0; i <= 520; ++i) {
        expected.push_back("set_color " + std::to_string(backdrop_color(i)));
        expected.push_back("move_to " + std::to_string(i) + ",0");
        expected.push_back("line_to 0," + std::to_string(i));
    }
    // The caption is drawn in 255 while 255 is still black; green 42 comes last.
    expected.insert(expected.end(),
        {"set_text_position 25,4", "set_text_color_index 255", std::string("put_text ") + caption_text, "load_palette",
            "set_palette_entry 255 0x2a00"});
    EXPECT_EQ(device.calls, expected);
    EXPECT_EQ(device.loaded_palette[160], rgb(32, 31, 0)) << "the computed table";
    // The table is loaded with 255 still black, so the caption appears only with the separate
    // entry that follows.
    EXPECT_EQ(device.loaded_palette[255], 0u);
}

TEST(show_picture, without_the_graphics_mode_the_caption_goes_to_the_text_screen)
{
    fake_video_host host(false);
    vga_adapter vga(host);
    show_picture(vga);
    // The failed graphics start is followed by no switch to text mode, and the caption's colour
    // 255 arrives as 15.
    const std::vector<std::string> expected{"graphics", "goto 25,4", std::string("write 15 [") + caption_text + "]"};
    EXPECT_EQ(host.events, expected);
    // The backdrop calls are still made, but must leave no pixel behind.
    for (auto p : vga.frame())
        ASSERT_EQ(p, 0);
}

} // namespace
} // namespace bbs
