#pragma once
// A shell command run to its end for a test, with its standard output and error read back together.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

struct command_result {
    int exit_code = -1; // -1 when it could not be started or did not exit
    std::string output;
};

// `timeout` stops a command still running after `limit_seconds` by its process id.
inline command_result run_shell(const std::string& command, int limit_seconds = 240)
{
    std::string escaped;
    for (const char c : command)
        escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command_result result;
    std::FILE* pipe = popen(
        ("timeout -k 5 " + std::to_string(limit_seconds) + " sh -c '" + escaped + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A path as one word of a shell command (paths of the tests hold no single quote).
inline std::string shell_quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}
