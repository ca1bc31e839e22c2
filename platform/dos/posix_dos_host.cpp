#include "platform/dos/posix_dos_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <string>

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

// Opens a regular file without ever waiting on it (a FIFO without a writer, a device); the fd, or
// minus the errno. Anything but a regular file is refused with EACCES.
int open_regular(const std::string& path, int access, struct stat& st)
{
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        // A socket cannot be opened at all.
        return (e == ENXIO || e == ENODEV) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? -EACCES : -e;
    }
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return -e;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EACCES;
    }
    return fd;
}

// A write past the file size limit fails with EFBIG, and the SIGXFSZ it raises is taken here: it is
// that failure, not a request to end the program.
class file_size_signal_taken {
public:
    file_size_signal_taken()
    {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &signal_, &before_);
    }
    ~file_size_signal_taken() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    file_size_signal_taken(const file_size_signal_taken&) = delete;
    file_size_signal_taken& operator=(const file_size_signal_taken&) = delete;

    int after(int e)
    {
        sigset_t pending;
        if (e == EFBIG && !sigismember(&before_, SIGXFSZ) && ::sigpending(&pending) == 0
            && sigismember(&pending, SIGXFSZ)) {
            const timespec now{};
            ::sigtimedwait(&signal_, nullptr, &now);
        }
        return e;
    }

private:
    sigset_t signal_{};
    sigset_t before_{};
};

int write_all_at(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A file system that cannot flush (EINVAL) is taken as it is.
int flush_to_disk(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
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
    // However long the name is.
    char* name = ::getcwd(nullptr, 0);
    if (!name)
        return errno;
    path = name;
    std::free(name);
    return 0;
}

// The folder stays drive C: whatever happens to its name: held open, and named through the
// descriptor where the system names descriptors, which also keeps every path below it short.
void posix_dos_host::take_start_folder()
{
    std::string name;
    if (current_dir(name) != 0 || !name.starts_with('/'))
        name.clear();
    if (start_folder_ < 0)
        start_folder_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat held {
    }, through_name{};
    if (start_folder_ >= 0 && ::fstat(start_folder_, &held) == 0) {
        const std::string by_descriptor = "/proc/self/fd/" + std::to_string(start_folder_);
        if (::stat(by_descriptor.c_str(), &through_name) == 0 && through_name.st_dev == held.st_dev
            && through_name.st_ino == held.st_ino) {
            set_drive_root(by_descriptor, name);
            return;
        }
    }
    set_drive_root(name, name);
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
    int e = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(d);
        if (!entry) {
            e = errno;
            break;
        }
        names.emplace_back(entry->d_name);
    }
    ::closedir(d);
    return e;
}

int posix_dos_host::exact_entry(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

int posix_dos_host::rename_no_replace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EINVAL || errno == ENOSYS)
        return rename_by_link(from, to);
    return errno;
}

posix_dos_host::open_file* posix_dos_host::tracked(int handle)
{
    for (open_file& f : open_files_)
        if (f.fd == handle)
            return &f;
    return nullptr;
}

int posix_dos_host::open_read_write(const std::string& path, int& handle)
{
    struct stat st;
    const int fd = open_regular(path, O_RDWR, st);
    if (fd < 0)
        return -fd;
    // A file without write bits is what DOS calls read-only, for every user alike.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return EACCES;
    }
    std::erase_if(open_files_, [fd](const open_file& f) { return f.fd == fd; });
    open_file& f = open_files_.emplace_back();
    f.fd = fd;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    handle = fd;
    return 0;
}

