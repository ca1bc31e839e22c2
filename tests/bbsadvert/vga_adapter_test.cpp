/*
 * Drives the VGA adapter over a fake video host and checks it from both sides: the pixels and
 * palette it holds, and the calls that reach the host. The graphics tests share a fixture that has
 * already selected mode 19, because drawing has no effect before that; tests of text mode, of a
 * refused mode and of the palette build their own host and adapter. Return values matter
 * throughout, since the adapter reports a refusal or a line that showed nothing by them. Selecting
 * mode 19 again clears the frame and resets the drawing state, which some tests use to start
 * afresh.
 */
#include "bbsadvert/model/vga_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/pc/fonts.h"
#include "platform/pc/vga_palette.h"
#include "tests/bbsadvert/fake_video_host.h"

namespace bbs {
namespace {

using testing::fake_video_host;

// Counts over the whole frame, so that a test can show that nothing was drawn besides the pixels
// it expects.
int count_pixels(const vga_frame& frame, std::uint8_t value)
{
    return static_cast<int>(std::count(frame.begin(), frame.end(), value));
}

class graphics_mode_test : public ::testing::Test {
protected:
    // If the mode is refused, the fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_NE(vga.set_video_mode(graphics_mode), 0); }

    std::uint8_t pixel(int x, int y) const { return vga.frame()[pixel_offset(x, y)]; }

