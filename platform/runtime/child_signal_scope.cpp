#include "platform/runtime/child_signal_scope.h"

#include "platform/runtime/signal_sets.h"

#include <sys/wait.h>

namespace runtime {
namespace {

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t signal_for_child = 0;

void pass_to_child(int sig)
{
    signal_for_child = sig;
    if (child_pid > 0)
        ::kill(child_pid, sig);
}

struct sigaction action_of(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

} // namespace

child_signal_scope::child_signal_scope()
{
    detail::before_child();
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGHUP);
    // Held until the child's pid is known, so none is lost in between.
    ::sigprocmask(SIG_BLOCK, &termination, &mask_before_);

    const struct sigaction ignore = action_of(SIG_IGN), forward = action_of(pass_to_child),
                                stop = action_of(SIG_DFL);
    sigemptyset(&defaults_);
    for (size_t i = 0; i < signals_.size(); ++i) {
        const int sig = signals_[i];
        ::sigaction(sig, nullptr, &before_[i]);
        // Ignored when the program started: ignored for the child too.
        if (before_[i].sa_handler == SIG_IGN)
            continue;
        sigaddset(&defaults_, sig);
        const bool keyboard = sig == SIGINT || sig == SIGQUIT;
        const bool job = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
        ::sigaction(sig, keyboard ? &ignore : job ? &stop : &forward, nullptr);
    }
    signal_for_child = 0;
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
    ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
    child_pid = 0;
    for (size_t i = 0; i < signals_.size(); ++i)
        ::sigaction(signals_[i], &before_[i], nullptr);
    detail::after_child();
    if (signal_for_child != 0)
        ::raise(signal_for_child);
    // A keyboard break that ended the child counts as one for this program too.
    if (child_broken_)
        ::raise(SIGINT);
}

} // namespace runtime
