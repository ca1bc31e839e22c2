#pragma once
// Screens of install laid out cell by cell as they look, independently of the code that draws them.

#include "platform/console/console_host.h"

#include <array>
#include <string>
#include <string_view>

// The title screen; the first clear leaves cleared_attr in the 80th column and the 25th row.
inline text_screen title_screen_cells(uint8_t cleared_attr)
{
    text_screen screen{};
    auto put = [&](int x, int y, uint8_t c, uint8_t attr) { screen.at(x, y) = {c, attr}; };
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
    constexpr std::string_view title = "\xBA          Q U O R V A N T I L E   # 0 8          \xBA";
    for (size_t i = 0; i < title.size(); ++i)
        put(15 + int(i), 4, static_cast<uint8_t>(title[i]), 0x4F);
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
    screen.cursor_x = 1;
    screen.cursor_y = 22;
    return screen;
}

// The menu waiting for a key over a screen cleared in light grey on black. After an advice screen
// the menu box holds the menu in its top six rows, on blanks of the menu's colour.
inline text_screen menu_screen_cells(bool after_advice)
{
    text_screen screen = title_screen_cells(0x07);
    auto write = [&](int x, int y, std::string_view text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i)
            screen.at(x + int(i), y) = {static_cast<uint8_t>(text[i]), attr};
    };
    write(22, 11, "Quorvantile #08  Install Version 8.01", 0x47);
    if (after_advice)
        for (int y = 13; y <= 19; ++y)
            write(11, y, std::string(62, ' '), 0x4A);
    constexpr std::array<std::string_view, 6> items
        = {"F1. Hercules ", "F2. CGA", "F3. EGA", "F4. VGA", "F5. Super-VGA", "F6. Kil\x82p\x82s"};
    for (size_t i = 0; i < items.size(); ++i) {
        write(11, 13 + int(i), std::string(23, ' '), 0x4A);
        write(34, 13 + int(i), items[i], 0x4A);
    }
    screen.cursor_x = 11;
    screen.cursor_y = 19;
    return screen;
}

// The exit screen's two lines in yellow on black, over blanks in its colours, as the PC leaves them; the
// cursor on the third row, in column cursor_column (where a shell's prompt has moved it, say).
inline text_screen exit_screen_cells(int cursor_column)
{
    text_screen screen{};
    screen.cells.fill({' ', 0x0E});
    const std::string_view lines[]
        = {"     Install program by the Quorvantile crew, 1992.", "     Spread like aids or colera!"};
    for (int row = 0; row < 2; ++row)
        for (size_t i = 0; i < lines[row].size(); ++i)
            screen.at(1 + int(i), row + 1) = {static_cast<uint8_t>(lines[row][i]), 0x0E};
    screen.cursor_x = cursor_column;
    screen.cursor_y = 3;
    return screen;
}
