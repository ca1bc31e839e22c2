#pragma once
// A command line run through the shell to its end, its standard output and error read together.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

struct command_result {
    int exit_code = -1;
    std::string output; // standard output and error
};

inline command_result run(const std::string& command)
{
    command_result result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A path as one word of a command line (paths with a quote in them are not expected).
inline std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}
