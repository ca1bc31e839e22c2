// The DOS layer's host on a POSIX system. Derive from it to observe or fake single operations.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>

#include "platform/dos/dos_host.h"

class posix_dos_host : public dos_host {
public:
    // Drive C: is the current directory from here on, whatever later becomes of its name.
    void take_start_folder();

    int current_dir(std::string& path) override;
    int change_dir(const std::string& path) override;
    int list_dir(const std::string& dir, std::vector<std::string>& names) override;
    int exact_entry(const std::string& path) override;
    int rename_no_replace(const std::string& from, const std::string& to) override;
    int open_read_write(const std::string& path, int& handle) override;
    int read_byte(int handle, uint8_t& byte, bool& at_end) override;
    int write_byte(int handle, uint8_t byte) override;
    int close(int handle) override;
    int flush_files() override;
    int file_head(const std::string& path, std::string& head, bool& executable) override;
    int inspect_file(const std::string& path, size_t limit, file_start& start) override;
    int overwrite_start(const std::string& path, std::string_view bytes) override;
    int create_file(const std::string& path, std::string_view bytes, bool durable) override;
    int remove_file(const std::string& path) override;
    int sync_paths(const std::vector<std::string>& paths) override;
    int lock_dir(const std::string& dir, std::chrono::milliseconds wait) override;
    int run_child(const std::vector<std::string>& argv, const child_setup& setup) override;
    int create_output(const std::string& path, int& handle) override;
    int share_text(const std::string& name, std::string_view text, int& handle, std::string& path) override;
    int share_dir(const std::string& dir, int& handle, std::string& path) override;
    std::optional<std::string> variable(const std::string& name) override;
    int make_dirs(const std::string& path) override;

private:
    // A handle of open_read_write: its own position; bytes read ahead and bytes written, each through
    // a small buffer, so a prefix moved byte by byte costs a system call or two. Reads through every
    // handle see the writes at once; held writes reach the file before anything else happens to it and
    // before any failure is recorded (flush_files).
    struct open_file {
        int fd = -1;
        dev_t device = 0;
        ino_t inode = 0;
        off_t position = 0;
        off_t buffer_start = 0;
        size_t buffered = 0;
        std::array<uint8_t, 512> buffer{};
        off_t writes_start = 0;
        size_t held = 0;
        std::array<uint8_t, 512> writes{};
    };
    open_file* tracked(int handle);
    int write_held(open_file& f);
    int write_held_to(const open_file& file);
    std::vector<open_file> open_files_;
    int locked_fd_ = -1; // the directory of lock_dir
    int start_folder_ = -1;
};

// A child's environment: base (environ's form) with each "NAME=value" of changes in place of the
// first entry of its name, or after the others; changes without a name are left out. The pointers
// lead into base and changes.
std::vector<const char*> child_environment(const char* const* base, const std::vector<std::string>& changes);

// The program-wide POSIX host, the default of current_dos_host.
posix_dos_host& posix_host();
