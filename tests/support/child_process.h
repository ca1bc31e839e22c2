#pragma once
// Helper processes for the end-to-end tests: started with their own environment and standard
// input, stopped by process id.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace bbs::testing {

class child_process {
public:
    // Runs `argv` with `environment` added to this process's environment (NAME=value entries;
    // "NAME=" removes NAME). stdin_fd, when not -1, becomes the child's standard input.
    child_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int stdin_fd = -1);
    ~child_process(); // stops it if it still runs
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once it ended within `timeout`.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // True once it was stopped by a signal within `timeout`; resume() lets it go on.
    bool wait_stopped(std::chrono::milliseconds timeout);
    void resume();
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_; // once it ended
};

// Standard output of a command run to its end. One that has not ended within `limit` is killed and
// reported with an exception, so that no helper can hold a test. `exit_code`, when given, receives its exit
// code (-1 when a signal ended it).
std::string command_output(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    std::chrono::milliseconds limit = std::chrono::seconds(30), int* exit_code = nullptr);

} // namespace bbs::testing
