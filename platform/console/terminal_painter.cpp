#include "platform/console/terminal_painter.h"

#include "platform/console/terminfo_caps.h"

#include "platform/pc/cp437.h"
#include "platform/pc/vga_palette.h"

#include <algorithm>

namespace {

// The PC counts blue as bit 0, ANSI counts red as bit 0.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr text_cell cleared_cell{0x20, 0x07};

void append_number(std::string& out, int n)
{
    if (n >= 100)
        out += static_cast<char>('0' + n / 100);
    if (n >= 10)
        out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// CSI n letter, with n left out where it is 1.
std::string csi_count(int n, char letter)
{
    std::string s = "\x1b[";
    if (n != 1)
        append_number(s, n);
    s += letter;
    return s;
}

// The shorter of two ways; an empty second one is no way.
const std::string& shortest(const std::string& a, const std::string& b)
{
    return !b.empty() && b.size() < a.size() ? b : a;
}

} // namespace

const glyph_table& utf8_glyph_table()
{
    static const glyph_table table = [] {
        glyph_table t;
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            pc::append_cp437_utf8(utf8, static_cast<uint8_t>(b));
            std::copy(utf8.begin(), utf8.end(), t[b].bytes.begin());
            t[b].size = static_cast<uint8_t>(utf8.size());
        }
        return t;
    }();
    return table;
}

terminal_painter::terminal_painter(color_mode colours)
    : terminal_painter(output_caps{.colors = colours})
{
}

terminal_painter::terminal_painter(const output_caps& caps)
    : caps_(caps)
{
    forget();
}

void terminal_painter::set_terminal_size(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
}

void terminal_painter::clear()
{
    clear_pending_ = true;
}

void terminal_painter::forget()
{
    clear_pending_ = true;
    state_.pen_known = false;
    state_.row = state_.column = 0;
    for (shown_cell& cell : shown_)
        cell.known = false;
}

void terminal_painter::adopt()
{
    forget();
    clear_pending_ = false;
}

void terminal_painter::paint(const text_screen& screen, std::string& out)
{
    const int rows = std::min(rows_, screen_rows);
    const int columns = std::min(columns_, screen_columns);
    // The part of the screen that the terminal shows keeps the cursor's cell on it.
    const int top = std::max(0, screen.cursor_y - rows);
    const int left = std::max(0, screen.cursor_x - columns);
    if (clear_pending_)
        send_clear(screen, out);
    const int cursor_row = screen.cursor_y - top, cursor_column = screen.cursor_x - left;
    const auto paint_rows = [&](std::string& into) {
        std::array<shown_cell, screen_columns> want{};
        for (int row = 1; row <= rows; ++row) {
            for (int column = 1; column <= columns; ++column) {
                // What the program never wrote stays as the terminal shows it, known or not.
                const bool inherited = screen.inherited[text_screen::index(column + left, row + top)];
                want[column - 1] = inherited && !shown_at(row, column).known
                    ? shown_at(row, column)
                    : render(screen.at(column + left, row + top));
            }
            paint_row(row, want, caps_.erase_line, into);
        }
    };
    // With the cursor staying where it is, saving it and restoring it after the changes may be shorter
    // than moving it back; the restore also brings back the pen and character set it had.
    if (caps_.saves_cursor && state_.row == cursor_row && state_.column == cursor_column && state_.pen_known) {
        const terminal_state before = state_;
        const auto shown_before = shown_;
        std::string moved_back;
        paint_rows(moved_back);
        if (moved_back.empty())
            return;
        move_to(cursor_row, cursor_column, moved_back);
        const terminal_state after = state_;
        const auto shown_after = shown_;
        state_ = before;
        shown_ = shown_before;
        std::string restored = "\x1b"
                               "7";
        paint_rows(restored);
        restored += "\x1b"
                    "8";
        if (restored.size() < moved_back.size()) {
            out += restored;
            state_ = before;
        } else {
            out += moved_back;
            state_ = after;
            shown_ = shown_after;
        }
        return;
    }
    paint_rows(out);
    move_to(cursor_row, cursor_column, out);
}

