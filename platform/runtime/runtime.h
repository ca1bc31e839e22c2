// The owner of a program's life on the host: its start, its end and every signal handler.
// The console and the DOS layer build on it; nothing else installs a handler or ends the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <termios.h>

namespace runtime {

enum class signal_policy {
    // A program on the terminal: SIGINT is a break request; a signal that ends the program gives the
    // terminal back first; Ctrl-Z and SIGCONT stop and continue it with the terminal handed back and
    // taken again.
    interactive,
    // As interactive, but SIGINT ends the program at once as the system's own break handling does.
    break_ends,
    // A program whose every step must run to its end: each signal that would end it is only recorded
    // as a break request; a write that raised SIGPIPE or SIGXFSZ fails with an error number instead.
    hold_to_end,
};

// Program start: descriptors 0-2 are open (on /dev/null when they were closed) and the handlers are
// installed, keeping the ones found so they can be given back. A signal ignored at start stays ignored.
void start(signal_policy policy);

// True once a break request came, until the program ends.
bool break_requested();
// A break request since the last call: the console turns it into the Ctrl-Break key.
bool take_break_request();

// Readable after a handled signal, so a wait can include it; drain before looking at the flags.
int wake_fd();
void drain_wake_fd();
// What is left until `deadline`, as poll's timeout: whole milliseconds rounded up, so a wait never
// ends just before it and then spins on a zero timeout; 0 once it has passed.
int poll_timeout(std::chrono::steady_clock::time_point deadline);
bool take_resize();
// The program was stopped and continued: what the terminal shows is no longer known.
bool take_resume();

// The terminal a program works on. The modes found when it was claimed come back on every way out,
// on a stop and while a child runs; ours are applied while the program is in the foreground.
// `leave` is written before the found modes return (default colours, cursor shown).
void claim_terminal(int fd, const termios& ours, std::string_view leave);
// What undoes our changes on the claimed terminal's screen from now on, in place of `leave`.
void set_leave_bytes(std::string_view leave);
// New modes of ours, in force at once when in the foreground.
void set_terminal_modes(const termios& ours);
// Hands the terminal back now; reclaim_terminal applies our modes again.
void release_terminal();
void reclaim_terminal();
// Our modes applied when the program has newly come to the foreground without a SIGCONT (the
// terminal's group was changed under it); true when they were, as what the terminal shows is unknown.
bool take_foreground();
// Started in the background, the program stops itself as the terminal would at its first change,
// until it is brought to the foreground, so nothing of it shows before.
void wait_for_foreground();
bool in_foreground(int fd);

// Modes for a full-screen program: every key as typed, nothing echoed, no signals from keys.
termios raw_modes(termios found);
// Modes for a key test: keys are not echoed and need no Enter; the keyboard's signals stay.
termios key_test_modes(termios found);
// For while a program reads no keys: the terminal's line editing as found, so what is typed
// meanwhile reaches whoever reads next as it expects it (Enter, erase), nothing echoed over the
// screen, and Ctrl-C alone of the keyboard's signals.
termios break_only_modes(termios found);

// How far one call of write_out got: all written, a descriptor that would block, or one that failed
// (the terminal gone: SIGHUP ends the program).
enum class write_result { done, would_block, failed };
// Writes `rest` to fd, taking what was written off its front, until it is all out or the descriptor
// would block or fails; an interrupted write is taken up again. Async-signal-safe.
write_result write_out(int fd, std::string_view& rest);

// From now on a write to a pipe or socket nobody reads fails with EPIPE and ends nothing: for a
// display's connection, whose loss its owner handles as a close.
void broken_pipes_fail_writes();

// The exit code of a program ended by a break.
inline constexpr uint8_t break_exit_code = 255;

// Runs first at the program's end, with signals held; true when a pending break makes the exit
// code break_exit_code. Set by the console.
void set_end_hook(std::function<bool()> hook);
// Around a child program: the terminal's user hands it over and takes it back (repainting).
void set_child_hooks(std::function<void()> before, std::function<void()> after);

// Ends the program as the signal would, the terminal handed back first.
[[noreturn]] void end_by_signal(int sig);

// Ends the program: signals held from here on, the end hook, the terminal handed back, the handlers
// found at start given back, then `message` on standard output and the exit code (255 instead, with
// no message, after a pending break).
[[noreturn]] void end_program(uint8_t exit_code, std::string_view message = {});

// Where the program's end and its message go; tests put in one that throws.
class process_host {
public:
    virtual ~process_host() = default;
    virtual void write_output(std::string_view text) = 0;
    [[noreturn]] virtual void exit_program(uint8_t code) = 0;
};
process_host& current_process_host();
// Routes later ends to host until the returned scope ends.
class scoped_process_host {
public:
    explicit scoped_process_host(process_host& host);
    ~scoped_process_host();
    scoped_process_host(const scoped_process_host&) = delete;
    scoped_process_host& operator=(const scoped_process_host&) = delete;

private:
    process_host* before_;
};

} // namespace runtime
