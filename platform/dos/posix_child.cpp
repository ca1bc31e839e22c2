// The POSIX host's child run: the child's output and environment are the spawn's arguments, so the
// program's own descriptors and environment stay as they are; the terminal and the signals are the
// child's until it ends.
#include "platform/dos/posix_dos_host.h"

#include "platform/runtime/child_signal_scope.h"

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

extern char** environ;

std::vector<const char*> child_environment(const char* const* base, const std::vector<std::string>& changes)
{
    std::vector<const char*> entries;
    for (const char* const* entry = base; entry && *entry; ++entry)
        entries.push_back(*entry);
    for (const std::string& change : changes) {
        const size_t equals = change.find('=');
        if (equals == 0 || equals == std::string::npos)
            continue;
        const std::string_view name(change.data(), equals + 1);
        const auto same
            = std::ranges::find_if(entries, [name](const char* e) { return std::string_view(e).starts_with(name); });
        if (same != entries.end())
            *same = change.c_str();
        else
            entries.push_back(change.c_str());
    }
    return entries;
}

namespace {

// The child's descriptors: its output file on 1 and 2, and the kept ones by their own numbers,
// which the spawn clears of close-on-exec.
class child_files {
public:
    explicit child_files(const dos_host::child_setup& setup)
    {
        posix_spawn_file_actions_init(&actions_);
        if (setup.output >= 0)
            for (const int number : {STDOUT_FILENO, STDERR_FILENO})
                failed_ = failed_ ? failed_ : posix_spawn_file_actions_adddup2(&actions_, setup.output, number);
        for (const int handle : setup.kept)
            failed_ = failed_ ? failed_ : posix_spawn_file_actions_adddup2(&actions_, handle, handle);
    }
    ~child_files() { posix_spawn_file_actions_destroy(&actions_); }
    child_files(const child_files&) = delete;
    child_files& operator=(const child_files&) = delete;

    int failed() const { return failed_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    int failed_ = 0;
};

} // namespace

int posix_dos_host::run_child(const std::vector<std::string>& argv, const child_setup& setup)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<const char*> environment = child_environment(environ, setup.environment);
    environment.push_back(nullptr);
    const child_files files(setup);
    if (files.failed() != 0)
        return files.failed();

    runtime::child_signal_scope scope;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &scope.child_defaults());
    posix_spawnattr_setsigmask(&attr, &scope.child_mask());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // The emulator is looked up along PATH; a program's own command always holds a "/".
    const int failed = posix_spawnp(
        &pid, args[0], files.actions(), &attr, args.data(), const_cast<char* const*>(environment.data()));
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
