// The POSIX host's child run: the terminal and the signals are the child's until it ends.
#include "platform/dos/posix_dos_host.h"

#include "platform/runtime/child_signal_scope.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

int posix_dos_host::run_child(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    runtime::child_signal_scope scope;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &scope.child_defaults());
    posix_spawnattr_setsigmask(&attr, &scope.child_mask());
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
