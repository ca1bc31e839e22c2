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
    if (shown.is_default)
        return false;
    if (mode == color_mode::ansi16)
        return shown.is_indexed && shown.index == expected_index[pc_color];
    const auto& rgb = expected_rgb[pc_color];
    return !shown.is_indexed && shown.red == rgb[0] && shown.green == rgb[1] && shown.blue == rgb[2];
}

// What differs between the terminal's top-left cells and the console's screen; empty when nothing does.
inline std::string screen_differences(const text_screen& model, const vterm_screen& terminal, color_mode mode)
{
    std::ostringstream differences;
    int shown = 0;
    int rows = std::min(terminal.rows(), screen_rows);
    int columns = std::min(terminal.columns(), screen_columns);
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= columns; ++x) {
            const text_cell& want = model.at(x, y);
            screen_cell got = terminal.cell(y - 1, x - 1);
            bool same = got.glyph == pc::cp437_glyph(want.character)
                && color_matches(got.foreground, want.attr & 15, mode)
                && color_matches(got.background, (want.attr >> 4) & 7, mode) && got.blink == bool(want.attr & 0x80);
            if (!same && shown++ < 5)
                differences << "cell " << x << "," << y << ": want char " << int(want.character) << " attr "
                            << int(want.attr) << ", got U+" << std::hex << uint32_t(got.glyph) << std::dec << " fg "
                            << int(got.foreground.index) << "/" << int(got.foreground.red) << " bg "
                            << int(got.background.index) << "/" << int(got.background.red) << "\n";
        }
    if (model.cursor_x <= columns && model.cursor_y <= rows
        && (terminal.cursor_column() != model.cursor_x - 1 || terminal.cursor_row() != model.cursor_y - 1))
        differences << "cursor at " << terminal.cursor_column() + 1 << "," << terminal.cursor_row() + 1 << ", want "
                    << int(model.cursor_x) << "," << int(model.cursor_y) << "\n";
    if (shown > 5)
        differences << shown << " cells differ\n";
    return differences.str();
}
