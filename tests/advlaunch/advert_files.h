// The advert's seven files for the launcher's tests: plain contents, and the stored form
// (leading count - 1 bytes XORed with the key) written the way a prepared disk holds them.
#pragma once

#include <string>
#include <vector>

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

// A fault of the durable order in a list of operations on the disk ("write P", "rename A B",
// "create P", "remove P", "sync P"; P absolute): the record at record_path goes only after a sync of
// every file written or renamed since and of their directory dir, and its removal is synced in turn.
// "" when there is none.
std::string durable_order_fault(
    const std::vector<std::string>& operations, const std::string& dir, const std::string& record_path);
// The operations of a strace log made with -y of the calls openat, pwrite64, write, renameat2,
// unlink, fsync and fdatasync; relative names are taken in dir.
std::vector<std::string> operations_of_trace(const std::string& trace, const std::string& dir);