std::string terminal_painter::reset_bytes() const
{
    return (caps_.ansi() ? "\x1b[0m" : "") + caps_.exit_alternate;
}

void terminal_painter::reset_attributes(std::string& out)
{
    out += reset_bytes();
    reset_sent();
}

void terminal_painter::reset_sent()
{
    state_.pen_known = false;
    state_.alternate = false;
}

terminal_painter::shown_cell terminal_painter::render(text_cell cell) const
{
    uint8_t glyph = cell.character == 0 ? 0x20 : cell.character;
    const uint8_t attr = cell.attr;
    pen look{static_cast<uint8_t>(attr & 0x0F), static_cast<uint8_t>((attr >> 4) & 0x07),
        static_cast<uint8_t>(attr & 0x80 ? blink : 0)};
    switch (caps_.colors) {
    case color_mode::ansi16:
    case color_mode::truecolor:
        break;
    case color_mode::ansi8:
        if (look.fg & 8)
            look.flags |= bold;
        look.fg &= 7;
        break;
    case color_mode::mono:
        // The monochrome adapter's reading of an attribute: no foreground or background is invisible,
        // a light grey background reverses, blue underlines; the intensity bit is bold.
        look.fg = look.bg = default_color;
        if ((attr & 0x77) == 0) {
            glyph = 0x20;
            look.flags = 0;
            break;
        }
        if ((attr & 0x77) == 0x70)
            look.flags |= reverse;
        else if ((attr & 0x07) == 1)
            look.flags |= underline;
        if (attr & 0x08)
            look.flags |= bold;
        break;
    }
    const uint8_t shown_flags = (caps_.bold ? bold : 0) | (caps_.underline ? underline : 0)
        | (caps_.reverse ? reverse : 0) | (caps_.blink ? blink : 0);
    look.flags &= shown_flags;
    if (is_blank(glyph)) {
        // A blank shows its background only, and with the monochrome adapter its reverse or underline.
        if (caps_.colors == color_mode::mono) {
            look.flags &= look.flags & underline ? (underline | blink) : reverse;
        } else {
            look.fg = any_color;
            look.flags = any_flags;
        }
    }
    return {glyph, look, true};
}

// Repeating is left to terminals known to repeat what they were sent: a multiplexer or an older emulator
// whose TERM claims more repeats ASCII alone, or nothing.
bool terminal_painter::can_repeat(const encoded_glyph& glyph) const
{
    return caps_.repeat && !glyph.alternate && glyph.size == 1 && static_cast<unsigned char>(glyph.bytes[0]) < 0x80;
}

bool terminal_painter::erase_gives(const shown_cell& cell) const
{
    if (!is_blank(cell.glyph))
        return false;
    if (caps_.colors == color_mode::mono)
        return cell.look.flags == 0;
    return caps_.back_color_erase;
}

