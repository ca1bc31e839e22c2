// The POSIX host's signal handling: the break taken over at program start, and the child run.
#include "platform/dos/posix_dos_host.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace {

constexpr std::array break_signals{SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, break_signals.size()> handling_before_start;
bool break_taken_over = false;
volatile sig_atomic_t break_seen = 0;

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t signal_for_child = 0;

void record_break(int)
{
    break_seen = 1;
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

// Keyboard signals are ignored and termination requests passed on, as system(3) would; the
// program's own handlers come back afterwards.
class child_signal_scope {
public:
    child_signal_scope()
    {
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGTERM);
        sigaddset(&termination, SIGHUP);
        // Held until the child's pid is known, so none is lost in between.
        sigprocmask(SIG_BLOCK, &termination, &mask_before_);
        const struct sigaction ignore = action_of(SIG_IGN), forward = action_of(pass_to_child);
        for (size_t i = 0; i < signals_.size(); ++i)
            sigaction(signals_[i], i < 2 ? &ignore : &forward, &before_[i]);
        signal_for_child = 0;
    }
    child_signal_scope(const child_signal_scope&) = delete;
    child_signal_scope& operator=(const child_signal_scope&) = delete;

    const sigset_t& mask_before() const { return mask_before_; }
    void child_started(pid_t pid)
    {
        child_pid = pid;
        sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
    }

    // A keyboard break that ended the child counts as one for this program too.
    ~child_signal_scope()
    {
        sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
        child_pid = 0;
        for (size_t i = 0; i < signals_.size(); ++i)
            sigaction(signals_[i], &before_[i], nullptr);
        if (signal_for_child != 0)
            ::raise(signal_for_child);
        if (child_broken_)
            ::raise(SIGINT);
    }
    void child_ended(int status) { child_broken_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT; }

private:
    static constexpr std::array<int, 4> signals_{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 4> before_{};
    sigset_t mask_before_{};
    bool child_broken_ = false;
};

} // namespace

void posix_dos_host::take_over_break()
{
    break_seen = 0;
    const struct sigaction record = action_of(record_break);
    for (size_t i = 0; i < break_signals.size(); ++i)
        sigaction(break_signals[i], &record, &handling_before_start[i]);
    break_taken_over = true;
}

void posix_dos_host::give_back_break()
{
    if (!break_taken_over)
        return;
    for (size_t i = 0; i < break_signals.size(); ++i)
        sigaction(break_signals[i], &handling_before_start[i], nullptr);
    break_taken_over = false;
}

bool posix_dos_host::break_requested()
{
    return break_seen != 0;
}

int posix_dos_host::run_child(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    child_signal_scope scope;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &scope.mask_before());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // The emulator is looked up along PATH; a program's own command always holds a "/".
    const int failed = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (failed != 0)
        return failed;

    scope.child_started(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    scope.child_ended(status);
    return 0;
}
