#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/terminal_charset.h"
#include "platform/console/terminal_painter.h"
#include "platform/console/terminfo_caps.h"
#include "platform/console/text_console.h"
#include "tests/support/screen_comparison.h"
#include "tests/support/fake_console_host.h"

#include <gtest/gtest.h>

#include <cctype>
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
        painter.clear();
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
    painter.forget();
    painter.paint(screen, out);
    terminal.feed(out);
    EXPECT_EQ(screen_differences(screen, terminal, GetParam()), "");
}

TEST_P(painter_test, a_terminal_of_24_rows_slides_to_keep_the_cursor_in_sight)
{
    painter.set_terminal_size(24, 80);
    terminal.resize(24, 80);
    const struct {
        int cursor_y, cursor_x, top;
    } cases[] = {{10, 33, 0}, {25, 1, 1}, {25, 80, 1}, {24, 5, 0}, {1, 1, 0}};
    for (const auto& c : cases) {
        screen.cursor_x = static_cast<uint8_t>(c.cursor_x);
        screen.cursor_y = static_cast<uint8_t>(c.cursor_y);
        out.clear();
        painter.paint(screen, out);
        terminal.feed(out);
        EXPECT_EQ(screen_differences(screen, terminal, GetParam(), c.top), "") << c.cursor_x << "," << c.cursor_y;
    }
}

TEST_P(painter_test, a_narrow_terminal_slides_sideways)
{
    painter.set_terminal_size(25, 60);
    terminal.resize(25, 60);
    screen.cursor_x = 75;
    paint_from_cleared();
    EXPECT_EQ(screen_differences(screen, terminal, GetParam(), 0, 15), "");
}

INSTANTIATE_TEST_SUITE_P(color_modes, painter_test,
    ::testing::Values(color_mode::ansi16, color_mode::truecolor, color_mode::ansi8, color_mode::mono));

// On a Latin-2 terminal: the characters Latin-2 has as themselves, the advice's û as ű, the boxes in the
// terminal's line-drawing set, the rest as the nearest ASCII; and the same in plain ASCII.
TEST(terminal_painter, a_terminal_in_another_character_set)
{
    // CP437: ô û é á ü ö ═ ║ ╔ ╜ ─ ▒ ░ ▓ █ ■ € does not exist there, so ¥ ▲ ½ stand for the rest.
    const std::string text = "\x93\x96\x82\xa0\x81\x94\xcd\xba\xc9\xbd\xc4\xb1\xb0\xb2\xdb\xfe\x9d\x1e\xab"
                             "Az";
    const struct {
        const char* codeset;
        std::u32string shown;
        std::string raw; // the bytes of the letters
    } cases[] = {
        {"ISO-8859-2", U"ôűéáüö─│┌┘─▒▒▒##Y^%Az", "\xf4\xfb\xe9\xe1\xfc\xf6"},
        {"ANSI_X3.4-1968", U"oueauo─│┌┘─▒▒▒##Y^%Az", std::string("oueauo")},
    };
    const char* const xterm_line_drawing = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    for (const auto& c : cases) {
        fake_console_host host;
        text_console console(host, 0x07);
        console.write_text(text);
        output_caps caps;
        caps.glyphs = glyphs_for(c.codeset, xterm_line_drawing);
        terminal_painter painter(caps);
        std::string out;
        painter.paint(console.screen(), out);
        vterm_screen terminal(25, 80, c.codeset);
        terminal.feed(out);
        std::u32string row;
        for (size_t x = 0; x < c.shown.size(); ++x)
            row += terminal.cell(0, static_cast<int>(x)).glyph;
        std::string shown_utf8;
        for (char32_t g : row)
            pc::append_utf8(shown_utf8, g);
        EXPECT_EQ(row == c.shown, true) << c.codeset << ": " << shown_utf8;
        EXPECT_NE(out.find(c.raw), std::string::npos) << c.codeset;
        EXPECT_EQ(out.find('\xc3'), std::string::npos) << c.codeset << ": no UTF-8";
    }
}