void terminal_painter::paint_row(
    int row, const std::array<shown_cell, screen_columns>& want, bool try_erase_line, std::string& out)
{
    const int columns = std::min(columns_, screen_columns);
    // Where the row's blanks up to its end start, if erasing can make them.
    int tail = columns + 1;
    if (try_erase_line && want[columns - 1].known && erase_gives(want[columns - 1]))
        while (tail > 1 && want[tail - 2] == want[columns - 1])
            --tail;

    for (int x = 1; x <= columns;) {
        if (shown_at(row, x) == want[x - 1]) {
            ++x;
            continue;
        }
        if (x >= tail) {
            // Erase to the end of the line, or paint what is left cell by cell, whichever is shorter.
            const terminal_state before = state_;
            const auto row_start = shown_.begin() + (row - 1) * screen_columns;
            std::array<shown_cell, screen_columns> shown_before;
            std::copy(row_start, row_start + screen_columns, shown_before.begin());
            std::string cell_by_cell;
            paint_row(row, want, false, cell_by_cell);
            const terminal_state after = state_;
            state_ = before;
            std::string erase;
            move_to(row, x, erase);
            select_pen(want[x - 1].look, erase);
            erase += caps_.erase_to_end;
            if (erase.size() < cell_by_cell.size()) {
                out += erase;
                std::copy(shown_before.begin(), shown_before.end(), row_start);
                for (int c = x; c <= columns; ++c)
                    shown_at(row, c) = want[c - 1];
            } else {
                state_ = after;
                out += cell_by_cell;
            }
            return;
        }
        // A run of blanks: erase them in place, or write them.
        int run = 0;
        if (caps_.erase_characters && erase_gives(want[x - 1]))
            while (x + run <= columns && want[x + run - 1] == want[x - 1])
                ++run;
        if (run > 1) {
            int next_change = x + run;
            while (next_change <= columns && shown_at(row, next_change) == want[next_change - 1])
                ++next_change;
            const bool more = next_change <= columns;
            const std::string erase = csi_count(run, 'X');
            const size_t erase_cost = erase.size() + (more ? csi_count(next_change - x, 'C').size() : 0);
            const size_t write_cost = static_cast<size_t>(run)
                + (more && next_change > x + run ? csi_count(next_change - x - run, 'C').size() : 0);
            if (erase_cost < write_cost) {
                move_to(row, x, out, &want);
                select_pen(want[x - 1].look, out);
                out += erase;
                for (int c = x; c < x + run; ++c)
                    shown_at(row, c) = want[c - 1];
                x += run;
                continue;
            }
        }
        move_to(row, x, out, &want);
        put_cell(row, x, want[x - 1], out);
        ++x;
        // The same character again up to the last one that needs it, if repeating it is shorter.
        const encoded_glyph& glyph = caps_.glyphs[want[x - 2].glyph];
        if (can_repeat(glyph)) {
            int same = 0, needed = 0;
            while (x + same <= columns && want[x + same - 1] == want[x - 2]) {
                ++same;
                if (!(shown_at(row, x + same - 1) == want[x - 2]))
                    needed = same;
            }
            const std::string repeat = csi_count(needed, 'b');
            if (needed > 1 && repeat.size() < static_cast<size_t>(needed) * glyph.size) {
                out += repeat;
                for (int c = x; c < x + needed; ++c)
                    shown_at(row, c) = want[x - 2];
                x += needed;
                state_.column = x - 1 < columns_ ? x : 0;
            }
        }
    }
}

void terminal_painter::put_cell(int row, int column, const shown_cell& cell, std::string& out)
{
    select_pen(cell.look, out);
    const encoded_glyph& glyph = caps_.glyphs[cell.glyph];
    set_alternate(glyph.alternate, out);
    out += glyph.text();
    shown_at(row, column) = cell;
    // The last column leaves the cursor where the terminal's wrap rules put it.
    state_.column = column < columns_ ? column + 1 : 0;
}

void terminal_painter::move_to(
    int row, int column, std::string& out, const std::array<shown_cell, screen_columns>* row_cells)
{
    if (state_.row == row && state_.column == column)
        return;
    std::string best;
    if (!caps_.position_format.empty()) {
        best = cursor_motion(caps_.position_format, row - 1, column - 1);
        if (state_.row == row && column == 1)
            best = "\r";
    } else {
        best = "\x1b[";
        if (row != 1 || column != 1)
            append_number(best, row);
        if (column != 1) {
            best += ';';
            append_number(best, column);
        }
        best += 'H';
    }
    if (state_.row != 0 && caps_.position_format.empty()) {
        const int dy = row - state_.row;
        const std::string vertical = dy == 0 ? "" : dy > 0 ? csi_count(dy, 'B') : csi_count(-dy, 'A');
        std::string horizontal = "\r";
        if (column != 1)
            horizontal += csi_count(column - 1, 'C');
        if (state_.column != 0) {
            const int dx = column - state_.column;
            if (dx == 0)
                horizontal = "";
            else if (dx > 0)
                horizontal = shortest(horizontal, csi_count(dx, 'C'));
            else
                horizontal = shortest(horizontal, shortest(csi_count(-dx, 'D'), std::string(-dx, '\b')));
        }
        best = shortest(best, vertical + horizontal);
    }
    if (state_.row == row && state_.column != 0 && column > state_.column && row_cells)
        best = shortest(best, written_again(row, column, *row_cells, best.size()));
    out += best;
    state_.row = row;
    state_.column = column;
}

