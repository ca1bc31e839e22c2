// The DOS layer's host on a POSIX system. Derive from it to observe or fake single operations.
#pragma once

#include "platform/dos/dos_host.h"

class posix_dos_host : public dos_host {
public:
    int current_dir(std::string& path) override;
    int change_dir(const std::string& path) override;
    int list_dir(const std::string& dir, std::vector<std::string>& names) override;
    int rename_no_replace(const std::string& from, const std::string& to) override;
    int open_read_write(const std::string& path, int& handle) override;
    int read_byte(int handle, uint8_t& byte, bool& at_end) override;
    int write_byte(int handle, uint8_t byte) override;
    int close(int handle) override;
    int file_head(const std::string& path, std::string& head, bool& executable) override;
    int run_child(const std::vector<std::string>& argv) override;
    int redirect_child_output(const std::string& file) override;
    void set_child_environment(const std::vector<std::string>& entries) override;
    void take_over_break() override;
    void give_back_break() override;
    bool break_requested() override;
    bool output_is_terminal() override;
    void flush_output() override;
    void write_output(std::string_view text) override;
    [[noreturn]] void exit_program(uint8_t code) override;
};

// The program-wide POSIX host, the default of current_dos_host.
posix_dos_host& posix_host();
