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
};

// The program-wide POSIX host, the default of current_dos_host.
posix_dos_host& posix_host();
