/*
 * Checks the text console's window, cursor, colour, scrolling, keyboard and Ctrl-Break behaviour
 * without a real terminal. Each test puts a console on a fake host, feeds key entries through the
 * host's typed queue and calls the console as a program would. Results are read back from two
 * sides: the console's own screen and cursor, and what the host recorded, such as bells, sleeps,
 * waits, the shown screen and end codes. The fake host only records an end code and returns, so a
 * test can go on and look at what a break left behind. Screen positions count from 1, while
 * goto_xy counts from the window's corner.
 */
#include "platform/console/text_console.h"
#include "tests/support/fake_console_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// The host is declared first because members are built in that order and the console's constructor
// is given it. The console starts with attribute 0x07, light grey on black.
struct console_fixture : ::testing::Test {
    fake_console_host host;
    text_console console{host, 0x07};

    text_cell cell(int x, int y) const { return console.screen().at(x, y); }
    // Gives the position on the whole screen, not in the window, so tests add the window's corner
    // to what they passed to goto_xy.
    std::pair<int, int> cursor() const { return {console.screen().cursor_x, console.screen().cursor_y}; }
    // Every cell gets its own character so moved and untouched cells are told apart.
    void fill_distinct()
    {
        // The characters run from '0' to 'o', so none is a control byte, and neighbours in a row
        // or column differ, which shows a shift by one. goto_xy is relative to the window, so this
        // must run while the window is still the full screen.
        for (uint8_t y = 1; y <= 25; ++y) {
            console.goto_xy(1, y);
            std::string row;
            for (int x = 1; x <= 80; ++x)
                row += static_cast<char>('0' + (x + y) % 64);
            // An 80th character on row 25 would wrap and scroll the whole screen, so the
            // bottom-right cell stays as it was.
            console.write_text(y == 25 ? row.substr(0, 79) : row);
        }
    }
};

TEST_F(console_fixture, set_window_is_taken_only_in_range_and_always_homes_the_cursor)
{
    struct window_case {
        uint8_t x1, y1, x2, y2;
        bool accepted;
    };
    // The accepted cases include a window of a single cell. The refused ones have a zero corner,
    // an edge past 80 or 25, or a first corner beyond the second.
    const window_case cases[] = {
        {1, 1, 80, 25, true},
        {11, 13, 72, 19, true},
        {5, 5, 5, 5, true},
        {0, 1, 80, 25, false},
        {1, 0, 80, 25, false},
        {1, 1, 81, 25, false},
        {1, 1, 80, 26, false},
        {10, 1, 9, 25, false},
        {1, 10, 80, 9, false},
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x1) << "," << int(c.y1) << "," << int(c.x2) << "," << int(c.y2));
        // A known window and cursor before each case: column 3, row 4 of a window starting at (2,
        // 2) is screen position (4, 5), which a refused call must leave alone.
        console.set_window(2, 2, 60, 20);
        console.goto_xy(3, 4);
        console.set_window(c.x1, c.y1, c.x2, c.y2);
        if (c.accepted) {
            EXPECT_EQ(console.window(), (text_window{c.x1, c.y1, c.x2, c.y2}));
            EXPECT_EQ(cursor(), std::make_pair(int(c.x1), int(c.y1)));
        } else {
            EXPECT_EQ(console.window(), (text_window{2, 2, 60, 20}));
            EXPECT_EQ(cursor(), std::make_pair(4, 5));
        }
    }
    console.set_window(11, 13, 72, 19);
    console.goto_xy(5, 5);
    console.set_window(11, 13, 72, 19);
    EXPECT_EQ(cursor(), std::make_pair(11, 13)) << "an unchanged window still homes the cursor";
}

TEST_F(console_fixture, goto_xy_counts_from_the_window_and_ignores_positions_outside_it)
{
    console.set_window(11, 13, 72, 19); // 62 x 7
    struct position_case {
        uint8_t x, y;
        int expected_x, expected_y;
    };
    // From column 2, row 2 of the window each time; outside positions leave it there.
    const position_case cases[] = {
        {1, 1, 11, 13},
        {62, 7, 72, 19},
        {30, 4, 40, 16},
        {11, 15, 12, 14},
        {63, 1, 12, 14},
        {1, 8, 12, 14},
        {0, 1, 12, 14},
        {1, 0, 12, 14},
    };
    for (const position_case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y));
        console.goto_xy(2, 2);
        console.goto_xy(c.x, c.y);
        EXPECT_EQ(cursor(), std::make_pair(c.expected_x, c.expected_y));
    }
}