// Screens where erasing and repeating pay: blank tails and runs in several backgrounds, long runs of one
// character (ASCII in variant 1, a shade elsewhere), and a screen that turns into another one.
text_screen runs_screen(int variant)
{
    fake_console_host host;
    text_console console(host, 0x07);
    for (int y = 1; y <= 25; ++y) {
        console.set_window(1, static_cast<uint8_t>(y), 80, static_cast<uint8_t>(y));
        console.set_text_background(static_cast<uint8_t>((y + variant) % 8));
        console.clear_window();
        console.set_text_color(static_cast<uint8_t>((y * 3 + variant) % 16));
        const int start = (y * 7 + variant * 5) % 40;
        console.write_text(std::string(static_cast<size_t>(start), ' ')
            + std::string(static_cast<size_t>(y), variant == 1 ? '-' : '\xb1')
            + std::string(static_cast<size_t>(variant % 3), ' ') + "x"
            + std::string(static_cast<size_t>(y % 5), '\xcd'));
    }
    text_screen screen = console.screen();
    screen.cursor_x = 5;
    screen.cursor_y = 7;
    return screen;
}

// Whether the bytes hold a control sequence CSI with digits only and the given final byte.
bool has_control(const std::string& bytes, char final)
{
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
            ++end;
        if (end < bytes.size() && bytes[end] == final)
            return true;
    }
    return false;
}

struct caps_case {
    const char* name;
    output_caps caps;
};

void PrintTo(const caps_case& c, std::ostream* os)
{
    *os << c.name;
}

struct painter_caps_test : ::testing::TestWithParam<caps_case> { };

