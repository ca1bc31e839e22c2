#include "platform/runtime/child_signal_scope.h"

#include "platform/runtime/signal_sets.h"

#include <sys/wait.h>

namespace runtime {
namespace {

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t signal_for_child = 0;
volatile sig_atomic_t break_during_child = 0;

// The break is the child's to act on, and it counts for this program once the child has ended.
void note_break(int)
{
    break_during_child = 1;
}

void pass_to_child(int sig)
{
    signal_for_child = sig;
    if (child_pid > 0)
        ::kill(child_pid, sig);
}

struct sigaction action_of(void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

bool from_keyboard(int sig)
{
    return sig == SIGINT || sig == SIGQUIT;
}

} // namespace

// Every signal is held from the first step to the last, so none meets the keyboard's signals
// enabled in the terminal while this program's own handlers are still (or again) in place.
child_signal_scope::child_signal_scope()
{
    detail::before_child();
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &mask_before_);

    const struct sigaction ignore = action_of(SIG_IGN), forward = action_of(pass_to_child), stop = action_of(SIG_DFL),
                           noted = action_of(note_break);
    sigemptyset(&defaults_);
    for (size_t i = 0; i < signals_.size(); ++i) {
        const int sig = signals_[i];
        ::sigaction(sig, nullptr, &before_[i]);
        // Ignored when the program started: ignored for the child too.
        if (before_[i].sa_handler == SIG_IGN)
            continue;
        sigaddset(&defaults_, sig);
        const bool job = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
        ::sigaction(sig, sig == SIGINT ? &noted : sig == SIGQUIT ? &ignore : job ? &stop : &forward, nullptr);
    }
    signal_for_child = 0;
    break_during_child = 0;
    detail::lend_terminal();

    // Termination requests stay held until the child's pid is known, so none is lost in between.
    sigset_t held = mask_before_;
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
}

void child_signal_scope::child_started(pid_t pid)
{
    child_pid = pid;
    ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

void child_signal_scope::child_ended(int status)
{
    child_broken_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

child_signal_scope::~child_signal_scope()
{
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
    child_pid = 0;
    detail::take_back_from_child();
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGINT))
        break_during_child = 1;
    for (size_t i = 0; i < signals_.size(); ++i) {
        // What the keyboard raised before our modes were back was the child's: ignoring drops it
        // (a break is noted above).
        if (from_keyboard(signals_[i]) && before_[i].sa_handler != SIG_IGN) {
            const struct sigaction ignore = action_of(SIG_IGN);
            ::sigaction(signals_[i], &ignore, nullptr);
        }
        ::sigaction(signals_[i], &before_[i], nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
    detail::after_child();
    if (signal_for_child != 0)
        ::raise(signal_for_child);
    // A break while the child ran counts as one for this program too, however the child took it.
    if (child_broken_ || break_during_child)
        ::raise(SIGINT);
}

} // namespace runtime