// The steps build on each other, starting from 0x07. A background replaces bits 4 to 6 with its
// low three bits and keeps the blink bit: 12 gives 4, so 0x07 becomes 0x47. A text colour replaces
// the low four bits and sets or clears bit 7: 20 is 4 with blink, so 0x4E becomes 0xC4, and 7 then
// takes the blink away again.
TEST_F(console_fixture, color_arithmetic)
{
    struct color_step {
        bool background;
        uint8_t value;
        uint8_t attr_after;
    };
    const color_step steps[] = {
        {true, 12, 0x47},
        {false, 14, 0x4E},
        {false, 20, 0xC4},
        {false, 7, 0x47},
        {true, 8, 0x07},
        {false, 31, 0x8F},
        {true, 15, 0xFF},
        {false, 16, 0xF0},
        {true, 0, 0x80},
        {false, 255, 0x8F},
    };
    for (const color_step& s : steps) {
        if (s.background)
            console.set_text_background(s.value);
        else
            console.set_text_color(s.value);
        EXPECT_EQ(console.text_attr(), s.attr_after) << (s.background ? "background " : "colour ") << int(s.value);
    }
}

TEST_F(console_fixture, control_bytes_in_text)
{
    struct text_case {
        const char* name;
        std::string text;
        int expected_x, expected_y;
        std::string row_after; // columns 10.. of row 5
        int bells;
    };
    // The window starts at column 10, so "abc" leaves the cursor at 13, two backspaces take it to
    // 11 and X replaces the b. The last case passes its length because a zero byte would otherwise
    // end the string.
    const text_case cases[] = {
        {"bell rings and stays", "ab\acd", 14, 5, "abcd", 1},
        {"backspace moves without erasing", "abc\b\bX", 12, 5, "aXc", 0},
        {"backspace stops at the first column", "\b\bab", 12, 5, "ab", 0},
        {"carriage return goes to the first column", "abc\rX", 11, 5, "Xbc", 0},
        {"line feed keeps the column", "ab\ncd", 14, 6, "ab", 0},
        {"other control bytes are characters", std::string("\x01\x1b\x00\x7f", 4), 14, 5,
            std::string("\x01\x1b\x00\x7f", 4), 0},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing also homes the cursor to (10, 5), so each case starts from a blank window and a
        // bell count of zero.
        console.set_window(10, 5, 30, 10);
        console.clear_window();
        host.bells = 0;
        console.write_text(c.text);
        EXPECT_EQ(cursor(), std::make_pair(c.expected_x, c.expected_y));
        for (size_t i = 0; i < c.row_after.size(); ++i)
            EXPECT_EQ(cell(10 + int(i), 5).character, uint8_t(c.row_after[i])) << "column " << 10 + i;
        // The cell after the expected text must still be blank, which catches a control byte
        // stored as a character or text left over.
        EXPECT_EQ(cell(10 + int(c.row_after.size()), 5).character, ' ');
        EXPECT_EQ(host.bells, c.bells);
    }
}

// With 79 bytes the cursor stops in column 80 and does not wrap, so each line end moves down just
// one row, and 24 of them reach row 25 without a scroll.
TEST_F(console_fixture, twenty_four_lines_of_79_bytes_fill_the_screen_without_scrolling)
{
    console.set_text_color(14);
    for (int row = 1; row <= 24; ++row) {
        console.write_text(std::string(78, 'a' + row % 26) + char('0' + row % 10));
        console.write_line();
    }
    EXPECT_EQ(cursor(), std::make_pair(1, 25));
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(cell(1, row), (text_cell{uint8_t('a' + row % 26), 0x0E})) << "row " << row;
        EXPECT_EQ(cell(79, row), (text_cell{uint8_t('0' + row % 10), 0x0E})) << "row " << row;
        // Column 80 is never written, so it keeps the old attribute and not the yellow of the
        // text.
        EXPECT_EQ(cell(80, row), (text_cell{' ', 0x07})) << "row " << row;
    }
    for (int x = 1; x <= 80; ++x)
        EXPECT_EQ(cell(x, 25), (text_cell{' ', 0x07}));
}

