// DOS file and process services as the programs expect them, stood in for by the host
// behind dos_host (see dos_host.h). Failures are recorded in pending_io_error, not returned.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Program start: drive C: is the folder the program starts in, held from here on.
void start();

// Number of the last failed file or directory operation; 0 = none. Only check_io acts on it.
uint16_t pending_io_error();
// A failed operation's number; success leaves the pending one as it was.
void record_io_error(uint16_t code);
// A fresh start, as at program load: for tests that run several cases in one process.
void clear_pending_io_error();

// A file opened for reading and writing in one-byte records.
struct byte_file {
    bool is_open = false;
    int handle = -1;
    std::string name;
};

// "C:\DIR\SUB" or "C:\"; a drive that cannot be reported gives its letter and ":\" alone.
std::string get_current_dir(uint8_t drive);
void change_dir(std::string_view path);
// Runs the program and waits for it; 0, or DOS's number when the program did not run. A DOS
// program runs on the emulator's default machine, a VGA with a Sound Blaster.
uint16_t run_program(std::string_view path, std::string_view tail);

// The display adapter of the machine a DOS program is run on.
enum class display_adapter { vga, hercules, cga, ega };

// Runs the programs one after the other, each with the tail and to its end, and gives each one's
// result as run_program would. Consecutive DOS programs run in one emulated machine with the
// adapter, so what one leaves resident is there for the next; a host program runs in its place in
// the order, between them. The files of such a run of DOS programs are looked at before its first
// one starts.
std::vector<uint16_t> run_programs(
    std::span<const std::string_view> paths, std::string_view tail, display_adapter adapter);
void rename_file(std::string_view old_name, std::string_view new_name);
void open_file(byte_file& f, std::string_view name);
uint8_t read_byte(byte_file& f);
void write_byte(byte_file& f, uint8_t b);
void close_file(byte_file& f);

// Stops the program through io_error_stop when pending_io_error is set.
void check_io();
[[noreturn]] void io_error_stop(uint16_t code);
[[noreturn]] void terminate_program(uint8_t exit_code);

} // namespace dos