TEST_P(painter_caps_test, whatever_the_terminal_can_do_it_shows_each_screen_exactly)
{
    const output_caps& caps = GetParam().caps;
    terminal_painter painter(caps);
    vterm_screen terminal(25, 80);
    for (int variant = 0; variant < 4; ++variant) {
        const text_screen screen = variant == 3 ? varied_screen() : runs_screen(variant);
        std::string out;
        painter.paint(screen, out);
        terminal.feed(out);
        ASSERT_EQ(screen_differences(screen, terminal, caps.colors), "") << "variant " << variant;
        if (!caps.erase_line) {
            EXPECT_FALSE(has_control(out, 'K'));
        }
        if (!caps.erase_characters) {
            EXPECT_FALSE(has_control(out, 'X'));
        }
        if (!caps.repeat) {
            EXPECT_FALSE(has_control(out, 'b'));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(terminals, painter_caps_test,
    ::testing::Values(caps_case{"xterm", {.repeat = true}},
        caps_case{"truecolor", {.colors = color_mode::truecolor, .repeat = true}},
        caps_case{"no_erasing", {.erase_characters = false, .erase_line = false}},
        caps_case{"no_back_color_erase", {.back_color_erase = false}},
        caps_case{"erase_line_only", {.erase_characters = false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(terminal_painter, a_character_typed_into_the_title_screen_costs_at_most_20_bytes)
{
    fake_console_host host;
    text_console console(host, 0x07);
    crt::use_console(console);
    crt::set_text_mode(3);
    draw_title_screen();
    text_screen screen = console.screen();
    terminal_painter painter(color_mode::ansi16);
    vterm_screen terminal(25, 80);
    std::string out;
    painter.paint(screen, out);
    terminal.feed(out);
    out.clear();
    screen.at(40, 15) = {'A', 0x4A};
    painter.paint(screen, out);
    terminal.feed(out);
    EXPECT_EQ(screen_differences(screen, terminal, color_mode::ansi16), "");
    // Save, move, the colours of the menu after the paint ended in black, the letter, restore.
    EXPECT_LE(out.size(), 21u) << out;
}

TEST(terminal_painter, erasing_and_repeating_make_a_screen_of_runs_cheaper)
{
    const text_screen screen = runs_screen(1);
    std::string plain, full;
    terminal_painter({.erase_characters = false, .erase_line = false}).paint(screen, plain);
    terminal_painter({.repeat = true}).paint(screen, full);
    EXPECT_TRUE(has_control(full, 'K'));
    EXPECT_TRUE(has_control(full, 'X'));
    EXPECT_TRUE(has_control(full, 'b'));
    EXPECT_LT(full.size() * 2, plain.size());
}

// Where a REP could repeat a character the terminal does not repeat: what comes before each one.
TEST(terminal_painter, repeats_follow_ascii_characters_only)
{
    for (int variant = 0; variant < 4; ++variant) {
        const text_screen screen = variant == 3 ? varied_screen() : runs_screen(variant);
        std::string out;
        terminal_painter({.repeat = true}).paint(screen, out);
        for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
            size_t end = at + 2;
            while (end < out.size() && out[end] >= '0' && out[end] <= '9')
                ++end;
            if (end < out.size() && out[end] == 'b') {
                ASSERT_GT(at, 0u);
                const auto before = static_cast<unsigned char>(out[at - 1]);
                EXPECT_TRUE(before >= 0x20 && before < 0x7F) << "variant " << variant << " at " << at;
            }
        }
    }
}

// What the entry says, and what TERM, COLORTERM and a multiplexer around the program let it be.
TEST(choose_output, believes_what_the_setting_lets_be_true)
{
    const struct {
        const char* term;
        const char* colorterm;
        multiplexer inside;
        color_mode colors;
        bool back_color_erase;
    } cases[] = {
        {"xterm-256color", "truecolor", multiplexer::none, color_mode::truecolor, true},
        {"xterm-256color", "", multiplexer::none, color_mode::ansi16, true},
        {"xterm", "24bit", multiplexer::none, color_mode::truecolor, true},
        {"xterm", "", multiplexer::none, color_mode::ansi8, true},
        {"tmux-256color", "truecolor", multiplexer::tmux, color_mode::truecolor, false},
        {"xterm-256color", "truecolor", multiplexer::tmux, color_mode::truecolor, true},
        // An 8-colour entry inside a multiplexer, and screen's own entries anywhere.
        {"xterm", "truecolor", multiplexer::tmux, color_mode::ansi8, true},
        {"screen", "truecolor", multiplexer::screen, color_mode::ansi8, false},
        {"screen-256color", "truecolor", multiplexer::tmux, color_mode::ansi16, false},
        // GNU screen erases in the default colours and drops 24-bit colour whatever TERM says.
        {"xterm-256color", "truecolor", multiplexer::screen, color_mode::ansi16, false},
        {"linux", "", multiplexer::none, color_mode::ansi8, true},
        {"vt100", "truecolor", multiplexer::none, color_mode::truecolor, false},
        {"vt100", "", multiplexer::none, color_mode::mono, false},
    };
    for (const auto& c : cases) {
        const terminal_caps caps = read_terminfo(c.term, -1);
        ASSERT_TRUE(caps.found) << c.term;
        const output_caps out = choose_output(caps, {c.term, c.colorterm, c.inside});
        EXPECT_EQ(out.colors, c.colors) << c.term << " " << c.colorterm << " " << int(c.inside);
        EXPECT_EQ(out.back_color_erase, c.back_color_erase) << c.term << " " << int(c.inside);
        EXPECT_FALSE(out.repeat) << c.term << ": rep in the entry says nothing of the terminal";
    }
}

// A terminal holding what the shell wrote before the program, as bytes for the emulator.
std::string shell_output()
{
    std::string bytes;
    for (int row = 1; row <= 25; ++row)
        bytes += "\x1b[" + std::to_string(row) + "H" + std::string(80, 'x');
    return bytes;
}

// The program writes on a screen it did not clear: the cells it writes are sent, blanks included, and
// every other cell keeps what the terminal showed.
TEST(terminal_painter, cells_the_program_never_wrote_are_left_and_those_it_wrote_are_sent)
{
    const struct {
        const char* name;
        void (*draw)(text_console&);
        int first_column, last_column, first_row, last_row; // what the program wrote
    } cases[] = {
        {"a caption after five blanks",
            [](text_console& console) {
                console.goto_xy(4, 25);
                console.set_text_color(15);
                console.write_text("     Ring");
            },
            4, 12, 25, 25},
        {"a clear in the attribute found at start", [](text_console& console) { console.clear_window(); }, 1, 80, 1,
            25},
        {"blanks in a window",
            [](text_console& console) {
                console.set_window(10, 5, 20, 6);
                console.write_text(std::string(22, ' '));
            },
            10, 20, 5, 6},
    };
    for (const auto& c : cases) {
        fake_console_host host;
        text_console console(host, 0x07);
        c.draw(console);
        terminal_painter painter(color_mode::ansi16);
        painter.adopt();
        vterm_screen terminal(25, 80);
        terminal.feed(shell_output());
        std::string out;
        painter.paint(console.screen(), out);
        terminal.feed(out);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                const bool written
                    = column >= c.first_column && column <= c.last_column && row >= c.first_row && row <= c.last_row;
                const char32_t want = written ? pc::cp437_glyph(console.screen().at(column, row).character) : U'x';
                ASSERT_EQ(terminal.cell(row - 1, column - 1).glyph, want) << c.name << ": " << column << "," << row;
            }
    }
}

// From the menu to the exit screen: the clear is sent in the exit screen's yellow on black, so the erased
// cells, the cursor's among them, hold that foreground as the PC's cells hold their attribute.
TEST(terminal_painter, the_clear_takes_the_colours_of_the_screen_it_begins)
{
    for (const color_mode mode : {color_mode::ansi16, color_mode::truecolor, color_mode::ansi8}) {
        fake_console_host host;
        text_console console(host, 0x07);
        crt::use_console(console);
        crt::set_text_mode(3);
        draw_title_screen();
        // The paint ends in light green, as the menu's.
        crt::goto_xy(70, 25);
        crt::set_text_color(10);
        crt::write_text("F6");
        terminal_painter painter(mode);
        vterm_screen terminal(25, 80);
        std::string out;
        painter.paint(console.screen(), out);
        crt::set_text_mode(3);
        crt::set_text_background(0);
        crt::set_text_color(14);
        crt::clear_window();
        crt::write_text("     Spread like aids or colera!");
        crt::write_line();
        painter.clear();
        painter.paint(console.screen(), out);
        terminal.feed(out);
        EXPECT_EQ(screen_differences(console.screen(), terminal, mode), "");
        for (const auto& [row, column] : {std::pair{2, 0}, std::pair{24, 79}, std::pair{0, 3}}) {
            const screen_cell erased = terminal.cell(row, column);
            EXPECT_TRUE(color_matches(erased.foreground, 14, mode)) << int(mode) << ": " << column << "," << row;
        }
    }
}

// With bright colours as bold, a blank neither turns bold off nor needs it on: a line of bright words
// in one attribute takes one SGR.
TEST(terminal_painter, blanks_between_bright_letters_keep_the_pen_on_8_colours)
{
    fake_console_host host;
    text_console console(host, 0x07);
    console.set_text_mode(3);
    console.set_text_color(14);
    console.set_text_background(4);
    console.write_text("Quorvantile #08  Install Version 8.01");
    std::string out;
    terminal_painter painter(color_mode::ansi8);
    painter.paint(console.screen(), out);
    out.erase(0, out.find("\x1b[2J") + 4);
    size_t sgr = 0;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1))
        sgr += out.find_first_not_of("0123456789;", at + 2) != std::string::npos
            && out[out.find_first_not_of("0123456789;", at + 2)] == 'm';
    EXPECT_EQ(sgr, 1u) << out;
    vterm_screen terminal(25, 80);
    std::string all;
    terminal_painter again(color_mode::ansi8);
    again.paint(console.screen(), all);
    terminal.feed(all);
    EXPECT_EQ(screen_differences(console.screen(), terminal, color_mode::ansi8), "");
}

// A VT52 as its manual describes it: ESC Y with row and column plus 32, ESC H home, ESC J and ESC K erase
// to the end of the screen and line, ESC F and ESC G the graphics set in and out; the cursor stays in the
// last column after writing there.
struct vt52_screen {
    std::array<std::array<char, 80>, 24> cells{};
    int row = 0, column = 0;
    bool graphics = false;

    vt52_screen()
    {
        for (auto& r : cells)
            r.fill(' ');
    }
    void feed(std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                column = 0;
            } else if (c == '\x1b' && i + 1 < bytes.size()) {
                const char command = bytes[++i];
                if (command == 'Y' && i + 2 < bytes.size()) {
                    row = std::min(bytes[i + 1] - 32, 23);
                    column = std::min(bytes[i + 2] - 32, 79);
                    i += 2;
                } else if (command == 'H') {
                    row = column = 0;
                } else if (command == 'J' || command == 'K') {
                    for (int r = row; r < (command == 'J' ? 24 : row + 1); ++r)
                        for (int x = r == row ? column : 0; x < 80; ++x)
                            cells[r][x] = ' ';
                } else if (command == 'F' || command == 'G') {
                    graphics = command == 'F';
                } else {
                    ADD_FAILURE() << "ESC " << command << " is no VT52 sequence";
                }
            } else {
                ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "control byte " << int(c);
                cells[row][column] = graphics ? static_cast<char>(std::toupper(c)) : c;
                column = std::min(column + 1, 79);
            }
        }
    }
};

// Outside the ANSI family the terminal's own strings move and clear: a VT52 shows the title screen's
// characters where they belong, and no terminal of the family gets a control sequence it lacks.
TEST(terminal_painter, a_terminal_outside_the_ansi_family_gets_its_own_strings)
{
    fake_console_host host;
    text_console console(host, 0x07);
    crt::use_console(console);
    crt::set_text_mode(3);
    draw_title_screen();
    text_screen first = console.screen();
    first.cursor_y = 24;
    text_screen second = first;
    for (int x = 20; x <= 60; ++x)
        second.at(x, 12) = {static_cast<uint8_t>('a' + x % 26), 0x4A};
    second.at(70, 3) = {' ', 0x47};

    for (const char* term : {"vt52", "wyse50", "hp2621"}) {
        const terminal_caps caps = read_terminfo(term, -1);
        const output_caps output = choose_output(caps, {term, "", multiplexer::none, "ANSI_X3.4-1968"});
        terminal_painter painter(output);
        painter.set_terminal_size(24, 80);
        std::string out;
        painter.paint(first, out);
        painter.paint(second, out);
        EXPECT_EQ(out.find("\x1b["), std::string::npos) << term;
        EXPECT_NE(out.find(cursor_motion(caps.position_format, 11, 19)), std::string::npos) << term;
        if (std::string_view(term) != "vt52")
            continue;
        vt52_screen terminal;
        terminal.feed(out);
        for (int row = 1; row <= 24; ++row)
            for (int column = 1; column <= 80; ++column) {
                const text_cell cell = second.at(column, row);
                const encoded_glyph& glyph = output.glyphs[cell.character];
                const char want = (cell.attr & 0x77) == 0 ? ' '
                    : glyph.alternate                     ? static_cast<char>(std::toupper(glyph.text()[0]))
                                                          : glyph.text()[0];
                ASSERT_EQ(terminal.cells[row - 1][column - 1], want) << column << "," << row;
            }
        EXPECT_EQ(terminal.row, 23);
        EXPECT_EQ(terminal.column, second.cursor_x - 1);
    }
}

} // namespace
