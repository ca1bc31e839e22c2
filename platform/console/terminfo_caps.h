#pragma once

#include "platform/console/key_decoder.h"

#include <string>
#include <vector>

// What a terminfo entry says about a terminal.
struct terminal_caps {
    bool found = false; // no entry: xterm's values below
    std::vector<key_sequence> keys;
    std::string bell_bytes = "\a";
    bool cursor_addressing = true; // cup
    int colors = 16; // colors; -1 for none
    bool direct_color = false; // the RGB or Tc flag
    bool back_color_erase = true; // bce
    bool erase_characters = true; // ech
    bool erase_line = true; // el
    bool saves_cursor = true; // sc and rc
    bool bold = true, underline = true, reverse = true, blink = true;
    std::string alternate_chars; // acsc: pairs of a VT100 line-drawing letter and what the terminal sends for it
    std::string enter_alternate, exit_alternate; // smacs, rmacs
    // Without padding; for terminals outside the ANSI family, whose cup is not CSI row ; column H.
    std::string position_format, clear_bytes, erase_to_end; // cup, clear, el
    bool ansi = true; // cup is a CSI sequence
};

// A terminfo cursor motion string for a row and column counted from 0.
std::string cursor_motion(const std::string& cup, int row, int column);

// What the terminfo entry of term (nullptr: $TERM) says about the terminal on fd.
terminal_caps read_terminfo(const char* term, int fd);
