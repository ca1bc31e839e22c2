#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "tests/support/fake_console_host.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The finished title screen, laid out row by row from its description rather than from the drawing steps.
std::array<text_cell, 2000> expected_title_screen(uint8_t cleared_attr)
{
    std::array<text_cell, 2000> cells;
    auto put = [&](int x, int y, uint8_t c, uint8_t attr) { cells[(y - 1) * 80 + (x - 1)] = {c, attr}; };
    auto run = [&](int x1, int x2, int y, uint8_t c, uint8_t attr) {
        for (int x = x1; x <= x2; ++x)
            put(x, y, c, attr);
    };
    for (int y = 1; y <= 25; ++y)
        run(1, 80, y, ' ', cleared_attr);
    run(1, 79, 1, ' ', 0x4E);
    for (int y = 2; y <= 24; ++y) {
        put(1, y, ' ', 0x4E);
        run(2, 79, y, 0xB1, 0x4E);
    }
    put(15, 3, 0xD6, 0x4F);
    run(16, 64, 3, 0xC4, 0x4F);
    put(65, 3, 0xB7, 0x4F);
    const std::string title = "\xBA          Q U O R V A N T I L E   # 0 8          \xBA";
    for (int i = 0; i < 51; ++i)
        put(15 + i, 4, static_cast<uint8_t>(title[i]), 0x4F);
    run(66, 67, 4, 0xB0, 0x40);
    put(15, 5, 0xD3, 0x4F);
    run(16, 64, 5, 0xC4, 0x4F);
    put(65, 5, 0xBD, 0x4F);
    run(66, 67, 5, 0xB0, 0x40);
    run(17, 67, 6, 0xB0, 0x40);
    put(10, 10, 0xC9, 0x48);
    run(11, 72, 10, 0xCD, 0x48);
    put(73, 10, 0xBB, 0x48);
    for (int y = 11; y <= 19; ++y) {
        put(10, y, 0xBA, 0x48);
        run(11, 72, y, ' ', 0x48);
        put(73, y, 0xBA, 0x48);
        run(74, 75, y, 0xB2, 0x40);
    }
    put(10, 20, 0xC8, 0x48);
    run(11, 72, 20, 0xCD, 0x48);
    put(73, 20, 0xBC, 0x48);
    run(74, 75, 20, 0xB2, 0x40);
    run(12, 75, 21, 0xB2, 0x40);
    return cells;
}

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

TEST_P(title_screen_test, paints_every_cell_and_ends_in_the_stated_state)
{
    const title_case& c = GetParam();
    fake_console_host host;
    text_console console(host, c.startup_attr);
    crt::use_console(console);
    uint8_t cleared_attr;
    if (c.after_mode_set) {
        crt::set_text_mode(3);
        cleared_attr = c.startup_attr & 0x7F; // the blink bit of the found attribute is not taken
    } else {
        crt::set_window(30, 8, 50, 12);
        crt::goto_xy(5, 5);
        crt::set_text_color(21);
        crt::set_text_background(3);
        cleared_attr = 0xB5; // step 1 clears the whole screen in whatever attribute was current
        crt::set_window(1, 1, 80, 25);
    }
    draw_title_screen();

    const auto expected = expected_title_screen(cleared_attr);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(console.screen().at(x, y), expected[(y - 1) * 80 + (x - 1)]) << "column " << x << ", row " << y;
    EXPECT_EQ(console.window(), (text_window{1, 1, 80, 25}));
    EXPECT_EQ(console.text_attr(), 0x40);
    EXPECT_EQ(console.screen().cursor_x, 1);
    EXPECT_EQ(console.screen().cursor_y, 22);
    EXPECT_EQ(host.bells, 0);
}

INSTANTIATE_TEST_SUITE_P(startups, title_screen_test,
    ::testing::Values(title_case{"grey_on_black", 0x07, true}, title_case{"yellow_on_blue", 0x1E, true},
        title_case{"blinking_found_attr", 0x9A, true}, title_case{"odd_window_and_attribute", 0x07, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
