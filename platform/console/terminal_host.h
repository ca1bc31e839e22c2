#pragma once

#include "platform/console/console_host.h"
#include "platform/console/key_decoder.h"
#include "platform/console/terminal_painter.h"
#include "platform/console/terminfo_caps.h"

#include <functional>
#include <memory>
#include <string>
#include <termios.h>

// The PC screen and keyboard stood in for by the controlling terminal.
class terminal_host : public console_host {
public:
    enum class keyboard_use { raw_keys, output_only };

    // Opens /dev/tty, or takes over `terminal_fd` when one is given (a program that owns its terminal
    // opened it already); nullptr when the program has no controlling terminal.
    // With raw_keys the terminal goes into raw mode; the runtime restores it on every way out.
    static std::unique_ptr<terminal_host> open(
        keyboard_use use, std::function<void(uint8_t)> end, int terminal_fd = -1);
    // Why the last open gave nullptr: no terminal, or one that cannot move its cursor.
    static const char* open_failure();
    // The last open found no terminal at all (rather than one that cannot serve).
    static bool no_terminal();
    ~terminal_host() override;

    void mode_set() override;
    void show(const text_screen& screen) override;
    void bell() override;
    std::vector<key_entry> take_keys() override;
    std::optional<clock::time_point> next_due() const override;
    void wait_for_input(std::optional<clock::time_point> deadline) override;
    void sleep_ms(uint16_t n) override;
    void end_program(uint8_t exit_code) override;

    // What was drawn is shown and the look reset, for a child program and at the program's end (the
    // runtime gives the modes back).
    void give_back();
    // After a child program: a full redraw at the next wait, whatever the child left.
    void take_back();
    // What the terminal shows stands for the screen: nothing is sent until the screen changes.
    void adopt(const text_screen& screen);
    // The program reads no more keys: what is typed from now on stays for the shell.
    void stop_reading();

    terminal_host(int fd, keyboard_use use, std::function<void(uint8_t)> end, const terminal_caps& caps);

private:
    // The program waits: what it drew is sent, in one write.
    void present();
    void send();
    // What the runtime sends for us when a signal takes the terminal away.
    std::string leave_bytes() const;
    void update_size();
    static constexpr size_t read_size = 256;
    void read_input(std::vector<key_entry>& keys);
    // The number of bytes read: 0 when none came in time.
    size_t read_keys(std::vector<key_entry>& keys, int timeout_ms, size_t limit);
    void handle_events();

    int fd_;
    keyboard_use use_;
    std::function<void(uint8_t)> end_;
    termios found_modes_{};
    termios raw_modes_{};
    bool reading_ = true;
    terminal_painter painter_;
    key_decoder decoder_;
    std::string bell_bytes_;
    std::string out_;
    std::string before_repaint_; // sent before the next paint
    const text_screen* screen_ = nullptr;
    bool changed_ = false; // shown since the last present
    bool looked_since_show_ = false; // the keyboard was looked at since the last show
    bool repaint_ = false; // the terminal's contents are not known: a child ran
    bool bell_ = false;
};
