// DOS paths on the host: drive C: is rooted at the host directory dos_host::drive_root names, every
// other drive is absent; "\" and "/" separate names, several in a row count as one; names match
// case-insensitively, exact first; ".." never leads above the root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host.h"

// Longest names DOS takes; a longer one is refused rather than cut, as a cut one could name
// another file.
constexpr size_t dos_name_limit = 79;
constexpr size_t dos_dir_limit = 127;
constexpr size_t dos_tail_limit = 126;

// The drive letter of "X:..." in upper case, or 0 when the path names none.
char dos_drive_of(std::string_view path);
constexpr char host_drive = 'C';

struct host_path {
    // path_not_found when a directory on the way or the drive is missing; the listing's own number
    // (too_many_open_files, access_denied) when a directory that had to be searched cannot be listed
    uint16_t error = 0;
    std::string dir; // "" (current directory), "/" or ending in "/"
    std::string leaf; // the last name as on disk when found, else as given
    std::string given_leaf;
    bool found = false;
    std::string full() const { return dir + leaf; }
};

// Directory listings taken during one operation, so names resolved together see one listing.
struct dos_listings {
    struct listing {
        std::string dir;
        int error = 0;
        std::vector<std::string> names;
    };
    std::vector<listing> taken;
};

host_path resolve_dos_path(dos_host& host, std::string_view path);
host_path resolve_dos_path(dos_host& host, std::string_view path, dos_listings& listings);

// Every entry of dir ("" for the current directory) that DOS takes for name, the exact one first:
// more than one are names DOS cannot tell apart. The listing's host error when it cannot be listed.
int case_variants(dos_host& host, const std::string& dir, std::string_view name, std::vector<std::string>& variants);

// The rename of rename_file: 0, or the error number it would record.
uint16_t dos_rename(dos_host& host, std::string_view old_name, std::string_view new_name);

// The current directory below drive C:'s root, its host names joined by "/" ("" in the root), or
// nothing when the host cannot report it or it lies outside the root.
std::optional<std::string> current_dir_below_root(dos_host& host);

// The name a renamed file gets: in upper case when the old name's letters are all upper case
// on disk though given otherwise, so 1.DAT becomes PRAMUZET.EXE and back again.
std::string name_in_case_of(std::string_view name, const host_path& old_file);

bool same_dos_name(std::string_view a, std::string_view b);

// The names of a path between its separators ("\\" and "/", several in a row counting as one).
std::vector<std::string_view> dos_names_of(std::string_view path);
bool is_dos_separator(char c);
