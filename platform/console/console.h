#pragma once

#include <cstdint>
#include <string_view>

class text_console;

namespace crt {

// The PC colour text screen and keyboard of the running program, as free operations on the active console.
// Positions are 1-based, column first, within the current window.

// Program start: the console runs on the controlling terminal (/dev/tty) in raw mode, or without one in a
// window on the display; QV_CONSOLE=terminal or window chooses. startup_attr is 0x07. Without either it
// says so on stderr and ends the program with exit code 1. (In qv_console_start.)
void start();
// As start, for output only: the keyboard stays with the terminal's own line discipline,
// so standard input and the system's Ctrl-C handling keep working; read_key must not be used.
// Without a terminal, false when not required. `terminal_fd`, when given, is the controlling terminal
// already open, which the console takes over in place of opening /dev/tty.
bool start_output_only(bool required = true, int terminal_fd = -1);

void set_text_mode(uint16_t mode);
void set_window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void clear_window();
void goto_xy(uint8_t x, uint8_t y);
void set_text_color(uint8_t c);
void set_text_background(uint8_t c);
void write_text(std::string_view cp437);
void write_line();
uint8_t read_key();
bool key_pressed();
void delay_ms(uint16_t n);

// Makes the given console the one the operations above act on (tests pass one with a fake host).
void use_console(text_console& console);

} // namespace crt
