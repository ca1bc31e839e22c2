#pragma once

#include "platform/console/console_host.h"

#include <cstdint>
#include <deque>
#include <string_view>

struct text_window {
    uint8_t left, top, right, bottom;
    friend bool operator==(const text_window&, const text_window&) = default;
};

// The PC colour text screen, its window and cursor, the BIOS keyboard buffer and the break flag.
class text_console {
public:
    text_console(console_host& host, uint8_t startup_attr);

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

    // The last step before the program ends: acts on a break not yet acted on.
    // True when there was one; "^C" and a line end are then on the screen.
    bool take_pending_break();

    const text_screen& screen() const { return screen_; }
    const text_window& window() const { return window_; }
    uint8_t text_attr() const { return text_attr_; }
    uint8_t startup_attr() const { return startup_attr_; }

private:
    void put_byte(uint8_t byte);
    void line_feed();
    void fill(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, text_cell cell);
    bool key_waiting() const { return pending_scan_ != 0 || !keys_.empty(); }
    void collect_keys();
    void show();
    void end_of_output();
    void act_on_break();
    void break_text();

    console_host& host_;
    uint8_t startup_attr_;
    text_screen screen_;
    text_window window_;
    uint8_t text_attr_;
    std::deque<key_entry> keys_;
    uint8_t pending_scan_ = 0;
    bool break_flag_ = false;
    int idle_polls_ = 0; // answers of no in a row, with nothing shown between
};