// The 62nd character fills the row and moves the cursor to row 14 straight away, without waiting
// for another character. The line end then goes on to row 15, which leaves a blank row between.
TEST_F(console_fixture, a_line_as_wide_as_the_window_wraps_at_once_and_its_line_end_adds_a_row)
{
    console.set_window(11, 13, 72, 19);
    console.write_text(std::string(62, 'x'));
    EXPECT_EQ(cursor(), std::make_pair(11, 14));
    console.write_line();
    EXPECT_EQ(cursor(), std::make_pair(11, 15));
}

TEST_F(console_fixture, scrolling_moves_only_the_window_and_fills_in_the_attribute_of_that_moment)
{
    fill_distinct();
    // A copy, since the console's screen changes below.
    const text_screen before = console.screen();
    console.set_window(5, 5, 20, 8);
    console.set_text_color(3);
    console.set_text_background(1);
    // Column 4, row 4 of the window is (8, 8) on the screen, the window's last row.
    console.goto_xy(4, 4);
    console.write_line(); // on the bottom row: scrolls
    EXPECT_EQ(cursor(), std::make_pair(5, 8));
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Rows 5 to 7 take the row below with its old attribute, and row 8 is blank in 0x13,
            // made of background 1 and colour 3. Everything outside the window must be untouched.
            bool inside = x >= 5 && x <= 20 && y >= 5 && y <= 8;
            if (!inside)
                EXPECT_EQ(cell(x, y), before.at(x, y));
            else if (y < 8)
                EXPECT_EQ(cell(x, y), before.at(x, y + 1));
            else
                EXPECT_EQ(cell(x, y), (text_cell{' ', 0x13}));
        }
}

// X goes into (80, 25) and its wrap scrolls at once, so X ends up on row 24 and Y starts the fresh
// row 25.
TEST_F(console_fixture, a_wrap_in_the_bottom_right_cell_scrolls_the_window)
{
    console.set_window(1, 24, 80, 25);
    console.goto_xy(80, 2);
    console.write_text("XY");
    EXPECT_EQ(cell(80, 24).character, 'X');
    EXPECT_EQ(cell(1, 25).character, 'Y');
    EXPECT_EQ(cursor(), std::make_pair(2, 25));
}

// Two attributes are at work: the cells are cleared in 0x07 whatever the program found at start,
// while later text uses the startup attribute, here 0x9E without its top bit, 0x1E.
TEST(text_console, set_text_mode_clears_in_light_grey_and_restores_the_startup_attribute)
{
    fake_console_host host;
    text_console console(host, 0x9E); // blink bit of the found attribute does not count
    EXPECT_EQ(console.text_attr(), 0x1E);
    // The window, colour and text are disturbed before each mode, so every pass shows a full
    // reset, whatever the mode number.
    for (uint16_t mode : {3, 7, 0, 19, 0xFFFF}) {
        console.set_window(10, 10, 20, 20);
        console.set_text_color(4);
        console.write_text("abc");
        console.set_text_mode(mode);
        EXPECT_EQ(console.window(), (text_window{1, 1, 80, 25}));
        EXPECT_EQ(console.screen().cursor_x, 1);
        EXPECT_EQ(console.screen().cursor_y, 1);
        EXPECT_EQ(console.text_attr(), 0x1E);
        // ASSERT stops at the first wrong cell; EXPECT could report all 2000.
        for (const text_cell& c : console.screen().cells)
            ASSERT_EQ(c, (text_cell{' ', 0x07}));
    }
    EXPECT_EQ(host.mode_sets, 5);
}

// Background 2 over 0x07 gives 0x27 for the blanks. The cursor, moved to (4, 5) beforehand, must
// come back to the window's corner.
TEST_F(console_fixture, clear_window_blanks_the_window_in_text_attr_only)
{
    fill_distinct();
    const text_screen before = console.screen();
    console.set_window(3, 4, 7, 6);
    console.set_text_background(2);
    console.goto_xy(2, 2);
    console.clear_window();
    EXPECT_EQ(cursor(), std::make_pair(3, 4));
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            bool inside = x >= 3 && x <= 7 && y >= 4 && y <= 6;
            EXPECT_EQ(cell(x, y), (inside ? text_cell{' ', 0x27} : before.at(x, y))) << x << "," << y;
        }
}

TEST_F(console_fixture, output_is_shown_when_the_operation_returns)
{
    console.write_text("hello");
    // The shown screen is dereferenced next, so the test must stop if nothing was shown.
    ASSERT_TRUE(host.shown);
    EXPECT_EQ(host.shown->at(5, 1).character, 'o');
    console.write_line();
    EXPECT_EQ(host.shown->cursor_y, 2);
    console.goto_xy(7, 9);
    EXPECT_EQ(host.shown->cursor_x, 7);
}

