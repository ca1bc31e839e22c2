#pragma once

#include "platform/console/console_host.h"

#include <array>
#include <cstdint>
#include <string>

enum class color_mode { ansi16, truecolor };

// Works out the bytes that bring a terminal from what it shows to a given text screen.
// The screen sits at the terminal's top-left; what lies beyond the terminal's size is left out.
class terminal_painter {
public:
    explicit terminal_painter(color_mode colours);

    void set_terminal_size(int rows, int columns);
    // The terminal is cleared in light grey on black, as a mode set clears the PC screen.
    void clear(std::string& out);
    // Nothing about the terminal is known any more: it is cleared and the next paint sends every cell.
    void forget(std::string& out);
    // Appends what changed since the last paint, then the cursor move.
    void paint(const text_screen& screen, std::string& out);
    // Default colours again, so what follows the program is not painted in its attribute.
    void reset_colors(std::string& out);

private:
    void move_to(int x, int y, std::string& out);
    void select_attr(uint8_t attr, std::string& out);
    void append_color(int pc_color, bool background, std::string& out) const;

    color_mode colors_;
    int rows_ = screen_rows;
    int columns_ = screen_columns;
    // What the terminal shows; a cell with known false is repainted.
    std::array<text_cell, screen_columns * screen_rows> shown_{};
    std::array<bool, screen_columns * screen_rows> known_{};
    int attr_ = -1; // -1: not known
    int cursor_x_ = 0; // 0: not known
    int cursor_y_ = 0;
};