    // Must stay declared before vga: members are built in this order, and vga is built from host.
    fake_video_host host;
    vga_adapter vga{host};
};

TEST_F(graphics_mode_test, mode_19_clears_the_screen_and_resets_palette_colour_position_clip_and_text)
{
    // Dirty every piece of state, then select the mode again.
    vga.set_clip_region(10, 10, 20, 20);
    vga.set_color(7);
    vga.move_to(3, 3);
    vga.line_to(5, 5);
    vga.set_text_position(5, 5);
    vga.set_text_color_index(9);
    vga.set_palette_entry(1, rgb(1, 2, 3));
    ASSERT_NE(vga.set_video_mode(graphics_mode), 0);

    EXPECT_EQ(count_pixels(vga.frame(), 0), screen_width * screen_height);
    EXPECT_EQ(vga.palette(), default_vga_palette);
    // There is no need to ask for the colour separately: set_color returns the previous one, so
    // setting 15 and getting 15 back shows the reset.
    EXPECT_EQ(vga.set_color(15), 15) << "drawing colour";
    // Current position (160, 100) and clip region the whole screen with origin (0, 0).
    EXPECT_NE(vga.line_to(160, 100), 0);
    EXPECT_EQ(pixel(160, 100), 15);
    vga.move_to(0, 0);
    vga.line_to(319, 199);
    EXPECT_EQ(pixel(0, 0), 15);
    EXPECT_EQ(pixel(319, 199), 15);
    // Text at row 1, column 1 in colour 15.
    vga.put_text("\xDB");
    // Neither this pixel nor (7, 7) lies on the diagonal drawn just above, which has only y = 0 at
    // x = 0 and passes y = 4 at x = 7. Both can come only from the full block.
    EXPECT_EQ(pixel(0, 1), 15);
    EXPECT_EQ(pixel(7, 7), 15);
}

TEST(vga_adapter, without_the_graphics_mode_nothing_changes_and_drawing_does_nothing)
{
    fake_video_host host(false);
    vga_adapter vga(host);
    EXPECT_EQ(vga.set_video_mode(graphics_mode), 0);
    EXPECT_FALSE(vga.in_graphics_mode());
    vga.set_clip_region(0, 0, 10, 10);
    // Outside the graphics mode the answer is -1, which cannot be mistaken for a previous colour,
    // as those are 0 to 255.
    EXPECT_EQ(vga.set_color(3), -1);
    vga.move_to(0, 0);
    EXPECT_EQ(vga.line_to(10, 10), 0);
    EXPECT_EQ(count_pixels(vga.frame(), 0), screen_width * screen_height);
}

TEST(vga_adapter, text_mode_text_goes_to_the_text_screen_in_a_text_color)
{
    fake_video_host host(false);
    vga_adapter vga(host);
    vga.set_video_mode(graphics_mode);
    vga.set_text_position(25, 4);
    vga.set_text_color_index(255);
    vga.put_text("abc");
    vga.set_text_position(99, 99); // beyond the 80 x 25 window: its nearest cell
    vga.set_text_color_index(31);
    vga.put_text("d");
    vga.set_text_position(0, -5);
    vga.set_video_mode(text_mode);
    // The attempt at the graphics mode is recorded though it failed. Colour 255 is written as 15
    // while 31 passes as it is, and positions are brought into rows 1 to 25 and columns 1 to 80,
    // so (0, -5) becomes 1,1.
    const std::vector<std::string> expected{
        "graphics", "goto 25,4", "write 15 [abc]", "goto 25,80", "write 31 [d]", "goto 1,1", "text"};
    EXPECT_EQ(host.events, expected);
}

TEST(vga_adapter, modes_other_than_3_and_19_are_refused)
{
    fake_video_host host;
    vga_adapter vga(host);
    EXPECT_EQ(vga.set_video_mode(4), 0);
    // An unknown mode is turned down before the host hears of it.
    EXPECT_TRUE(host.events.empty());
    EXPECT_NE(vga.set_video_mode(text_mode), 0);
    EXPECT_EQ(host.events, std::vector<std::string>{"text"});
}

TEST_F(graphics_mode_test, set_color_takes_indices_above_255_as_255_and_returns_the_previous)
{
    // Each call shows what the one before it stored: 15 comes from the mode switch, and the 300
    // set here comes back as 255 from the next call.
    EXPECT_EQ(vga.set_color(300), 15);
    EXPECT_EQ(vga.set_color(0), 255);
    EXPECT_EQ(vga.set_color(65535), 0);
    EXPECT_EQ(vga.set_color(1), 255);
}

TEST_F(graphics_mode_test, clip_region_accepts_corners_in_either_order_limited_to_the_screen)
{
    struct region_case {
        std::int16_t x1, y1, x2, y2;
        clip_rect expected;
    };
    const region_case cases[] = {
        {0, 0, 318, 185, {0, 0, 318, 185}},
        {318, 185, 0, 0, {0, 0, 318, 185}},
        {50, 10, 20, 40, {20, 10, 50, 40}},
        {-100, -5, 1000, 32767, {0, 0, 319, 199}},
        {400, 300, 500, 250, {319, 199, 319, 199}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        // Selecting the mode again wipes the frame and the region of the case before.
        ASSERT_NE(vga.set_video_mode(graphics_mode), 0);
        vga.set_clip_region(c.x1, c.y1, c.x2, c.y2);
        vga.set_color(9);
        // The origin is the region's top-left corner; a screen-filling rectangle shows the region.
        for (int y = -400; y <= 400; ++y) {
            // Coordinates count from the region's corner, so even for an origin at (319, 199)
            // these lines run from x = -81 to 719 and cover the whole screen before clipping.
            vga.move_to(-400, static_cast<std::int16_t>(y));
            vga.line_to(400, static_cast<std::int16_t>(y));
        }
        const auto& r = c.expected;
        // Both corners belong to the region: the first case gives 319 * 186 = 59334 pixels, and
        // the last, wholly off the screen, shrinks to the single pixel (319, 199).
        EXPECT_EQ(count_pixels(vga.frame(), 9), (r.right - r.left + 1) * (r.bottom - r.top + 1));
        EXPECT_EQ(pixel(r.left, r.top), 9);
        EXPECT_EQ(pixel(r.right, r.bottom), 9);
    }
}

TEST_F(graphics_mode_test, drawing_coordinates_count_from_the_region_origin)
{
    vga.set_clip_region(100, 50, 200, 150);
    vga.set_color(4);
    vga.move_to(0, 0);
    EXPECT_NE(vga.line_to(0, 0), 0);
    EXPECT_EQ(pixel(100, 50), 4);
    vga.move_to(-1, 10);
    // Relative to the origin (100, 50) this line runs from (99, 60) to (80, 60) on the screen. It
    // would be visible without the clip region, but here it returns 0.
    EXPECT_EQ(vga.line_to(-20, 10), 0) << "left of the region";
    EXPECT_EQ(count_pixels(vga.frame(), 4), 1);
}

TEST_F(graphics_mode_test, current_position_is_the_given_end_whether_or_not_anything_showed)
{
    vga.set_clip_region(0, 0, 318, 185);
    vga.set_color(5);
    vga.move_to(-50, -50);
    EXPECT_EQ(vga.line_to(-10, -60), 0);
    // The next line starts at (-10, -60), so it enters the region only through its far end.
    EXPECT_NE(vga.line_to(-10 + 70, -60 + 70), 0);
    // The line falls one pixel for each step to the right and reaches y = 0 at x = 50. Had the
    // position been moved to the region's corner instead, (0, 0) would be lit.
    EXPECT_EQ(pixel(60, 10), 5);
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(count_pixels(vga.frame(), 5), 11) << "(50,0) to (60,10)";
}

// The block characters, whose shapes the character set itself defines.
enum class block { full = 0xDB, lower = 0xDC, left = 0xDD, right = 0xDE, upper = 0xDF };

// Tells whether a block character has ink at (x, y) of its 8 x 8 cell, worked out without the font
// so that the glyphs drawn can be checked against it.
bool block_ink(block b, int x, int y)
{
    switch (b) {
    case block::full:
        return true;
    case block::lower:
        return y >= 4;
    case block::left:
        return x < 4;
    case block::right:
        return x >= 4;
    case block::upper:
        return y < 4;
    }
    return false;
}

TEST_F(graphics_mode_test, put_text_draws_glyphs_and_follows_the_text_cursor)
{
    vga.set_text_color_index(300); // taken as 255
    vga.set_text_position(2, 40);
    vga.put_text("\xDB\xDC"); // the lower half wraps to row 3, column 1
    vga.put_text("\xDF\r\xDD\n\xDE"); // the left half over the lower half, the right half on row 4, column 1
    const auto cell_holds = [&](int row, int column, block b) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Blank pixels are compared as well: the left half written over the lower half
                // must also erase the lower right quarter of the cell.
                if (pixel(8 * (column - 1) + x, 8 * (row - 1) + y) != (block_ink(b, x, y) ? 255 : 0))
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(cell_holds(2, 40, block::full));
    EXPECT_TRUE(cell_holds(3, 1, block::left));
    EXPECT_TRUE(cell_holds(3, 2, block::upper));
    EXPECT_TRUE(cell_holds(4, 1, block::right));
    // One full block of 64 pixels and three halves of 32 make 160.
    EXPECT_EQ(count_pixels(vga.frame(), 255), 64 + 3 * 32) << "nothing else drawn";
}

TEST_F(graphics_mode_test, text_below_the_last_row_scrolls_the_screen_up_one_cell_row)
{
    vga.set_color(7);
    vga.move_to(0, 8);
    vga.line_to(319, 8); // top pixel row of text row 2
    vga.move_to(0, 0);
    vga.line_to(319, 0); // text row 1, scrolled away
    vga.set_text_position(25, 40);
    vga.put_text("\xDB"); // the last cell, then the wrap scrolls
    // The line drawn at y = 8 has moved to y = 0, the one at y = 0 is gone, and what was blank at
    // y = 16 is now at y = 8.
    for (int x = 0; x < screen_width; ++x) {
        ASSERT_EQ(pixel(x, 0), 7) << x;
        ASSERT_EQ(pixel(x, 8), 0) << x;
    }
    EXPECT_EQ(pixel(319, 184), 15) << "the block moved up to row 24";
    EXPECT_EQ(pixel(319, 191), 15);
    EXPECT_EQ(pixel(319, 192), 0) << "the new bottom row is blank";
    vga.put_text("\xDB");
    EXPECT_EQ(pixel(0, 192), 15) << "output goes on at row 25, column 1";
}

TEST_F(graphics_mode_test, text_ignores_the_clip_region)
{
    vga.set_clip_region(0, 0, 318, 185);
    vga.set_text_position(25, 1);
    vga.put_text("\xDB");
    // Text row 25 covers y = 192 to 199, wholly below the region's last row 185.
    EXPECT_EQ(pixel(0, 199), 15);
}

TEST(vga_adapter, a_retrace_shows_the_frame_and_palette_only_in_the_graphics_mode)
{
    fake_video_host host;
    vga_adapter vga(host);
    vga.wait_for_retrace();
    EXPECT_EQ(host.presents, 0) << "text mode";
    vga.set_video_mode(graphics_mode);
    vga.line_to(161, 100);
    vga.set_palette_entry(15, rgb(1, 2, 3));
    host.on_present = [](const vga_frame& frame, const palette_colors& palette) {
        EXPECT_EQ(frame[pixel_offset(161, 100)], 15);
        // The frame keeps the index 15 while the palette gives it a new colour, so the host must
        // get both to show the right picture.
        EXPECT_EQ(palette[15], rgb(1, 2, 3));
    };
    vga.wait_for_retrace();
    EXPECT_EQ(host.presents, 1);
    // The call in text mode waited for a retrace too, but presented nothing.
    EXPECT_EQ(host.retraces, 2);
}

TEST(vga_adapter_palette, load_palette_refuses_an_invalid_table_whole)
{
    fake_video_host host;
    vga_adapter vga(host);
    vga.set_video_mode(graphics_mode);
    palette_colors table{};
    for (std::uint32_t i = 0; i < 256; ++i)
        table[i] = rgb(i % 64, 0, 0);
    // One component above 63 in each of the three places, then bits above the third byte.
    for (const palette_color bad : {rgb(64, 0, 0), rgb(0, 64, 0), rgb(0, 0, 64), 0x01000000u, 0xFFFFFFFFu}) {
        auto invalid = table;
        // The bad colour sits in the last entry, so a loader that copied while it checked would
        // already have changed the 255 before it.
        invalid[255] = bad;
        EXPECT_EQ(vga.load_palette(invalid), 0);
        EXPECT_EQ(vga.palette(), default_vga_palette);
    }
    EXPECT_NE(vga.load_palette(table), 0);
    EXPECT_EQ(vga.palette(), table);
}

TEST(vga_adapter_palette, set_palette_entry_returns_the_previous_color_or_all_ones)
{
    fake_video_host host;
    vga_adapter vga(host);
    vga.set_video_mode(graphics_mode);
    EXPECT_EQ(vga.set_palette_entry(255, rgb(0, 42, 0)), rgb(0, 0, 0));
    // The green component lies in the second byte: 42 is 0x2A, hence 0x2A00.
    EXPECT_EQ(vga.set_palette_entry(255, rgb(1, 2, 3)), 0x2A00u);
    // All ones is no valid colour, so it cannot be confused with a previous one. It answers both
    // an index past 255 and a colour out of range.
    EXPECT_EQ(vga.set_palette_entry(256, rgb(1, 1, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(vga.set_palette_entry(4, rgb(0, 0, 64)), 0xFFFFFFFFu);
    EXPECT_EQ(vga.set_palette_entry(4, 0x80000000u), 0xFFFFFFFFu);
    auto expected = default_vga_palette;
    expected[255] = rgb(1, 2, 3);
    // Comparing the whole palette shows that the three refused calls left entry 4 and the others
    // alone.
    EXPECT_EQ(vga.palette(), expected);
}

TEST(default_vga_palette, has_the_standard_layout)
{
    struct sample {
        int entry;
        palette_color color;
    };
    // The samples sit mainly at the edges of the parts: 16 fixed colours, 16 greys from 16 to 31,
    // then nine runs of 24 hues that start at 32, 56, 80 and so on up to 224, and black from 248
    // to the end.
    const sample samples[] = {
        {0, rgb(0, 0, 0)},
        {1, rgb(0, 0, 42)},
        {6, rgb(42, 21, 0)},
        {7, rgb(42, 42, 42)},
        {8, rgb(21, 21, 21)},
        {14, rgb(63, 63, 21)},
        {15, rgb(63, 63, 63)},
        {16, rgb(0, 0, 0)},
        {23, rgb(24, 24, 24)},
        {31, rgb(63, 63, 63)},
        {32, rgb(0, 0, 63)},
        {40, rgb(63, 0, 0)},
        {44, rgb(63, 63, 0)},
        {48, rgb(0, 63, 0)},
        {52, rgb(0, 63, 63)},
        {55, rgb(0, 16, 63)},
        {56, rgb(31, 31, 63)},
        {80, rgb(45, 45, 63)},
        {104, rgb(0, 0, 28)},
        {128, rgb(14, 14, 28)},
        {152, rgb(20, 20, 28)},
        {176, rgb(0, 0, 16)},
        {200, rgb(8, 8, 16)},
        {224, rgb(11, 11, 16)},
        {247, rgb(11, 12, 16)},
        {248, rgb(0, 0, 0)},
        {255, rgb(0, 0, 0)},
    };
    for (const auto& s : samples)
        EXPECT_EQ(default_vga_palette[s.entry], s.color) << "entry " << s.entry;
}

} // namespace
} // namespace bbs
