// The POSIX host's means for the emulator: its output file, the texts and the folder it is given,
// the program's environment and folders made. Every descriptor is close-on-exec, so a child keeps
// only those it is given, and above 2, so one given to a child never lands where its output goes
// when the program runs with descriptors 0-2 closed.
#include "platform/dos/posix_dos_host.h"
#include "platform/runtime/runtime.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

// The descriptor moved above 2 when it took the place of a closed standard one; -1 on failure.
int above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int e = errno;
    ::close(fd);
    errno = e;
    return moved;
}

// The descriptor shared by its name under prefix, where a child reaches it as asked (access's mode);
// else it is closed and the errno returned.
int shared(int fd, const char* prefix, int mode, int& handle, std::string& path)
{
    const std::string name = prefix + std::to_string(fd);
    if (::access(name.c_str(), mode) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    handle = fd;
    path = name;
    return 0;
}

} // namespace

int posix_dos_host::create_output(const std::string& path, int& handle)
{
    const int fd = above_standard(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0600));
    if (fd < 0)
        return errno;
    handle = fd;
    return 0;
}

int posix_dos_host::share_text(const std::string& name, std::string_view text, int& handle, std::string& path)
{
    const int fd = above_standard(::memfd_create(name.c_str(), MFD_CLOEXEC));
    if (fd < 0)
        return errno;
    std::string_view rest = text;
    errno = 0;
    if (runtime::write_out(fd, rest) != runtime::write_result::done) {
        const int e = errno != 0 ? errno : ENOSPC; // a write of nothing sets none
        ::close(fd);
        return e;
    }
    // A child opens it anew by this name, from the start.
    return shared(fd, "/dev/fd/", R_OK, handle, path);
}

int posix_dos_host::share_dir(const std::string& dir, int& handle, std::string& path)
{
    const int fd = above_standard(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0)
        return errno;
    return shared(fd, "/proc/self/fd/", F_OK, handle, path);
}

std::optional<std::string> posix_dos_host::variable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

int posix_dos_host::make_dirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        return ec.value();
    return std::filesystem::is_directory(path, ec) ? 0 : ec ? ec.value() : ENOTDIR;
}
