#pragma once

#include "tests/support/vterm_screen.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct pty_options {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    int rows = 25;
    int columns = 80;
    std::filesystem::path working_dir; // empty: the test's own
    std::vector<std::string> environment; // "NAME=value", all the program gets
    std::string charset; // the terminal's character set (an iconv name); empty for UTF-8
};

struct process_end {
    std::optional<int> exit_code; // set when it exited
    std::optional<int> signal; // set when a signal ended it
};

// A program running on its own pseudo terminal (its controlling terminal), read through a terminal emulator.
class pty_session {
public:
    explicit pty_session(const pty_options& options);
    ~pty_session(); // kills the program by its pid if it still runs
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    pid_t pid() const { return pid_; }
    // Writes all the bytes, reading the program's output meanwhile so neither side blocks the other.
    void send(std::string_view bytes);
    // As much of the bytes as the terminal takes now, without waiting: how many that was.
    size_t send_some(std::string_view bytes);
    // Bytes typed that the program has not read yet.
    int input_pending() const;
    void resize(int rows, int columns);
    void kill(int signal);

    // Reads the program's output until the condition holds; false when the timeout came first.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    // The program's end, with all it wrote read; nullopt when it still runs after the timeout.
    std::optional<process_end> wait_exit(std::chrono::milliseconds timeout);

    const vterm_screen& screen() const { return screen_; }
    // Every byte the program wrote so far.
    const std::string& output() const { return output_; }
    // The terminal's current modes, as the program's tcgetattr would see them, and those it started with.
    termios terminal_modes() const;
    const termios& modes_at_start() const { return modes_at_start_; }

private:
    bool pump(std::chrono::milliseconds timeout);

    int master_ = -1;
    int slave_ = -1; // kept open so the modes outlive the program
    pid_t pid_ = -1;
    termios modes_at_start_{};
    std::optional<process_end> end_;
    vterm_screen screen_;
    std::string output_;
};

// Waits until the screen's row (0-based) holds the text; false when the timeout came first.
bool wait_for_row_text(pty_session& session, int row, std::u32string_view text, std::chrono::milliseconds timeout);