// Writing the unchanged cells up to the column again, when they need no change of pen or character set:
// what that sends, or the fallback where it cannot or is not shorter than `limit`.
std::string terminal_painter::written_again(
    int row, int column, const std::array<shown_cell, screen_columns>& row_cells, size_t limit) const
{
    std::string again;
    for (int c = state_.column; c < column; ++c) {
        const shown_cell& cell = row_cells[c - 1];
        const encoded_glyph& glyph = caps_.glyphs[cell.glyph];
        const pen& now = state_.current;
        if (again.size() >= limit || !state_.pen_known || !cell.known || !(shown_at(row, c) == cell)
            || glyph.alternate != state_.alternate || cell.look.bg != now.bg
            || (cell.look.flags != any_flags && cell.look.flags != now.flags)
            || (cell.look.fg != any_color && cell.look.fg != now.fg))
            return {};
        again += glyph.text();
    }
    return again;
}

void terminal_painter::select_pen(pen want, std::string& out)
{
    if (!caps_.ansi()) {
        // No attributes are sent to such a terminal: what it shows is its own default.
        state_.current = {want.fg == any_color ? default_color : want.fg, want.bg, 0};
        state_.pen_known = true;
        return;
    }
    pen now = state_.current;
    if (want.flags == any_flags)
        want.flags = state_.pen_known ? now.flags : 0;
    if (state_.pen_known && (want.fg == any_color || want.fg == now.fg) && want.bg == now.bg && want.flags == now.flags)
        return;
    std::string codes;
    auto add = [&codes](std::string_view code) {
        if (!codes.empty())
            codes += ';';
        codes += code;
    };
    // SGR can switch a colour or turn an attribute on; turning one off starts afresh.
    if (!state_.pen_known || (now.flags & ~want.flags) != 0) {
        add("0");
        now = {default_color, default_color, 0};
    }
    const uint8_t added = want.flags & ~now.flags;
    if (added & bold)
        add("1");
    if (added & underline)
        add("4");
    if (added & blink)
        add("5");
    if (added & reverse)
        add("7");
    if (want.fg != any_color && want.fg != default_color && want.fg != now.fg) {
        std::string code;
        append_color(want.fg, false, code);
        add(code);
        now.fg = want.fg;
    }
    if (want.bg != default_color && want.bg != now.bg) {
        std::string code;
        append_color(want.bg, true, code);
        add(code);
        now.bg = want.bg;
    }
    now.flags = want.flags;
    out += "\x1b[" + codes + "m";
    state_.current = now;
    state_.pen_known = true;
}

void terminal_painter::append_color(uint8_t pc_color, bool background, std::string& out) const
{
    if (caps_.colors == color_mode::truecolor) {
        const pc::rgb8 c = pc::widened(pc::text_color(pc_color));
        out += background ? "48;2;" : "38;2;";
        append_number(out, c.r);
        out += ';';
        append_number(out, c.g);
        out += ';';
        append_number(out, c.b);
    } else {
        const int base = background ? 40 : pc_color >= 8 ? 90 : 30;
        append_number(out, base + ansi_of_pc[pc_color & 7]);
    }
}

void terminal_painter::set_alternate(bool on, std::string& out)
{
    if (state_.alternate == on)
        return;
    out += on ? caps_.enter_alternate : caps_.exit_alternate;
    state_.alternate = on;
}

// In the colours of the cell under the cursor, foreground included: the terminal keeps them in the erased
// cells, and the cursor shows in that foreground as on the PC.
void terminal_painter::send_clear(const text_screen& screen, std::string& out)
{
    shown_cell blank = render(cleared_cell);
    pen look = blank.look;
    if (caps_.colors != color_mode::mono) {
        const text_cell under_cursor = screen.at(screen.cursor_x, screen.cursor_y);
        look = render({'x', under_cursor.attr}).look;
        look.flags &= bold;
        blank = render({0x20, under_cursor.attr});
    }
    select_pen(look, out);
    out += caps_.clear_bytes;
    state_.row = state_.column = 1;
    const bool known = !caps_.clear_bytes.empty() && erase_gives(blank);
    for (shown_cell& cell : shown_)
        cell = {blank.glyph, blank.look, known};
    clear_pending_ = false;
}
