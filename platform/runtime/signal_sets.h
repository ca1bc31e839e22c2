// The signals the runtime takes over, by what their default action would do to the program.
#pragma once

#include <csignal>
#include <vector>

namespace runtime {

// Faults and aborts: handled on the alternate stack, then ended as the signal would.
inline std::vector<int> fatal_signals()
{
    return {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
}

// Every other signal whose default action ends the program, SIGINT (the break) aside.
inline std::vector<int> ending_signals()
{
    std::vector<int> set{SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
        SIGXFSZ, SIGPOLL, SIGPWR, SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        set.push_back(sig);
    return set;
}

namespace detail {
// The terminal's hand-over around a child, for child_signal_scope. before_child and after_child
// are the console's own steps (what it drew shown; a repaint), with signals as the program has them;
// lend_terminal and take_back_from_child run with signals held, so the modes and what the handlers
// know of them change together.
void before_child();
void lend_terminal();
void take_back_from_child();
void after_child();
} // namespace detail

} // namespace runtime
