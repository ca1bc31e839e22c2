// The POSIX host's settings for the children it runs: their output file and extra environment. A
// child inherits the program's descriptors 1 and 2 and its environment, so these are set on the
// program itself while they hold; nothing of it writes meanwhile.
#include "platform/dos/posix_dos_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The program's own descriptor 1 or 2 while the children's output goes elsewhere: a copy, or -1
// when it was closed.
struct saved_stream {
    int number;
    int copy = -1;
};
std::optional<std::pair<saved_stream, saved_stream>> streams_before;

struct variable_before {
    std::string name;
    std::optional<std::string> value;
};
std::vector<variable_before> environment_before;

// False when the descriptor is open but no copy could be made.
bool save(int number, saved_stream& stream)
{
    stream = {number, ::fcntl(number, F_DUPFD_CLOEXEC, 3)};
    return stream.copy >= 0 || errno == EBADF;
}

void forget(const saved_stream& stream)
{
    if (stream.copy >= 0)
        ::close(stream.copy);
}

void restore(const saved_stream& stream)
{
    if (stream.copy < 0) {
        ::close(stream.number);
        return;
    }
    ::dup2(stream.copy, stream.number);
    ::close(stream.copy);
}

void restore_streams()
{
    if (!streams_before)
        return;
    restore(streams_before->first);
    restore(streams_before->second);
    streams_before.reset();
}

} // namespace

int posix_dos_host::redirect_child_output(const std::string& file)
{
    // What the program wrote through stdio goes out before the streams change.
    std::fflush(stdout);
    std::fflush(stderr);
    restore_streams();
    if (file.empty())
        return 0;
    saved_stream output{}, error{};
    if (!save(STDOUT_FILENO, output) || !save(STDERR_FILENO, error)) {
        const int e = errno;
        forget(output);
        return e;
    }
    // Not close-on-exec: when 1 or 2 was closed, the file may open as one of them.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int e = errno;
        forget(output);
        forget(error);
        return e;
    }
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    // A closed descriptor 0 the file took stays closed.
    if (fd != STDOUT_FILENO && fd != STDERR_FILENO)
        ::close(fd);
    streams_before.emplace(output, error);
    return 0;
}

void posix_dos_host::set_child_environment(const std::vector<std::string>& entries)
{
    for (auto it = environment_before.rbegin(); it != environment_before.rend(); ++it)
        it->value ? ::setenv(it->name.c_str(), it->value->c_str(), 1) : ::unsetenv(it->name.c_str());
    environment_before.clear();
    for (const std::string& entry : entries) {
        const size_t equals = entry.find('=');
        if (equals == 0 || equals == std::string::npos)
            continue;
        variable_before before{entry.substr(0, equals), std::nullopt};
        if (const char* value = std::getenv(before.name.c_str()))
            before.value = value;
        environment_before.push_back(std::move(before));
        ::setenv(environment_before.back().name.c_str(), entry.c_str() + equals + 1, 1);
    }
}
