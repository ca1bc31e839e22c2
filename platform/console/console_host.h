#pragma once

#include "platform/pc/keyboard.h"

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

using pc::ctrl_break_entry;
using pc::key_entry;

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

struct text_cell {
    uint8_t character;
    uint8_t attr;
    friend bool operator==(const text_cell&, const text_cell&) = default;
};

// Cells row by row; positions are 1-based, column first.
struct text_screen {
    std::array<text_cell, screen_columns * screen_rows> cells;
    uint8_t cursor_x;
    uint8_t cursor_y;
    // Cells the program has neither cleared nor written since it started without setting a mode: they
    // show whatever the display held before, which the cells above only stand in for.
    std::bitset<screen_columns * screen_rows> inherited;

    text_cell& at(int x, int y) { return cells[index(x, y)]; }
    const text_cell& at(int x, int y) const { return cells[index(x, y)]; }
    static size_t index(int x, int y) { return static_cast<size_t>((y - 1) * screen_columns + (x - 1)); }
};

// What the console needs of the machine it runs on.
class console_host {
public:
    using clock = std::chrono::steady_clock;

    virtual ~console_host() = default;
    // The display mode was set: the whole display is cleared.
    virtual void mode_set() = 0;
    // The screen and cursor are to be visible as given.
    virtual void show(const text_screen& screen) = 0;
    virtual void bell() = 0;
    // Keys typed since the last call, in order; answers at once.
    virtual std::vector<key_entry> take_keys() = 0;
    // The next moment the host has work of its own, such as a blink; nullopt when it has none.
    virtual std::optional<clock::time_point> next_due() const = 0;
    // What is drawn is shown; then blocks until there may be input, a handled signal has woken the
    // program, or the deadline has come (none: no deadline). Whatever ended it, take_keys tells.
    virtual void wait_for_input(std::optional<clock::time_point> deadline) = 0;
    virtual void sleep_ms(uint16_t n) = 0;
    // Ends the program; a host for tests may return, and the console then carries on.
    virtual void end_program(uint8_t exit_code) = 0;
};
