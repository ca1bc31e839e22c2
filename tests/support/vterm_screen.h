#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

struct cell_color {
    bool is_default; // the terminal's default foreground or background
    bool is_indexed; // set by a palette index; rgb then holds the emulator's palette entry
    uint8_t index;
    uint8_t red, green, blue;
};

struct screen_cell {
    char32_t glyph; // an empty cell reads as a blank
    cell_color foreground;
    cell_color background;
    bool blink;
    bool bold, underline, reverse;
};

// A terminal emulator's screen, fed with what a program wrote. Rows and columns count from 0.
class vterm_screen {
public:
    // Where the emulator reports a change of its modes.
    void mode_changed(int property, bool on);

    // charset: what the program's bytes are in, for a terminal that is not set to UTF-8 (an iconv name).
    vterm_screen(int rows, int columns, std::string charset = "");
    ~vterm_screen();
    vterm_screen(const vterm_screen&) = delete;
    vterm_screen& operator=(const vterm_screen&) = delete;

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    screen_cell cell(int row, int column) const;
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_screen_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_;
    int columns_;
    std::string held_;
    void* from_charset_ = nullptr; // iconv_t
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
};
