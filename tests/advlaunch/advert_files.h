// The advert's seven files for the launcher's tests: plain contents, and the stored form
// (leading count - 1 bytes XORed with the key) written the way a prepared disk holds them.
#pragma once

#include <string>

#include "advlaunch/data_files.h"
#include "tests/support/fake_dos_host.h"

// Plain contents of row i (0-based), at least count - 1 bytes; row 0 is the given player.
std::string plain_content(size_t row, const std::string& player);
// Flips bytes [from, to) of text with prefix_key.
std::string flipped(std::string text, size_t from, size_t to);
std::string stored_content(size_t row, const std::string& player);
// Writes the seven stored files, the player executable: into the current directory, or into the
// in-memory host's.
void write_stored_advert(const std::string& player);
void write_stored_advert(fake_dos_host& host, const std::string& player);
