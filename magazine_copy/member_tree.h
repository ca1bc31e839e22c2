#pragma once
// The folder a working copy is unpacked into: members are created only below it, within the limits,
// a name that clashes with an earlier one when case is ignored is left out, and nothing but plain
// files and folders is made.

#include "magazine_copy/magazine_file.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace magazine {

// Why a file is not copied; the launcher reports it and ends with exit code 1.
struct refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct copy_limits {
    uint64_t bytes = 100ull << 20;
    uint64_t members = 10'000;
};

using warning_sink = std::function<void(const std::string&)>;

class member_tree {
public:
    // root: an open, empty folder that this object fills.
    member_tree(int root, copy_limits limits, warning_sink warn);

    void add_folder(const member_name& name);
    // A new file for writing, or -1 when its name clashes with an earlier member (reported).
    int create_file(const member_name& name, bool executable);
    // Counts bytes written to a file; refuses once the copy grows beyond the limit.
    void count_bytes(uint64_t bytes);
    // A link of the archive becomes a copy of the file it names, which must lie in the copy already.
    // target: a symbolic link's text, relative to the link's folder, or (hard) a member's stored name.
    void add_link(const member_name& name, std::string_view target, bool symbolic);

private:
    struct entry {
        std::string path; // as created, below the root
        bool folder = false;
    };
    // The created path of a member's folders, each made when first met; empty when one is a file.
    std::optional<std::string> folder_path(const member_name& name, size_t parts);
    void count_member(const std::string& path);

    int root_;
    copy_limits limits_;
    warning_sink warn_;
    std::map<std::string, entry> entries_; // by folded path
    uint64_t bytes_ = 0;
    uint64_t members_ = 0;
};

struct settle_options {
    bool keep_first_of_clashes = false; // for trees written by another program
    bool every_file_a_program = false; // FAT keeps no modes: any file may be run, as on DOS
};

// Walks a finished tree: refuses what is not a plain file or folder and a tree beyond the limits,
// applies the options and writes every file and folder through to the disk.
void settle_tree(int root, const copy_limits& limits, const settle_options& options, const warning_sink& warn);

} // namespace magazine
