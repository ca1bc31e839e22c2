#include "platform/runtime/runtime.h"

#include "platform/runtime/signal_sets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace runtime {
namespace {

signal_policy policy = signal_policy::interactive;
bool started = false;

// Dispositions found at start, given back at the end and before a re-raise.
std::array<struct sigaction, NSIG> found_actions;
std::array<bool, NSIG> taken{};

volatile sig_atomic_t break_pending = 0;
volatile sig_atomic_t break_seen = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
std::array<int, 2> wake_pipe = {-1, -1};

// The claimed terminal. Plain data, so the handlers can use it.
int tty_fd = -1;
termios found_modes{};
termios our_modes{};
std::array<char, 64> leave_bytes{};
size_t leave_length = 0;
volatile sig_atomic_t claimed = 0;
volatile sig_atomic_t applied = 0;
// A child has the terminal: its modes are its own until it ends, whatever signal comes meanwhile.
volatile sig_atomic_t lent = 0;

std::function<bool()> end_hook;
std::function<void()> before_child_hook, after_child_hook;

// Room for the fatal handler when the stack itself has overflowed.
alignas(16) std::array<char, 64 * 1024> alternate_stack;

class posix_process_host final : public process_host {
public:
    void write_output(std::string_view text) override
    {
        std::fflush(stdout);
        write_out(STDOUT_FILENO, text); // nowhere to write: the exit code still tells
    }
    [[noreturn]] void exit_program(uint8_t code) override { std::exit(code); }
};

posix_process_host posix_process;
process_host* chosen_process_host = nullptr;

void wake()
{
    const int saved_errno = errno;
    const char byte = 0;
    if (wake_pipe[1] >= 0) [[maybe_unused]]
        ssize_t n = ::write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

bool foreground(int fd)
{
    const pid_t group = ::tcgetpgrp(fd);
    return group >= 0 && group == ::getpgrp();
}

// Async-signal-safe: the found modes back, after the bytes that undo what we changed on the screen.
void give_back_terminal()
{
    if (!claimed || !applied)
        return;
    const int saved_errno = errno;
    applied = 0;
    std::string_view leave(leave_bytes.data(), leave_length);
    write_out(tty_fd, leave);
    ::tcsetattr(tty_fd, TCSANOW, &found_modes); // TCSANOW keeps typed input for whoever reads next
    errno = saved_errno;
}

// Async-signal-safe; outside a handler only with signals held, so that no handler finds the modes
// changed and the flag not yet (or the other way round). From the background a mode change would stop
// the program, so it waits for the foreground (SIGCONT comes then, or the next look finds it there).
void apply_our_modes()
{
    if (!claimed || lent || !foreground(tty_fd))
        return;
    const int saved_errno = errno;
    if (::tcsetattr(tty_fd, TCSANOW, &our_modes) == 0)
        applied = 1;
    errno = saved_errno;
}

void hold_all(sigset_t& before)
{
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
}

void apply_held()
{
    sigset_t before;
    hold_all(before);
    apply_our_modes();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void install(int sig, void (*handler)(int), int flags)
{
    struct sigaction action { };
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void install(int sig, void (*handler)(int, siginfo_t*, void*), int flags)
{
    struct sigaction action { };
    action.sa_sigaction = handler;
    action.sa_flags = flags | SA_SIGINFO;
    sigfillset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

void give_back_action(int sig)
{
    if (taken[static_cast<size_t>(sig)])
        ::sigaction(sig, &found_actions[static_cast<size_t>(sig)], nullptr);
}

void unblock(int sig)
{
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

void on_break(int)
{
    break_pending = 1;
    break_seen = 1;
    wake();
}

void on_resize(int)
{
    resized = 1;
    wake();
}

// A keyboard signal the terminal raised while our modes make its key a plain byte: a late one for a
// key typed while a child had the terminal (the line discipline may send it after the modes changed).
bool late_keyboard_signal(int sig, const siginfo_t* info)
{
    if (!info || info->si_code != SI_KERNEL || !applied)
        return false;
    const int key = sig == SIGQUIT ? VQUIT : sig == SIGINT ? VINTR : -1;
    return key >= 0 && (!(our_modes.c_lflag & ISIG) || our_modes.c_cc[key] == _POSIX_VDISABLE);
}

// The handler found at start runs (or the default action ends the program) once the terminal is back.
void on_ending_signal(int sig, siginfo_t* info, void*)
{
    if (late_keyboard_signal(sig, info))
        return;
    give_back_terminal();
    give_back_action(sig);
    unblock(sig);
    ::raise(sig);
    // A handler found at start returned: the program goes on.
    install(sig, on_ending_signal, SA_RESTART);
    apply_our_modes();
}

void on_fatal_signal(int sig)
{
    give_back_terminal();
    give_back_action(sig);
    unblock(sig);
    // A fault comes back when the handler returns and meets the action given back; a raised one ends here.
    ::raise(sig);
}

void on_stop(int sig)
{
    give_back_terminal();
    struct sigaction stop_now { };
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    ::sigaction(sig, &stop_now, nullptr);
    unblock(sig);
    ::raise(sig); // stopped here until SIGCONT
    install(sig, on_stop, SA_RESTART);
    apply_our_modes();
    resumed = 1;
    wake();
}

void on_continue(int)
{
    if (!applied)
        apply_our_modes();
    resumed = 1;
    wake();
}

template <typename handler_type> void take(int sig, handler_type handler, int flags)
{
    struct sigaction before { };
    if (::sigaction(sig, nullptr, &before) != 0)
        return;
    // Ignored by whoever started the program (INT and QUIT behind "&" in a script): left so.
    if (before.sa_handler == SIG_IGN && !(before.sa_flags & SA_SIGINFO))
        return;
    found_actions[static_cast<size_t>(sig)] = before;
    taken[static_cast<size_t>(sig)] = true;
    install(sig, handler, flags);
}

void open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

void at_exit()
{
    sigset_t before;
    hold_all(before);
    give_back_terminal();
}

} // namespace

void start(signal_policy chosen)
{
    policy = chosen;
    open_standard_descriptors();
    if (!started) {
        if (::pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            wake_pipe = {-1, -1};
        std::atexit(at_exit); // also an exit from inside a library, such as Xlib's on a lost display
        stack_t stack{};
        stack.ss_sp = alternate_stack.data();
        stack.ss_size = alternate_stack.size();
        ::sigaltstack(&stack, nullptr);
    }
    started = true;
    break_pending = 0;
    break_seen = 0;
    resized = 0;
    resumed = 0;

    for (int sig : fatal_signals())
        take(sig, on_fatal_signal, SA_ONSTACK | SA_NODEFER | SA_RESETHAND);
    switch (policy) {
    case signal_policy::interactive:
    case signal_policy::break_ends:
        if (policy == signal_policy::interactive)
            take(SIGINT, on_break, SA_RESTART);
        else
            take(SIGINT, on_ending_signal, SA_RESTART);
        for (int sig : ending_signals())
            take(sig, on_ending_signal, SA_RESTART);
        for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
            take(sig, on_stop, SA_RESTART);
        take(SIGCONT, on_continue, SA_RESTART);
        take(SIGWINCH, on_resize, SA_RESTART);
        break;
    case signal_policy::hold_to_end:
        take(SIGINT, on_break, SA_RESTART);
        // A write that raised SIGPIPE or SIGXFSZ fails with its own error as well.
        for (int sig : ending_signals())
            take(sig, on_break, SA_RESTART);
        break;
    }
}

write_result write_out(int fd, std::string_view& rest)
{
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n > 0)
            rest.remove_prefix(static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? write_result::would_block
                                                                      : write_result::failed;
    }
    return write_result::done;
}

bool break_requested()
{
    return break_seen != 0;
}

void broken_pipes_fail_writes()
{
    // Caught by a handler that does nothing rather than ignored: a child starts with the default.
    if (taken[SIGPIPE])
        install(
            SIGPIPE, [](int) {}, SA_RESTART);
}

bool take_break_request()
{
    const bool requested = break_pending != 0;
    break_pending = 0;
    return requested;
}

int wake_fd()
{
    return wake_pipe[0];
}

void drain_wake_fd()
{
    std::array<char, 64> bytes;
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
    }
}

int poll_timeout(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

bool take_resize()
{
    const bool was = resized != 0;
    resized = 0;
    return was;
}

bool take_resume()
{
    const bool was = resumed != 0;
    resumed = 0;
    return was;
}

void claim_terminal(int fd, const termios& ours, std::string_view leave)
{
    sigset_t before;
    hold_all(before);
    if (::tcgetattr(fd, &found_modes) == 0) {
        tty_fd = fd;
        our_modes = ours;
        leave_length = std::min(leave.size(), leave_bytes.size());
        if (leave_length != 0)
            std::memcpy(leave_bytes.data(), leave.data(), leave_length);
        claimed = 1;
        applied = 0;
    }
    apply_our_modes();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void set_leave_bytes(std::string_view leave)
{
    sigset_t before;
    hold_all(before);
    leave_length = std::min(leave.size(), leave_bytes.size());
    if (leave_length != 0)
        std::memcpy(leave_bytes.data(), leave.data(), leave_length);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void set_terminal_modes(const termios& ours)
{
    sigset_t before;
    hold_all(before);
    our_modes = ours;
    if (applied)
        apply_our_modes();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void release_terminal()
{
    sigset_t before;
    hold_all(before);
    give_back_terminal();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void reclaim_terminal()
{
    apply_held();
}

bool take_foreground()
{
    sigset_t before;
    hold_all(before);
    const bool newly = claimed && !lent && !applied && foreground(tty_fd);
    if (newly)
        apply_our_modes();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return newly && applied;
}

void wait_for_foreground()
{
    while (claimed && ::tcgetpgrp(tty_fd) >= 0 && !foreground(tty_fd)) {
        resumed = 0;
        ::kill(0, SIGTTOU);
        // Not stopped (SIGTTOU ignored, or a group no shell would continue): the program goes on.
        if (!resumed)
            return;
    }
}

bool in_foreground(int fd)
{
    return foreground(fd);
}

termios raw_modes(termios modes)
{
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

termios key_test_modes(termios modes)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

termios break_only_modes(termios found)
{
    found.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    found.c_lflag |= ISIG;
    found.c_cc[VQUIT] = _POSIX_VDISABLE;
    found.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    found.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    return found;
}

void set_end_hook(std::function<bool()> hook)
{
    end_hook = std::move(hook);
}

void set_child_hooks(std::function<void()> before, std::function<void()> after)
{
    before_child_hook = std::move(before);
    after_child_hook = std::move(after);
}

namespace detail {

void before_child()
{
    if (before_child_hook)
        before_child_hook();
}

void lend_terminal()
{
    give_back_terminal();
    lent = 1;
}

void take_back_from_child()
{
    lent = 0;
    apply_our_modes();
}

void after_child()
{
    if (after_child_hook)
        after_child_hook();
}

} // namespace detail

void end_by_signal(int sig)
{
    sigset_t before;
    hold_all(before);
    give_back_terminal();
    give_back_action(sig);
    if (!taken[static_cast<size_t>(sig)]) {
        struct sigaction default_action { };
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        ::sigaction(sig, &default_action, nullptr);
    }
    ::raise(sig);
    unblock(sig);
    // Still here: the signal was ignored where the program was started.
    ::_exit(128 + sig);
}

void end_program(uint8_t exit_code, std::string_view message)
{
    // Nothing may stop the program between handing the terminal back and its exit.
    sigset_t before;
    hold_all(before);
    try {
        const bool broken = end_hook && end_hook();
        give_back_terminal();
        for (int sig = 1; sig < NSIG; ++sig)
            give_back_action(sig);
        std::fill(taken.begin(), taken.end(), false);
        process_host& host = current_process_host();
        // A break pending at the end wins over the error and is not reported.
        if (broken)
            host.exit_program(break_exit_code);
        if (!message.empty())
            host.write_output(message);
        host.exit_program(exit_code);
    } catch (...) {
        // A test's host ends by throwing; the test goes on with its signals.
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    // A virtual call does not carry its noreturn promise to the compiler.
    std::abort();
}

process_host& current_process_host()
{
    return chosen_process_host ? *chosen_process_host : posix_process;
}

scoped_process_host::scoped_process_host(process_host& host)
    : before_(chosen_process_host)
{
    chosen_process_host = &host;
}

scoped_process_host::~scoped_process_host()
{
    chosen_process_host = before_;
}

} // namespace runtime
