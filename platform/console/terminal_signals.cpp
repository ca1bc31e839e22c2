/*
 * Turns signals into flags plus a byte in a pipe, so that a wait on wake_fd ends and ordinary code
 * then takes the flag. install comes first: it stores the terminal and its modes before any
 * handler can need them.
 */
#include "platform/console/terminal_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace terminal_signals {

namespace {

volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t resized = 0;
int tty = -1;
termios saved_modes;
std::array<int, 2> wake_pipe = {-1, -1};

// The interrupted code may be about to read errno, so write must not change it. A full pipe loses
// nothing: it is readable already.
void wake()
{
    int saved_errno = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void on_interrupt(int)
{
    break_requested = 1;
    wake();
}

void on_resize(int)
{
    resized = 1;
    wake();
}

void on_fatal(int sig)
{
    static const char reset_colors[] = "\x1b[0m";
    [[maybe_unused]] ssize_t n = write(tty, reset_colors, sizeof reset_colors - 1);
    tcsetattr(tty, TCSANOW, &saved_modes);
    // The default action is back before the raise, so the program ends by the same signal and its
    // parent sees that.
    signal(sig, SIG_DFL);
    raise(sig);
}

void handle(int sig, void (*handler)(int), int flags)
{
    struct sigaction action { };
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

} // namespace

void install(int tty_fd, const termios& modes_at_start)
{
    tty = tty_fd;
    saved_modes = modes_at_start;
    // Non-blocking at both ends: a full pipe cannot hang a handler, and draining stops once the
    // pipe is empty.
    if (pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe = {-1, -1};
    handle(SIGINT, on_interrupt, SA_RESTART);
    handle(SIGWINCH, on_resize, SA_RESTART);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        handle(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
}

int wake_fd()
{
    return wake_pipe[0];
}

void drain_wake_fd()
{
    std::array<char, 64> bytes;
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
    }
}

bool take_break_request()
{
    bool requested = break_requested;
    break_requested = 0;
    return requested;
}

bool take_resize()
{
    bool was_resized = resized;
    resized = 0;
    return was_resized;
}

} // namespace terminal_signals