TEST_F(console_fixture, read_key_delivers_extended_keys_as_zero_then_the_scan_code)
{
    // An entry is a character and a scan code. Only a zero character lets its scan code through as
    // a second read, so these 4 entries give 6 bytes, and the 0x1E behind 'a' is dropped.
    host.typed = {{0, 59}, {'a', 0x1E}, {0, 0x48}, {0x0D, 0x1C}};
    const std::vector<uint8_t> expected = {0, 59, 'a', 0, 0x48, 0x0D};
    for (uint8_t key : expected) {
        EXPECT_TRUE(console.key_pressed());
        EXPECT_EQ(console.read_key(), key);
    }
    EXPECT_FALSE(console.key_pressed());
    EXPECT_TRUE(host.end_codes.empty());
}

TEST_F(console_fixture, key_pressed_consumes_nothing_and_sees_a_pending_scan_code)
{
    host.typed = {{0, 62}};
    EXPECT_TRUE(console.key_pressed());
    EXPECT_TRUE(console.key_pressed());
    EXPECT_EQ(console.read_key(), 0);
    EXPECT_TRUE(console.key_pressed()) << "the scan code is still to come";
    EXPECT_EQ(console.read_key(), 62);
    EXPECT_FALSE(console.key_pressed());
}

// One key_pressed call takes in all 17 waiting keys: the first 15 are kept in order, and the last
// two are lost with a beep each.
TEST_F(console_fixture, the_keyboard_buffer_holds_15_keys_and_beeps_at_more)
{
    for (int i = 0; i < 17; ++i)
        host.typed.push_back({uint8_t('a' + i), 0});
    EXPECT_TRUE(console.key_pressed());
    EXPECT_EQ(host.bells, 2);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(console.read_key(), 'a' + i);
    EXPECT_FALSE(console.key_pressed());
}

// A delay of zero must not reach the host, so only the 1500 is recorded.
TEST_F(console_fixture, delay_sleeps_and_zero_returns_at_once)
{
    console.delay_ms(0);
    console.delay_ms(1500);
    EXPECT_EQ(host.sleeps, std::vector<uint16_t>{1500});
}

// A program that asks for a key again and again is answered at once a few times, then waits with the
// host until a key, a wake-up or the host's next due step. Each step of a sequence: 'n' and 'y' a
// key_pressed that answers no or yes, 'w' text written, 'g' a cursor move, 'd' a delay, 'r' a read_key;
// beside it how many waits for input that step made.
TEST(text_console, polling_for_a_key_waits_after_three_answers_of_no)
{
    // An arbitrary moment that is never reached in real time; it only has to be recognised among
    // the recorded deadlines.
    const auto blink = console_host::clock::time_point{} + std::chrono::seconds(7);
    const key_entry a{'a', 0x1E};
    struct poll_case {
        const char* name;
        std::optional<console_host::clock::time_point> due;
        // One inner list for each wait, holding the keys that arrive during it; once the lists run
        // out, a wait brings nothing.
        std::vector<std::vector<key_entry>> typed_while_waiting;
        std::string steps;
        std::string waits;
    };
    // The count starts again only on output, a delay or a key read, not on a wait: with "nnnnnn"
    // the fourth, fifth and sixth polls each wait once. In the last case the first wait brings no
    // key, so read_key waits a second time, and the polls after it again get three immediate
    // answers.
    const poll_case cases[] = {
        {"a key ends the wait, nothing due", std::nullopt, {{a}}, "nnny", "0001"},
        {"every wait ends at the blink", blink, {}, "nnnnnn", "000111"},
        {"a break from a signal ends it", std::nullopt, {{ctrl_break_entry}}, "nnny", "0001"},
        {"text shown starts the count again", blink, {}, "nnnwnnnn", "00000001"},
        {"a cursor move does", blink, {}, "nnngnnnn", "00000001"},
        {"a delay does", blink, {}, "nnndnnnn", "00000001"},
        {"a waiting key is told at once", blink, {{a}}, "nnnyyrnnnn", "0001000001"},
        {"read_key waits past a blink for its key", blink, {{}, {a}}, "rnnnn", "20001"},
    };
    for (const poll_case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_console_host host;
        host.due = c.due;
        host.typed_while_waiting.assign(c.typed_while_waiting.begin(), c.typed_while_waiting.end());
        text_console console(host, 0x07);
        ASSERT_EQ(c.steps.size(), c.waits.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i + 1);
            const size_t waits_before = host.waits.size();
            switch (c.steps[i]) {
            case 'n':
            case 'y':
                EXPECT_EQ(console.key_pressed(), c.steps[i] == 'y');
                break;
            case 'w':
                console.write_text("x");
                break;
            case 'g':
                console.goto_xy(2, 2);
                break;
            case 'd':
                console.delay_ms(10);
                break;
            case 'r':
                EXPECT_EQ(console.read_key(), 'a');
                break;
            }
            EXPECT_EQ(host.waits.size() - waits_before, size_t(c.waits[i] - '0'));
        }
        // With nothing due the recorded deadline is empty as well, so the wait has no time limit.
        for (const auto& deadline : host.waits)
            EXPECT_EQ(deadline, c.due) << "a wait lasts until the host's next due step";
        EXPECT_TRUE(host.end_codes.empty());
    }
}

