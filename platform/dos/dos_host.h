// The narrow host interface under the DOS layer. The layer keeps the DOS semantics; a host only
// performs plain operations on host paths. Tests swap in a fake with use_dos_host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class dos_host {
public:
    virtual ~dos_host() = default;

    // Each of these returns 0 or the host's errno value.
    virtual int current_dir(std::string& path) = 0;
    virtual int change_dir(const std::string& path) = 0;
    virtual int list_dir(const std::string& dir, std::vector<std::string>& names) = 0;
    // Fails with EEXIST rather than replace an existing file.
    virtual int rename_no_replace(const std::string& from, const std::string& to) = 0;
    // Opens an existing file for reading and writing; EACCES for a file without write bits.
    virtual int open_read_write(const std::string& path, int& handle) = 0;
    virtual int read_byte(int handle, uint8_t& byte, bool& at_end) = 0;
    // ENOSPC when the byte was not written.
    virtual int write_byte(int handle, uint8_t byte) = 0;
    virtual int close(int handle) = 0;
    // The first bytes of a file (at most 4) and whether the host may execute it.
    virtual int file_head(const std::string& path, std::string& head, bool& executable) = 0;
    // Runs argv[0] with the arguments and the environment and waits for it; 0 or the errno of a
    // failed start. While it runs, keyboard signals are ignored and termination requests are passed
    // to the child, then raised again in this program once it has ended.
    virtual int run_child(const std::vector<std::string>& argv) = 0;
    // For the children run until it is called again with an empty name: their standard output and
    // error go to the file, created or emptied. The program's own streams serve for it meanwhile,
    // so call it around a child run only. 0 or the errno of a failed step, which changes nothing.
    virtual int redirect_child_output(const std::string& file) = 0;
    // "NAME=value" entries the children run until the next call get on top of the program's
    // environment; an empty list ends them.
    virtual void set_child_environment(const std::vector<std::string>& entries) = 0;

    virtual void take_over_break() = 0;
    virtual void give_back_break() = 0;
    virtual bool break_requested() = 0;

    virtual bool output_is_terminal() = 0;
    virtual void flush_output() = 0;
    virtual void write_output(std::string_view text) = 0;
    [[noreturn]] virtual void exit_program(uint8_t code) = 0;

    // The host directory that is the root of drive C:. Unless set, the current directory when it
    // is first needed: the folder the program was started in, as nothing changes it before.
    const std::string& drive_root();
    // An absolute host path.
    void set_drive_root(std::string dir);

private:
    std::string drive_root_;
};

// The host every DOS operation goes to; the POSIX host unless a test chose another.
dos_host& current_dos_host();
// Routes every later DOS operation to host, which must outlive its use.
void use_dos_host(dos_host& host);
