/*
 * Starts helper programs through posix_spawnp and reaps them by polling waitpid until a deadline.
 * Both ways in, the child_process object and command_output, go through spawn, which merges the
 * environment and wires standard input and output. In the object, pid_ goes back to -1 once the
 * child is reaped, and whatever signals or waits looks at it first: a reaped id may already belong
 * to another process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bbs::testing {
namespace {

// With PATH=/bin and HOME=/root here and the changes "HOME=" and "LANG=C", the child gets
// PATH=/bin and LANG=C: entries named by a change are dropped first, then the changes that set
// something are appended. A change must not be an empty string, since back() needs a character.
std::vector<std::string> merged_environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& change : changes)
            replaced |= name_of(change) == name_of(entry);
        if (!replaced)
            result.push_back(entry);
    }
    for (const auto& change : changes) {
        if (change.back() != '=')
            result.push_back(change);
    }
    return result;
}

// The result points into the strings, so they must outlive it and stay unchanged. The null at the
// end is how the spawn call finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment, int stdin_fd, int stdout_fd)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> env = merged_environment(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so a descriptor opened with O_CLOEXEC
    // still reaches the child under its standard number.
    if (stdin_fd != -1)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    if (stdout_fd != -1)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    pid_t pid = -1;
    // Both pointer vectors are temporaries that live until the call returns. posix_spawnp hands
    // back the error number itself, so errno is not looked at.
    const int error
        = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers(args).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    return pid;
}

} // namespace

child_process::child_process(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment, int stdin_fd)
    : pid_(spawn(argv, environment, stdin_fd, -1))
{
}

child_process::~child_process()
{
    stop();
}

std::optional<int> child_process::wait_for(std::chrono::milliseconds timeout)
{
    // Already reaped: the kept status answers again. It is empty when stop had to use SIGKILL.
    if (pid_ == -1)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. Asking before looking at the clock means that even
        // a timeout of zero checks once.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool child_process::wait_stopped(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ != -1) {
        int status = 0;
        // Without WUNTRACED a stopped child would look like a running one. A stop does not reap
        // it, so pid_ stays valid for resume and stop.
        const pid_t changed = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (changed == pid_ && WIFSTOPPED(status))
            return true;
        if (changed == pid_) {
            pid_ = -1; // it ended instead
            status_ = status;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void child_process::resume()
{
    if (pid_ != -1)
        kill(pid_, SIGCONT);
}

void child_process::stop()
{
    if (pid_ == -1)
        return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT); // a stopped process acts on the signal only once it goes on
    // wait_for reaps a child that ends in time. Otherwise SIGKILL, which cannot be caught or
    // ignored, lets the blocking wait return.
    if (!wait_for(std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string command_output(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    std::chrono::milliseconds limit, int* exit_code)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = spawn(argv, environment, -1, fds[1]);
    // The pipe reports its end only when no write end is open, so this process must give up its
    // own.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Held at zero or above, because a negative timeout would make poll wait without limit.
    const auto left = [&] {
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
    };
    std::string output;
    char buffer[4096];
    pollfd ready{fds[0], POLLIN, 0};
    // n starts at 1 just to enter the loop. It ends at end of file, on a read error or when the
    // time is used up.
    for (ssize_t n = 1; n > 0 && poll(&ready, 1, left()) == 1;) {
        n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // A child can close its output and run on, so its end is awaited separately, under the same
    // deadline.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (left() == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error(argv[0] + " did not end within "
                + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (exit_code != nullptr)
        *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

} // namespace bbs::testing
