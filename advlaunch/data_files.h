// The seven files of the sound advert and the two operations the launcher runs over them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// XOR key of the scrambled prefixes, chosen at build time (QV_PREFIX_KEY).
constexpr uint8_t prefix_key = QV_PREFIX_KEY;

struct data_file {
    const char* stored_name;
    const char* working_name;
    int32_t count; // scramble_prefix XORs count - 1 bytes
};

constexpr std::array<data_file, 7> data_file_table{{
    {"1.dat", "pramuzet.exe", 100},
    {"2.dat", "pramuzet.act", 187},
    {"3.dat", "clssnd.voc", 50},
    {"4.dat", "magic.voc", 50},
    {"5.dat", "close.fli", 20},
    {"6.dat", "pro.fli", 20},
    {"7.dat", "pro1.fli", 20},
}};

// Renames, or stops the program through check_io.
void rename_data_file(std::string old_name, std::string new_name);
// XORs the first count - 1 bytes of the file with prefix_key in place, or stops the program.
void scramble_prefix(std::string name, int32_t count);