int posix_dos_host::write_held(open_file& f)
{
    size_t done = 0;
    int e = 0;
    while (done < f.held) {
        const ssize_t n
            = ::pwrite(f.fd, f.writes.data() + done, f.held - done, f.writes_start + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // What was not written is given up, as a failed write of those bytes would be.
    f.held = 0;
    return e;
}

int posix_dos_host::write_held_to(const open_file& file)
{
    int first = 0;
    for (open_file& f : open_files_)
        if (f.held > 0 && f.device == file.device && f.inode == file.inode)
            if (const int e = write_held(f); first == 0)
                first = e;
    return first;
}

int posix_dos_host::flush_files()
{
    int first = 0;
    for (open_file& f : open_files_)
        if (f.held > 0)
            if (const int e = write_held(f); first == 0)
                first = e;
    return first;
}

int posix_dos_host::read_byte(int handle, uint8_t& byte, bool& at_end)
{
    open_file* f = tracked(handle);
    if (!f) {
        ssize_t n;
        do
            n = ::read(handle, &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno;
        at_end = n == 0;
        return 0;
    }
    if (f->position < f->buffer_start || f->position >= f->buffer_start + static_cast<off_t>(f->buffered)) {
        // Bytes held for writing are in the file before it is read again.
        if (const int e = write_held_to(*f))
            return e;
        ssize_t n;
        do
            n = ::pread(f->fd, f->buffer.data(), f->buffer.size(), f->position);
        while (n < 0 && errno == EINTR);
        f->buffer_start = f->position;
        f->buffered = n > 0 ? static_cast<size_t>(n) : 0;
        if (n < 0)
            return errno;
    }
    at_end = f->buffered == 0;
    if (!at_end)
        byte = f->buffer[static_cast<size_t>(f->position++ - f->buffer_start)];
    return 0;
}

int posix_dos_host::write_byte(int handle, uint8_t byte)
{
    open_file* f = tracked(handle);
    if (!f) {
        ssize_t n;
        do
            n = ::write(handle, &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno;
        return n == 1 ? 0 : ENOSPC;
    }
    // One handle of a file holds writes at a time, so they reach the file in the order made.
    for (open_file& other : open_files_)
        if (&other != f && other.held > 0 && other.device == f->device && other.inode == f->inode)
            if (const int e = write_held(other))
                return e;
    if (f->held > 0 && (f->held == f->writes.size() || f->position != f->writes_start + static_cast<off_t>(f->held)))
        if (const int e = write_held(*f))
            return e;
    if (f->held == 0)
        f->writes_start = f->position;
    f->writes[f->held++] = byte;
    // Bytes read ahead through any handle of the file stay what the file holds.
    for (open_file& other : open_files_) {
        const off_t at = f->position - other.buffer_start;
        if (other.device == f->device && other.inode == f->inode && at >= 0 && at < static_cast<off_t>(other.buffered))
            other.buffer[static_cast<size_t>(at)] = byte;
    }
    ++f->position;
    return 0;
}

int posix_dos_host::close(int handle)
{
    open_file* f = tracked(handle);
    const int held = f ? write_held(*f) : 0;
    std::erase_if(open_files_, [handle](const open_file& f) { return f.fd == handle; });
    const int closed = ::close(handle) == 0 ? 0 : errno;
    return held != 0 ? held : closed;
}

int posix_dos_host::file_head(const std::string& path, std::string& head, bool& executable)
{
    struct stat st;
    const int fd = open_regular(path, O_RDONLY, st);
    if (fd < 0)
        return -fd;
    char buffer[4];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    head.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    executable = ::access(path.c_str(), X_OK) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return 0;
}

int posix_dos_host::inspect_file(const std::string& path, size_t limit, file_start& start)
{
    start = {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    start.size = static_cast<uint64_t>(st.st_size);
    start.regular = S_ISREG(st.st_mode);
    if (!start.regular)
        return 0;
    const int fd = open_regular(path, O_RDONLY, st);
    if (fd == -EACCES || fd == -EPERM)
        return 0;
    if (fd < 0)
        return -fd;
    start.size = static_cast<uint64_t>(st.st_size);
    start.bytes.resize(std::min<uint64_t>(limit, start.size));
    size_t got = 0;
    int e = 0;
    while (got < start.bytes.size()) {
        const ssize_t n = ::pread(fd, start.bytes.data() + got, start.bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            e = errno;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    start.bytes.resize(got);
    start.readable = e == 0;
    return e;
}

int posix_dos_host::overwrite_start(const std::string& path, std::string_view bytes)
{
    struct stat st;
    const int fd = open_regular(path, O_WRONLY, st);
    if (fd < 0)
        return -fd;
    file_size_signal_taken quiet;
    int e = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? EACCES : quiet.after(write_all_at(fd, bytes));
    if (::close(fd) != 0 && e == 0)
        e = errno;
    return e;
}

int posix_dos_host::create_file(const std::string& path, std::string_view bytes, bool durable)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    file_size_signal_taken quiet;
    int e = quiet.after(write_all_at(fd, bytes));
    if (e == 0 && durable)
        e = flush_to_disk(fd);
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e == 0 && durable) {
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        e = dir_fd < 0 ? errno : flush_to_disk(dir_fd);
        if (dir_fd >= 0)
            ::close(dir_fd);
    }
    if (e != 0)
        ::unlink(path.c_str());
    return e;
}

int posix_dos_host::remove_file(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int posix_dos_host::sync_paths(const std::vector<std::string>& paths)
{
    std::vector<int> fds;
    int first = 0;
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)))
            continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES && S_ISREG(st.st_mode))
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && first == 0)
                first = errno;
            continue;
        }
        // Every file's writeback under way before the first wait: the flushes that follow find
        // most of it done.
        if (S_ISREG(st.st_mode))
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        fds.push_back(fd);
    }
    for (const int fd : fds) {
        if (const int e = flush_to_disk(fd); first == 0)
            first = e;
        ::close(fd);
    }
    return first;
}

int posix_dos_host::lock_dir(const std::string& dir, std::chrono::milliseconds wait)
{
    // flock's lock belongs to the open directory, not to the process: a second one here would wait on
    // the first.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat asked, held;
    if (locked_fd_ >= 0 && ::fstat(fd, &asked) == 0 && ::fstat(locked_fd_, &held) == 0 && asked.st_dev == held.st_dev
        && asked.st_ino == held.st_ino) {
        ::close(fd);
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        const int e = errno;
        if (e == EINTR)
            continue;
        if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return e;
        }
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    if (locked_fd_ >= 0)
        ::close(locked_fd_);
    // Kept open, so the lock lasts until the process ends, whichever way it ends.
    locked_fd_ = fd;
    return 0;
}
