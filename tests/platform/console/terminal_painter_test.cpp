#include "platform/console/terminal_painter.h"
#include "platform/console/text_console.h"
#include "tests/support/screen_comparison.h"
#include "tests/support/fake_console_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every character and every attribute, in runs of differing length, with the cursor inside.
text_screen varied_screen()
{
    fake_console_host host;
    text_console console(host, 0x07);
    for (int i = 0; i < screen_columns * screen_rows - 1; ++i) {
        console.set_text_color(static_cast<uint8_t>((i / 7) % 32));
        console.set_text_background(static_cast<uint8_t>((i / 13) % 8));
        uint8_t c = static_cast<uint8_t>(i % 256);
        // Control bytes would move the cursor; they are stored as characters only through the cell itself.
        console.write_text(std::string(1, c == 7 || c == 8 || c == 10 || c == 13 ? 'x' : char(c)));
    }
    text_screen screen = console.screen();
    screen.at(80, 25) = {7, 0x8C}; // the bottom-right cell must not scroll the terminal
    screen.at(1, 1) = {13, 0x1F};
    screen.cursor_x = 33;
    screen.cursor_y = 12;
    return screen;
}

struct painter_test : ::testing::TestWithParam<color_mode> {
    terminal_painter painter{GetParam()};
    vterm_screen terminal{25, 80};
    std::string out;
    text_screen screen = varied_screen();

    void paint_from_cleared()
    {
        painter.clear(out);
        painter.paint(screen, out);
        terminal.feed(out);
    }
};

TEST_P(painter_test, a_full_paint_shows_every_cell_and_the_cursor)
{
    paint_from_cleared();
    EXPECT_EQ(screen_differences(screen, terminal, GetParam()), "");
}

TEST_P(painter_test, only_changed_cells_are_sent)
{
    paint_from_cleared();

    out.clear();
    painter.paint(screen, out);
    EXPECT_EQ(out, "") << "nothing changed";

    screen.at(40, 20) = {0xB1, 0x4E};
    painter.paint(screen, out);
    terminal.feed(out);
    EXPECT_EQ(screen_differences(screen, terminal, GetParam()), "");
    EXPECT_EQ(out.find("\xe2\x96\x92"), out.rfind("\xe2\x96\x92")) << "one glyph";
    EXPECT_LE(out.size(), GetParam() == color_mode::ansi16 ? 30u : 60u) << out;
}

TEST_P(painter_test, a_small_terminal_shows_the_part_that_fits_and_a_resize_shows_all)
{
    painter.set_terminal_size(12, 50);
    terminal.resize(12, 50);
    paint_from_cleared();
    EXPECT_EQ(screen_differences(screen, terminal, GetParam()), "");

    out.clear();
    terminal.resize(25, 80);
    painter.set_terminal_size(25, 80);
    painter.forget(out);
    painter.paint(screen, out);
    terminal.feed(out);
    EXPECT_EQ(screen_differences(screen, terminal, GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(color_modes, painter_test, ::testing::Values(color_mode::ansi16, color_mode::truecolor));

} // namespace
