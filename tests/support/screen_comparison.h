#pragma once

#include "platform/console/console_host.h"
#include "platform/pc/cp437.h"
#include "platform/console/terminal_painter.h"
#include "tests/support/vterm_screen.h"

#include <array>
#include <sstream>
#include <string>

// The standard VGA text palette, as the terminal should show it with 24-bit colour.
constexpr std::array<std::array<uint8_t, 3>, 16> expected_rgb = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};
// The ANSI palette index showing each PC colour with 16 colours.
constexpr std::array<uint8_t, 16> expected_index = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

inline bool color_matches(const cell_color& shown, int pc_color, color_mode mode)
{
    if (mode == color_mode::mono)
        return shown.is_default;
    if (shown.is_default)
        return false;
    if (mode == color_mode::ansi16)
        return shown.is_indexed && shown.index == expected_index[pc_color];
    if (mode == color_mode::ansi8)
        return shown.is_indexed && shown.index == expected_index[pc_color & 7];
    const auto& rgb = expected_rgb[pc_color];
    return !shown.is_indexed && shown.red == rgb[0] && shown.green == rgb[1] && shown.blue == rgb[2];
}

// How the PC's monochrome adapter shows an attribute: nothing where foreground and background are both
// black, reverse on light grey, underlined in blue, bold for the intensity bit, blinking for bit 7.
struct mda_look {
    bool visible, reverse, underline, bold, blink;
};
inline mda_look mda_look_of(uint8_t attr)
{
    const int fg = attr & 7, bg = (attr >> 4) & 7;
    if (fg == 0 && bg == 0)
        return {false, false, false, false, false};
    const bool reverse = fg == 0 && bg == 7;
    return {true, reverse, !reverse && fg == 1, bool(attr & 8), bool(attr & 0x80)};
}

// Whether a terminal cell shows a console cell, as a person sees it.
inline bool cell_matches(const text_cell& want, const screen_cell& got, color_mode mode, char32_t glyph)
{
    const bool blank = want.character == 0x20 || want.character == 0x00;
    if (mode == color_mode::mono) {
        const mda_look look = mda_look_of(want.attr);
        if (!look.visible || blank)
            return got.glyph == U' ' && got.reverse == look.reverse
                && got.underline == (look.visible && look.underline);
        return got.glyph == glyph && got.reverse == look.reverse && got.underline == look.underline
            && got.bold == look.bold && got.blink == look.blink && got.foreground.is_default
            && got.background.is_default;
    }
    // A blank shows neither its foreground nor blinking.
    if (got.glyph != glyph || !color_matches(got.background, (want.attr >> 4) & 7, mode))
        return false;
    if (blank)
        return true;
    if (!color_matches(got.foreground, want.attr & 15, mode) || got.blink != bool(want.attr & 0x80))
        return false;
    return mode != color_mode::ansi8 || got.bold == bool(want.attr & 8);
}

// What differs between the terminal's cells and the console's screen; empty when nothing does. The terminal
// shows the screen from column left + 1 and row top + 1 on.
// shows: the character a terminal shows for a CP437 byte, the glyph itself unless the terminal's
// character set lacks it.
template <typename Shows = char32_t (*)(uint8_t)>
std::string screen_differences(const text_screen& model, const vterm_screen& terminal, color_mode mode, int top = 0,
    int left = 0, Shows shows = pc::cp437_glyph)
{
    std::ostringstream differences;
    int shown = 0;
    int rows = std::min(terminal.rows(), screen_rows - top);
    int columns = std::min(terminal.columns(), screen_columns - left);
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= columns; ++x) {
            const text_cell& want = model.at(x + left, y + top);
            screen_cell got = terminal.cell(y - 1, x - 1);
            const bool same = cell_matches(want, got, mode, shows(want.character));
            if (!same && shown++ < 5)
                differences << "cell " << x + left << "," << y + top << ": want char " << int(want.character)
                            << " attr " << int(want.attr) << ", got U+" << std::hex << uint32_t(got.glyph) << std::dec
                            << " fg " << int(got.foreground.index) << "/" << int(got.foreground.red) << " bg "
                            << int(got.background.index) << "/" << int(got.background.red) << "\n";
        }
    const int cursor_x = model.cursor_x - left, cursor_y = model.cursor_y - top;
    if (cursor_x >= 1 && cursor_x <= columns && cursor_y >= 1 && cursor_y <= rows
        && (terminal.cursor_column() != cursor_x - 1 || terminal.cursor_row() != cursor_y - 1))
        differences << "cursor at " << terminal.cursor_column() + 1 << "," << terminal.cursor_row() + 1 << ", want "
                    << cursor_x << "," << cursor_y << " on the terminal\n";
    else if (cursor_x < 1 || cursor_x > columns || cursor_y < 1 || cursor_y > rows)
        differences << "the cursor's cell " << int(model.cursor_x) << "," << int(model.cursor_y) << " is not shown\n";
    if (shown > 5)
        differences << shown << " cells differ\n";
    return differences.str();
}
