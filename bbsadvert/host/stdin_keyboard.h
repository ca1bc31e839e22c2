#pragma once
// The keyboard test on standard input: a terminal in non-canonical mode without echo, or a
// redirected file or pipe whose waiting byte stands for a key. Nothing is ever read.

namespace bbs {

class stdin_keyboard {
public:
    // Keys without Enter or echo on a terminal, while the program is in the foreground.
    stdin_keyboard();
    // Restores the terminal's modes, leaving typed input for whatever reads it next.
    ~stdin_keyboard();
    stdin_keyboard(const stdin_keyboard&) = delete;
    stdin_keyboard& operator=(const stdin_keyboard&) = delete;

    bool key_waiting() const;
    // Standard input is a terminal, its modes claimed for the key test.
    bool on_terminal() const { return terminal_; }
    // A key typed on the terminal was read, and could not be put back: it counts as waiting.
    void count_read_key() { read_key_ = true; }

    // The system's break: terminal modes restored, the program ended by SIGINT's default action.
    [[noreturn]] static void act_on_break();

private:
    bool terminal_ = false;
    bool read_key_ = false;
    mutable bool in_front_ = false; // in the foreground at the last look
};

} // namespace bbs
