#include "platform/dos/posix_dos_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

dos_host* chosen_host = nullptr;

// A file system without RENAME_NOREPLACE: a hard link fails on an existing name just as
// atomically; where links are refused too, check then rename.
int rename_by_link(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0)
            return 0;
        // Leave the file under its old name only, as a failed rename does.
        const int e = errno;
        ::unlink(to.c_str());
        return e;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

posix_dos_host& posix_host()
{
    static posix_dos_host host;
    return host;
}

dos_host& current_dos_host()
{
    return chosen_host ? *chosen_host : posix_host();
}

void use_dos_host(dos_host& host)
{
    chosen_host = &host;
}

int posix_dos_host::current_dir(std::string& path)
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return errno;
    path = buffer;
    return 0;
}

int posix_dos_host::change_dir(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

int posix_dos_host::list_dir(const std::string& dir, std::vector<std::string>& names)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return errno;
    names.clear();
    while (const dirent* entry = ::readdir(d))
        names.emplace_back(entry->d_name);
    ::closedir(d);
    return 0;
}

int posix_dos_host::rename_no_replace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EINVAL || errno == ENOSYS)
        return rename_by_link(from, to);
    return errno;
}

int posix_dos_host::open_read_write(const std::string& path, int& handle)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // A file without write bits is what DOS calls read-only, for every user alike.
    struct stat st;
    if (::fstat(fd, &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return EACCES;
    }
    handle = fd;
    return 0;
}

int posix_dos_host::read_byte(int handle, uint8_t& byte, bool& at_end)
{
    ssize_t n;
    do
        n = ::read(handle, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    at_end = n == 0;
    return 0;
}

int posix_dos_host::write_byte(int handle, uint8_t byte)
{
    ssize_t n;
    do
        n = ::write(handle, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    return n == 1 ? 0 : ENOSPC;
}

int posix_dos_host::close(int handle)
{
    return ::close(handle) == 0 ? 0 : errno;
}

int posix_dos_host::file_head(const std::string& path, std::string& head, bool& executable)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EACCES;
    }
    char buffer[4];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    head.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    executable = ::access(path.c_str(), X_OK) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return 0;
}
