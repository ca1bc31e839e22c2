// The signals while a child program runs in the foreground with the terminal, as system(3) has them:
// the keyboard's signals are the child's, termination requests are passed on to it and come back to
// this program once it has ended; a stop from the keyboard stops both.
#pragma once

#include <csignal>
#include <sys/types.h>

#include <array>

namespace runtime {

class child_signal_scope {
public:
    // Hands the terminal over; termination requests are held until the child's pid is known.
    child_signal_scope();
    // The program's own handling back, then the terminal; a passed-on request or a keyboard break
    // that ended the child is raised here.
    ~child_signal_scope();
    child_signal_scope(const child_signal_scope&) = delete;
    child_signal_scope& operator=(const child_signal_scope&) = delete;

    // For the child's start: the mask to give it and the signals to set back to their defaults.
    const sigset_t& child_mask() const { return mask_before_; }
    const sigset_t& child_defaults() const { return defaults_; }

    void child_started(pid_t pid);
    void child_ended(int status);

private:
    static constexpr std::array<int, 7> signals_{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU};
    std::array<struct sigaction, signals_.size()> before_{};
    sigset_t mask_before_{};
    sigset_t defaults_{};
    bool child_broken_ = false;
};

} // namespace runtime
