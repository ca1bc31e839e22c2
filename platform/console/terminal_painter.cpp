#include "platform/console/terminal_painter.h"

#include "platform/pc/cp437.h"
#include "platform/pc/vga_palette.h"

namespace {

// The PC counts blue as bit 0, ANSI counts red as bit 0.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t cleared_attr = 0x07;

void append_number(std::string& out, int n)
{
    if (n >= 100)
        out += static_cast<char>('0' + n / 100);
    if (n >= 10)
        out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

} // namespace

terminal_painter::terminal_painter(color_mode colours)
    : colors_(colours)
{
}

void terminal_painter::set_terminal_size(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
}

void terminal_painter::clear(std::string& out)
{
    select_attr(cleared_attr, out);
    out += "\x1b[H\x1b[2J";
    cursor_x_ = cursor_y_ = 1;
    shown_.fill({0x20, cleared_attr});
    known_.fill(true);
}

void terminal_painter::forget(std::string& out)
{
    attr_ = -1;
    clear(out);
    known_.fill(false);
}

void terminal_painter::paint(const text_screen& screen, std::string& out)
{
    int visible_rows = std::min(rows_, screen_rows);
    int visible_columns = std::min(columns_, screen_columns);
    for (int y = 1; y <= visible_rows; ++y) {
        for (int x = 1; x <= visible_columns; ++x) {
            size_t i = (y - 1) * screen_columns + (x - 1);
            const text_cell& cell = screen.cells[i];
            if (known_[i] && shown_[i] == cell)
                continue;
            move_to(x, y, out);
            select_attr(cell.attr, out);
            pc::append_cp437_utf8(out, cell.character);
            shown_[i] = cell;
            known_[i] = true;
            // The last column leaves the cursor where the terminal's wrap rules put it.
            cursor_x_ = x < columns_ ? x + 1 : 0;
        }
    }
    if (screen.cursor_x <= visible_columns && screen.cursor_y <= visible_rows)
        move_to(screen.cursor_x, screen.cursor_y, out);
}

void terminal_painter::reset_colors(std::string& out)
{
    out += "\x1b[0m";
    attr_ = -1;
}

void terminal_painter::move_to(int x, int y, std::string& out)
{
    if (cursor_x_ == x && cursor_y_ == y)
        return;
    if (cursor_y_ == y && cursor_x_ != 0 && cursor_x_ < x) {
        out += "\x1b[";
        if (x - cursor_x_ > 1)
            append_number(out, x - cursor_x_);
        out += 'C';
    } else {
        out += "\x1b[";
        append_number(out, y);
        if (x > 1) {
            out += ';';
            append_number(out, x);
        }
        out += 'H';
    }
    cursor_x_ = x;
    cursor_y_ = y;
}

void terminal_painter::select_attr(uint8_t attr, std::string& out)
{
    if (attr_ == attr)
        return;
    out += "\x1b[";
    bool blink = attr & 0x80;
    if (attr_ < 0)
        out += blink ? "0;5;" : "0;";
    else if ((attr_ & 0x80) != (attr & 0x80))
        out += blink ? "5;" : "25;";
    if (attr_ < 0 || (attr_ & 0x0F) != (attr & 0x0F)) {
        append_color(attr & 0x0F, false, out);
        out += ';';
    }
    if (attr_ < 0 || (attr_ & 0x70) != (attr & 0x70)) {
        append_color((attr >> 4) & 0x07, true, out);
        out += ';';
    }
    out.back() = 'm';
    attr_ = attr;
}

void terminal_painter::append_color(int pc_color, bool background, std::string& out) const
{
    if (colors_ == color_mode::truecolor) {
        const pc::rgb8 c = pc::widened(pc::text_color(pc_color));
        out += background ? "48;2;" : "38;2;";
        append_number(out, c.r);
        out += ';';
        append_number(out, c.g);
        out += ';';
        append_number(out, c.b);
    } else {
        int base = background ? 40 : pc_color >= 8 ? 90 : 30;
        append_number(out, base + ansi_of_pc[pc_color & 7]);
    }
}
