// The narrow host interface under the DOS layer. The layer keeps the DOS semantics; a host only
// performs plain operations on host paths. Tests swap in a fake with use_dos_host.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class dos_host {
public:
    virtual ~dos_host() = default;

    // Each of these returns 0 or the host's errno value.
    virtual int current_dir(std::string& path) = 0;
    virtual int change_dir(const std::string& path) = 0;
    // Every name in dir; the listing's own error when it cannot be read to its end.
    virtual int list_dir(const std::string& dir, std::vector<std::string>& names) = 0;
    // 0 when an entry of exactly this name is there, for a directory that can be searched but not
    // listed; a host without the look (ENOSYS) finds names by listings alone.
    virtual int exact_entry(const std::string& /*path*/) { return ENOSYS; }
    // Fails with EEXIST rather than replace an existing file.
    virtual int rename_no_replace(const std::string& from, const std::string& to) = 0;
    // Opens an existing regular file for reading and writing without ever waiting on it; EACCES for a
    // file without write bits and for one that is not a regular file (a FIFO, a device, a socket).
    virtual int open_read_write(const std::string& path, int& handle) = 0;
    // Each handle keeps its own position; a write is seen at once by reads through every handle.
    virtual int read_byte(int handle, uint8_t& byte, bool& at_end) = 0;
    // ENOSPC when the byte was not written. A host may hold written bytes back until the handle is
    // closed, the file is read again or flush_files is called.
    virtual int write_byte(int handle, uint8_t byte) = 0;
    virtual int close(int handle) = 0;
    // Writes every byte still held for an open file; the first error.
    virtual int flush_files() { return 0; }
    // The first bytes of a file (at most 4) and whether the host may execute it.
    virtual int file_head(const std::string& path, std::string& head, bool& executable) = 0;

    // Whole-file operations outside DOS's services, for the launcher's record of a showing. A host
    // without them (ENOSYS) has the launcher run without the record.
    struct file_start {
        bool regular = false; // nothing else is read or opened for reading
        bool readable = false; // false when reading was refused (EACCES)
        uint64_t size = 0;
        std::string bytes; // the first bytes, at most the limit asked for
    };
    virtual int inspect_file(const std::string& /*path*/, size_t /*limit*/, file_start& /*start*/) { return ENOSYS; }
    // Writes bytes over the start of an existing regular file.
    virtual int overwrite_start(const std::string& /*path*/, std::string_view /*bytes*/) { return ENOSYS; }
    // A new file holding bytes; fails with EEXIST when the name is taken. With durable, the file and its
    // directory entry are on the disk before it returns. Leaves nothing behind when it fails.
    virtual int create_file(const std::string& /*path*/, std::string_view /*bytes*/, bool /*durable*/)
    {
        return ENOSYS;
    }
    virtual int remove_file(const std::string& /*path*/) { return ENOSYS; }
    // Puts what was written to each regular file, and each directory's entries, on the disk, in the
    // order given; the first error. A path that is gone, anything else than a file or a directory, and
    // a file system that cannot (EINVAL) count as done.
    virtual int sync_paths(const std::vector<std::string>& /*paths*/) { return ENOSYS; }
    // An exclusive lock on a directory until the process ends; while another process holds it, tries
    // again for up to wait, then EWOULDBLOCK. Other errors: the file system has no such locks.
    virtual int lock_dir(const std::string& /*dir*/, std::chrono::milliseconds /*wait*/) { return ENOSYS; }
    // What a child gets besides its arguments; the rest it shares with the program (descriptors 0-2,
    // the environment).
    struct child_setup {
        int output = -1; // its standard output and error: a handle of create_output, or -1 for the program's
        std::vector<std::string> environment; // "NAME=value" entries over the program's environment
        std::vector<int> kept; // handles of share_text and share_dir it keeps, by their numbers
    };
    // Runs argv[0] with the arguments and waits for it; 0 or the errno of a failed start. The setup is
    // the child's alone: nothing of the program changes for it. The terminal and the signals are the
    // child's meanwhile (runtime::child_signal_scope).
    virtual int run_child(const std::vector<std::string>& argv, const child_setup& setup) = 0;

    // The emulator's needs. A host without them (ENOSYS, no variables) runs no DOS program.
    // A file for a child's output, created or emptied; the handle is closed with close.
    virtual int create_output(const std::string& /*path*/, int& /*handle*/) { return ENOSYS; }
    // The text, readable at path by the children that keep the handle, until it is closed.
    virtual int share_text(
        const std::string& /*name*/, std::string_view /*text*/, int& /*handle*/, std::string& /*path*/)
    {
        return ENOSYS;
    }
    // The directory, reached at path by the children that keep the handle, until it is closed; path
    // leads to it whatever becomes of its name meanwhile.
    virtual int share_dir(const std::string& /*dir*/, int& /*handle*/, std::string& /*path*/) { return ENOSYS; }
    // A variable of the program's environment; none when it is not set.
    virtual std::optional<std::string> variable(const std::string& /*name*/) { return std::nullopt; }
    // Makes the directory and those missing above it; 0 when it is there.
    virtual int make_dirs(const std::string& /*path*/) { return ENOSYS; }

    // The host directory that is the root of drive C:, as the host's operations take it; "" when
    // there is none, and then no absolute DOS path leads anywhere. Unless set, the current directory
    // when it is first needed.
    const std::string& drive_root();
    // The root's name in the form current_dir gives, to tell where the current directory lies.
    const std::string& drive_root_name();
    // An absolute host path, both the root and its name.
    void set_drive_root(std::string dir);

protected:
    void set_drive_root(std::string root, std::string name);

private:
    void find_drive_root();
    bool root_known_ = false;
    std::string drive_root_, drive_root_name_;
};

// The host every DOS operation goes to; the POSIX host unless a test chose another.
dos_host& current_dos_host();
// Routes every later DOS operation to host, which must outlive its use.
void use_dos_host(dos_host& host);

// Routes every DOS operation to host until the scope ends; then the host chosen before is back.
class scoped_dos_host {
public:
    explicit scoped_dos_host(dos_host& host)
        : before_(&current_dos_host())
    {
        use_dos_host(host);
    }
    ~scoped_dos_host() { use_dos_host(*before_); }
    scoped_dos_host(const scoped_dos_host&) = delete;
    scoped_dos_host& operator=(const scoped_dos_host&) = delete;

private:
    dos_host* before_;
};