// Ctrl-Break: where the flag is acted on and what it leaves on the screen.
struct break_fixture : console_fixture {
    // The cursor starts on the last row of a three-row window, so the line end after ^C scrolls
    // and the text written on row 3 is found on row 2.
    void SetUp() override
    {
        console.set_window(1, 1, 80, 3);
        console.goto_xy(5, 3);
    }
    void expect_break_text_at(int x, int y)
    {
        EXPECT_EQ(cell(x, y).character, '^');
        EXPECT_EQ(cell(x + 1, y).character, 'C');
    }
};

TEST_F(break_fixture, text_output_acts_on_it_after_the_text)
{
    // This key_pressed moves x and y into the console's buffer before the typed queue is replaced,
    // so the break finds keys to discard both there and behind its own entry.
    host.typed = {{'x', 0}, {'y', 0}};
    EXPECT_TRUE(console.key_pressed());
    host.typed = {ctrl_break_entry, {'z', 0}};
    console.write_text("ab");
    EXPECT_EQ(host.end_codes, std::vector<uint8_t>{255});
    EXPECT_EQ(cell(5, 2).character, 'a') << "the line end after ^C scrolled the window";
    expect_break_text_at(7, 2);
    EXPECT_EQ(cursor(), std::make_pair(1, 3));
    EXPECT_FALSE(console.key_pressed()) << "waiting keys are discarded";
}

TEST_F(break_fixture, write_line_acts_on_it)
{
    host.typed = {ctrl_break_entry};
    // Two line ends scroll here: the program's own, which puts the cursor at (1, 3), and the one
    // after ^C, which lifts it to row 2.
    console.write_line();
    EXPECT_EQ(host.end_codes, std::vector<uint8_t>{255});
    expect_break_text_at(1, 2);
}

TEST_F(break_fixture, read_key_gives_3_for_its_entry_and_then_ends)
{
    // The 'a' typed earlier is never delivered; 3 is the first and only key the program sees.
    host.typed = {{'a', 0}, ctrl_break_entry};
    EXPECT_EQ(console.read_key(), 3) << "the break empties the buffer before its own entry";
    EXPECT_EQ(host.end_codes, std::vector<uint8_t>{255});
    expect_break_text_at(5, 2);
}

TEST_F(break_fixture, key_pressed_and_delay_do_not_act_but_the_end_does)
{
    host.typed = {ctrl_break_entry};
    EXPECT_TRUE(console.key_pressed());
    console.delay_ms(100);
    EXPECT_TRUE(host.end_codes.empty());
    // Taking the break writes ^C and clears the flag but records no end code; the second call
    // below therefore finds nothing pending.
    EXPECT_TRUE(console.take_pending_break());
    EXPECT_TRUE(host.end_codes.empty()) << "the DOS layer ends the program itself";
    expect_break_text_at(5, 2);
    EXPECT_FALSE(console.take_pending_break());
}

TEST_F(break_fixture, a_pending_scan_code_is_discarded_with_the_keys)
{
    host.typed = {{0, 59}};
    // Reading only the zero leaves 59 pending, which would make key_pressed answer yes if the
    // break did not discard it.
    EXPECT_EQ(console.read_key(), 0);
    host.typed = {ctrl_break_entry};
    // Even an empty text acts on a break.
    console.write_text("");
    EXPECT_EQ(host.end_codes, std::vector<uint8_t>{255});
    EXPECT_FALSE(console.key_pressed());
}

} // namespace
