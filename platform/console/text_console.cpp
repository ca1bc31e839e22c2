#include "platform/console/text_console.h"

namespace {

constexpr uint8_t mode_set_attr = 0x07;
constexpr uint8_t blank = 0x20;
// 16 slots of a ring, one always free.
constexpr size_t keyboard_buffer_size = 15;
// Told no this many times in a row, with nothing shown and no delay between, a program is doing nothing but
// wait for a key: from then on key_pressed waits with it, so the answer costs no core. A program that looks
// now and then between steps of its own work is still answered at once.
constexpr int polls_before_waiting = 3;

} // namespace

text_console::text_console(console_host& host, uint8_t startup_attr)
    : host_(host)
    , startup_attr_(startup_attr & 0x7F)
    , window_{1, 1, screen_columns, screen_rows}
    , text_attr_(startup_attr_)
{
    screen_.cells.fill({blank, startup_attr_});
    screen_.inherited.set();
    screen_.cursor_x = 1;
    screen_.cursor_y = 1;
}

// Every mode is shown as 80 x 25 colour text; the programs only ask for mode 3.
void text_console::set_text_mode(uint16_t)
{
    screen_.cells.fill({blank, mode_set_attr});
    screen_.inherited.reset();
    window_ = {1, 1, screen_columns, screen_rows};
    screen_.cursor_x = 1;
    screen_.cursor_y = 1;
    text_attr_ = startup_attr_;
    host_.mode_set();
    show();
}

void text_console::set_window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2)
{
    if (x1 < 1 || x1 > x2 || x2 > screen_columns || y1 < 1 || y1 > y2 || y2 > screen_rows)
        return;
    window_ = {x1, y1, x2, y2};
    screen_.cursor_x = x1;
    screen_.cursor_y = y1;
    show();
}

void text_console::clear_window()
{
    fill(window_.left, window_.top, window_.right, window_.bottom, {blank, text_attr_});
    screen_.cursor_x = window_.left;
    screen_.cursor_y = window_.top;
    show();
}

void text_console::goto_xy(uint8_t x, uint8_t y)
{
    if (x < 1 || x > window_.right - window_.left + 1 || y < 1 || y > window_.bottom - window_.top + 1)
        return;
    screen_.cursor_x = static_cast<uint8_t>(window_.left + x - 1);
    screen_.cursor_y = static_cast<uint8_t>(window_.top + y - 1);
    show();
}

void text_console::set_text_color(uint8_t c)
{
    text_attr_ = static_cast<uint8_t>((text_attr_ & 0x70) | (c & 0x0F) | (c >= 16 ? 0x80 : 0));
}

void text_console::set_text_background(uint8_t c)
{
    text_attr_ = static_cast<uint8_t>((text_attr_ & 0x8F) | ((c & 0x07) << 4));
}

void text_console::write_text(std::string_view cp437)
{
    for (char c : cp437)
        put_byte(static_cast<uint8_t>(c));
    end_of_output();
}

void text_console::write_line()
{
    put_byte(13);
    put_byte(10);
    end_of_output();
}

uint8_t text_console::read_key()
{
    idle_polls_ = 0;
    uint8_t key;
    if (pending_scan_ != 0) {
        key = pending_scan_;
        pending_scan_ = 0;
    } else {
        collect_keys();
        while (keys_.empty()) {
            host_.wait_for_input(host_.next_due());
            collect_keys();
        }
        key_entry entry = keys_.front();
        keys_.pop_front();
        if (entry == ctrl_break_entry)
            key = 3;
        else if (entry.char_code != 0)
            key = entry.char_code;
        else {
            key = 0;
            pending_scan_ = entry.scan_code;
        }
    }
    act_on_break();
    return key;
}

bool text_console::key_pressed()
{
    collect_keys();
    if (key_waiting()) {
        idle_polls_ = 0;
        return true;
    }
    // Until a key, a signal or a step of the host's own (a blink): the same answer as asking on, and the
    // program has nothing of its own on the screen to move meanwhile.
    if (++idle_polls_ > polls_before_waiting) {
        host_.wait_for_input(host_.next_due());
        collect_keys();
    }
    return key_waiting();
}

void text_console::delay_ms(uint16_t n)
{
    idle_polls_ = 0;
    if (n != 0)
        host_.sleep_ms(n);
}

bool text_console::take_pending_break()
{
    collect_keys();
    if (!break_flag_)
        return false;
    break_text();
    return true;
}

void text_console::put_byte(uint8_t byte)
{
    switch (byte) {
    case 7:
        host_.bell();
        return;
    case 8:
        if (screen_.cursor_x > window_.left)
            --screen_.cursor_x;
        return;
    case 13:
        screen_.cursor_x = window_.left;
        return;
    case 10:
        line_feed();
        return;
    default:
        screen_.at(screen_.cursor_x, screen_.cursor_y) = {byte, text_attr_};
        screen_.inherited.reset(text_screen::index(screen_.cursor_x, screen_.cursor_y));
        if (screen_.cursor_x < window_.right) {
            ++screen_.cursor_x;
        } else {
            screen_.cursor_x = window_.left;
            line_feed();
        }
    }
}

void text_console::line_feed()
{
    if (screen_.cursor_y < window_.bottom) {
        ++screen_.cursor_y;
        return;
    }
    for (int y = window_.top; y < window_.bottom; ++y)
        for (int x = window_.left; x <= window_.right; ++x) {
            screen_.at(x, y) = screen_.at(x, y + 1);
            screen_.inherited[text_screen::index(x, y)] = screen_.inherited[text_screen::index(x, y + 1)];
        }
    fill(window_.left, window_.bottom, window_.right, window_.bottom, {blank, text_attr_});
}

void text_console::fill(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, text_cell cell)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            screen_.at(x, y) = cell;
            screen_.inherited.reset(text_screen::index(x, y));
        }
}

// The BIOS side of the keyboard: Ctrl-Break empties the buffer, sets the flag and leaves its own entry.
void text_console::collect_keys()
{
    for (key_entry entry : host_.take_keys()) {
        if (entry == ctrl_break_entry) {
            break_flag_ = true;
            keys_.clear();
        }
        if (keys_.size() < keyboard_buffer_size)
            keys_.push_back(entry);
        else
            host_.bell();
    }
}

void text_console::show()
{
    host_.show(screen_);
    idle_polls_ = 0;
}

void text_console::end_of_output()
{
    show();
    collect_keys();
    act_on_break();
}

void text_console::act_on_break()
{
    if (!break_flag_)
        return;
    break_text();
    host_.end_program(255);
}

void text_console::break_text()
{
    break_flag_ = false;
    keys_.clear();
    pending_scan_ = 0;
    put_byte('^');
    put_byte('C');
    show();
    put_byte('\r');
    put_byte('\n');
    show();
}
