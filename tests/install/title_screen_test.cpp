/*
 * Draws the title screen through the crt calls into a text_console on a fake host, once for each
 * start-up case, and compares the cells, window, attribute, cursor and bell count with what is
 * expected. The expected picture depends on the attribute current at the first clear, so both ways
 * of starting work that value out before the draw. use_console comes before the other crt calls
 * because they act on the console it sets.
 */
#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "tests/install/install_screens.h"
#include "tests/support/fake_console_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct title_case {
    const char* name;
    uint8_t startup_attr;
    bool after_mode_set; // as the menu calls it; otherwise from an odd window, cursor and attribute
};

void PrintTo(const title_case& c, std::ostream* os)
{
    *os << c.name;
}

struct title_screen_test : ::testing::TestWithParam<title_case> { };

TEST_P(title_screen_test, paints_every_cell_and_leaves_the_full_window_black_on_red_with_the_cursor_at_1_22)
{
    const title_case& c = GetParam();
    fake_console_host host;
    text_console console(host, c.startup_attr);
    crt::use_console(console);
    uint8_t cleared_attr;
    if (c.after_mode_set) {
        crt::set_text_mode(3);
        // A found attribute of 0x9A gives 0x1A here; 0x07 stays 0x07.
        cleared_attr = c.startup_attr & 0x7F; // the blink bit of the found attribute is not taken
    } else {
        crt::set_window(30, 8, 50, 12);
        crt::goto_xy(5, 5);
        crt::set_text_color(21);
        crt::set_text_background(3);
        // Colour 21 is colour 5 with the blink bit 0x80, and background 3 adds 0x30.
        cleared_attr = 0xB5; // the first clear takes whatever attribute is current
        // The full window is put back, but the odd colours stay in force for the draw.
        crt::set_window(1, 1, 80, 25);
    }
    draw_title_screen();

    const text_screen expected = title_screen_cells(cleared_attr);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(console.screen().at(x, y), expected.at(x, y)) << "column " << x << ", row " << y;
    EXPECT_EQ(console.window(), (text_window{1, 1, 80, 25}));
    EXPECT_EQ(console.text_attr(), 0x40);
    EXPECT_EQ(console.screen().cursor_x, expected.cursor_x);
    EXPECT_EQ(console.screen().cursor_y, expected.cursor_y);
    EXPECT_EQ(host.bells, 0);
}

INSTANTIATE_TEST_SUITE_P(startups, title_screen_test,
    ::testing::Values(title_case{"grey_on_black", 0x07, true}, title_case{"yellow_on_blue", 0x1E, true},
        title_case{"blinking_found_attr", 0x9A, true}, title_case{"odd_window_and_attribute", 0x07, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
