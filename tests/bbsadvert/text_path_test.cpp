// bbsadvert without a display, on a pseudo terminal: the caption in the text screen, the end at a key.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/bbsadvert/key_file.h"
#include "bbsadvert/model/picture.h"
#include "tests/support/pty_session.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;

constexpr int caption_row = 24; // row 25, counted from 0
constexpr int caption_column = 3; // column 4

pty_options advert_on_terminal()
{
    pty_options options;
    options.program = BBSADVERT_PROGRAM;
    // No DISPLAY, no WAYLAND_DISPLAY; SDL's libdbus buffers are known to outlive a sanitized run.
    options.environment = {"TERM=xterm-256color", std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
    return options;
}

// Each glyph is cut down to one char, so this suits plain ASCII text only. The cells asked for
// must lie within the row.
std::string row_text(const vterm_screen& screen, int row, int column, int length)
{
    std::string text;
    for (int c = column; c < column + length; ++c)
        text += static_cast<char>(screen.cell(row, c).glyph);
    return text;
}

// Compares glyphs alone, not colours, and is true only when the whole caption stands in its place.
// The tests poll it to know when the advert has come to the point of waiting for a key.
bool caption_shown(const pty_session& session)
{
    const std::string caption = caption_text;
    return row_text(session.screen(), caption_row, caption_column, static_cast<int>(caption.size())) == caption;
}

// Only line input and echo are compared, the two modes the advert is seen to switch off while it
// waits.
bool local_modes_as_at_start(const pty_session& session)
{
    return (session.terminal_modes().c_lflag & (ICANON | ECHO)) == (session.modes_at_start().c_lflag & (ICANON | ECHO));
}

TEST(bbsadvert_text_path, shows_the_caption_at_row_25_column_4_in_white_and_ends_at_a_key)
{
    pty_session session(advert_on_terminal());
    ASSERT_TRUE(session.wait_until([&] { return caption_shown(session); }, 10s)) << session.output();
    // Column 8 is the caption's sixth cell, past its leading blanks, so the foreground colour
    // there belongs to a visible letter.
    const screen_cell ring = session.screen().cell(caption_row, 8);
    EXPECT_EQ(ring.glyph, U'R');
    EXPECT_TRUE(ring.foreground.is_indexed && ring.foreground.index == 15) << "colour 15";
    // Both bits must be clear: with ICANON set the key would be held back until Enter, with ECHO
    // set it would appear on the screen.
    EXPECT_EQ(session.terminal_modes().c_lflag & (ICANON | ECHO), 0u) << "keys neither echoed nor held for a line";

    session.send("x");
    const auto end = session.wait_exit(5s);
    ASSERT_TRUE(end) << "still running after the key";
    EXPECT_EQ(end->exit_code, 0);
    // Looks at the whole row, not only at the caption's cells, so leftovers beside it would show
    // too.
    for (int column = 0; column < 80; ++column) {
        ASSERT_EQ(session.screen().cell(caption_row, column).glyph, U' ') << "text mode clears the screen";
    }
    EXPECT_TRUE(local_modes_as_at_start(session));
}

// As on a PC without VGA, the failed mode switch changes nothing: the caption is written over
// what the screen already shows.
TEST(bbsadvert_text_path, the_caption_goes_over_the_lines_already_on_the_terminal)
{
    pty_options options = advert_on_terminal();
    options.program = "/bin/sh";
    // With exec the advert takes the shell's place, so it starts on a screen that already holds
    // two lines, and the exit waited for is its own.
    options.arguments = {"-c", std::string("printf 'first line\\nsecond line\\n'; exec \"") + BBSADVERT_PROGRAM + "\""};
    pty_session session(options);
    ASSERT_TRUE(session.wait_until([&] { return caption_shown(session); }, 10s)) << session.output();
    EXPECT_EQ(row_text(session.screen(), 0, 0, 10), "first line");
    EXPECT_EQ(row_text(session.screen(), 1, 0, 11), "second line");
    // Column 0 lies three cells to the left of the caption. A default background shows that the
    // row was not filled with a colour when the caption was written.
    const screen_cell left_of_caption = session.screen().cell(caption_row, 0);
    EXPECT_EQ(left_of_caption.glyph, U' ');
    EXPECT_TRUE(left_of_caption.background.is_default) << "cells beside the caption are not painted";
    session.send("x");
    ASSERT_TRUE(session.wait_exit(5s));
    EXPECT_EQ(row_text(session.screen(), 0, 0, 10), "          ") << "text mode clears the screen at the end";
}

// A display named but not to be had is no display, and what the libraries say about it stays off the terminal.
TEST(bbsadvert_text_path, a_display_that_cannot_be_reached_is_no_display_and_nothing_is_said_about_it)
{
    // Each entry is a list of variables added to the common environment for a run of its own, one
    // for X11 and one for Wayland.
    const std::vector<std::string> unreachable[] = {
        {"DISPLAY=unix:99999"}, // a local socket nobody serves
        {"WAYLAND_DISPLAY=wayland-nowhere"}, // and no XDG_RUNTIME_DIR
    };
    for (const auto& variables : unreachable) {
        SCOPED_TRACE(variables.front());
        pty_options options = advert_on_terminal();
        options.environment.insert(options.environment.end(), variables.begin(), variables.end());
        pty_session session(options);
        ASSERT_TRUE(session.wait_until([&] { return caption_shown(session); }, 10s)) << session.output();
        session.send("x");
        const auto end = session.wait_exit(5s);
        ASSERT_TRUE(end) << "still running after the key";
        EXPECT_EQ(end->exit_code, 0);
        // The last word leaves out its first letter so that it matches both "Error:" and "error:".
        for (const char* said : {"XDG_RUNTIME_DIR", "error", "rror:"})
            EXPECT_EQ(session.output().find(said), std::string::npos) << session.output();
    }
}

TEST(bbsadvert_text_path, ctrl_c_ends_it_at_once_without_clearing_and_restores_the_terminal)
{
    pty_session session(advert_on_terminal());
    ASSERT_TRUE(session.wait_until([&] { return caption_shown(session); }, 10s));
    // Byte 3 is Ctrl+C. The advert must end by the signal itself and not with an exit code, so
    // that whoever started it can tell an interrupt from a normal end.
    session.send("\x03");
    const auto end = session.wait_exit(5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGINT);
    // After an ordinary key this row would be blank, as the first test checks; an interrupt leaves
    // the caption standing.
    EXPECT_TRUE(caption_shown(session)) << "no switch to text mode";
    EXPECT_TRUE(local_modes_as_at_start(session));
}

TEST(bbsadvert_text_path, a_byte_waiting_on_redirected_input_ends_it_and_stays_unread)
{
    // Declared before the session so that the file object outlives the shell that opens its path.
    const testing::key_file key('k');
    pty_options options = advert_on_terminal();
    options.program = "/bin/sh";
    // The parentheses give the advert and cat one redirected input with a shared read position. If
    // the advert consumed the byte while testing for a key, cat would find the end of the file and
    // print nothing.
    options.arguments = {"-c", std::string("(\"") + BBSADVERT_PROGRAM + "\"; cat) < \"" + key.path() + "\""};
    pty_session session(options);
    const auto end = session.wait_exit(10s);
    ASSERT_TRUE(end);
    // This is the status of cat, the last command in the parentheses, so the advert's own end
    // shows only in what follows.
    EXPECT_EQ(end->exit_code, 0);
    ASSERT_FALSE(session.output().empty());
    EXPECT_EQ(session.output().back(), 'k') << "cat reads the byte after the advert ended";
    EXPECT_EQ(session.screen().cell(0, 0).glyph, U'k') << "the advert cleared the screen before cat wrote";
}

} // namespace
} // namespace bbs
