// The start-up screen of install painted by ncurses, as a yardstick for the console's output:
// the same cells in the same 16 colours, the cursor where install leaves it. A key ends it;
// 'c' first changes one cell and waits for another key.
#include "bench/menu_screen.h"
#include "platform/pc/cp437.h"

#include <clocale>
#include <curses.h>

namespace {

// The PC counts blue as bit 0, curses red.
constexpr short curses_of_pc[8]
    = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short pair_of(uint8_t attr)
{
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    const auto pair = static_cast<short>(1 + fg + 16 * bg);
    init_pair(pair, static_cast<short>(curses_of_pc[fg & 7] + (fg & 8)), curses_of_pc[bg]);
    return pair;
}

void put(int x, int y, text_cell cell)
{
    const wchar_t glyph[] = {static_cast<wchar_t>(pc::cp437_glyph(cell.character)), L'\0'};
    cchar_t c;
    setcchar(&c, glyph, cell.attr & 0x80 ? A_BLINK : A_NORMAL, pair_of(cell.attr), nullptr);
    mvadd_wch(y - 1, x - 1, &c);
}

} // namespace

int main()
{
    std::setlocale(LC_ALL, "");
    const text_screen screen = menu_screen();
    initscr();
    raw();
    noecho();
    start_color();
    for (int y = 1; y <= screen_rows; ++y)
        for (int x = 1; x <= screen_columns; ++x)
            put(x, y, screen.at(x, y));
    move(screen.cursor_y - 1, screen.cursor_x - 1);
    refresh();
    if (getch() == 'c') {
        put(60, 15, {'A', 0x4A});
        move(screen.cursor_y - 1, screen.cursor_x - 1);
        refresh();
        getch();
    }
    endwin();
}
