// DOS error numbers of the layer and the translation of host errors into them.
#pragma once

#include <cstdint>

namespace dos_error {
constexpr uint16_t file_not_found = 2;
constexpr uint16_t path_not_found = 3;
constexpr uint16_t too_many_open_files = 4;
constexpr uint16_t access_denied = 5;
constexpr uint16_t not_enough_memory = 8;
constexpr uint16_t bad_format = 11;
constexpr uint16_t sharing_violation = 32;
constexpr uint16_t invalid_drive = 15;
constexpr uint16_t read_past_end = 100;
constexpr uint16_t disk_full = 101;
constexpr uint16_t file_not_open = 103;
constexpr uint16_t write_protected = 150;
constexpr uint16_t drive_not_ready = 152;
constexpr uint16_t crc_error = 154;
constexpr uint16_t general_failure = 162;
} // namespace dos_error

// What the failed call was after: a missing name is "file not found" for a file and
// "path not found" for a directory.
enum class dos_target { file, directory };

uint16_t dos_error_from_host(int host_error, dos_target target);
