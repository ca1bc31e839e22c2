/*
 * Turns a DOS path into a host path by walking it one name at a time. resolve_dos_path takes off
 * the drive, chooses the starting directory and refuses a path that climbs too far, all before it
 * searches for a name. Then find_on_disk matches each name against a listing, and the spelling
 * found there is added to the directory in which the next name is sought. The host object keeps
 * the drive's root in two forms, one to build paths from and one to compare with the current
 * directory; both are settled together, at first use or by set_drive_root.
 */
#include "platform/dos/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos/dos_errors.h"

namespace {

char upper(char c)
{
    // Only a to z change; other bytes, such as those of an accented letter in UTF-8, must match
    // exactly.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_separator(char c)
{
    return is_dos_separator(c);
}

} // namespace

// The views point into path, so its characters must outlive the result. An empty path and one of
// separators alone both give no names.
std::vector<std::string_view> dos_names_of(std::string_view path)
{
    std::vector<std::string_view> names;
    while (!path.empty()) {
        const auto end = std::find_if(path.begin(), path.end(), is_separator);
        const auto length = static_cast<size_t>(end - path.begin());
        if (length > 0)
            names.push_back(path.substr(0, length));
        // Takes the name and its separator, but the last name may have none: for "A/B" it removes
        // 2 characters, then min(2, 1) = 1.
        path.remove_prefix(std::min(length + 1, path.size()));
    }
    return names;
}

namespace {

// A failed listing is kept too, so one operation gets the same answer for a directory each time.
// The reference holds only until the next new listing, which may move the vector's elements.
const dos_listings::listing& listing_of(dos_host& host, const std::string& dir, dos_listings& listings)
{
    for (const dos_listings::listing& taken : listings.taken)
        if (taken.dir == dir)
            return taken;
    dos_listings::listing& fresh = listings.taken.emplace_back();
    fresh.dir = dir;
    fresh.error = host.list_dir(dir.empty() ? "." : dir, fresh.names);
    return fresh;
}

// The entry of dir that name stands for: 0 when found, -1 when there is none, else the host error
// of a listing that failed.
int find_on_disk(
    dos_host& host, const std::string& dir, std::string_view name, std::string& on_disk, dos_listings& listings)
{
    // Answered without a listing, so ".." stays in the host path for the host to follow;
    // climbs_above_root has to run before the walk for that reason.
    if (name == "." || name == "..") {
        on_disk = name;
        return 0;
    }
    const dos_listings::listing& entries = listing_of(host, dir, listings);
    if (entries.error != 0) {
        // Searched but not listed, a directory still has its exact names.
        if (entries.error == EACCES && host.exact_entry(dir + std::string(name)) == 0) {
            on_disk = name;
            return 0;
        }
        return entries.error;
    }
    // The exact name goes first: with both "readme" and "README" on disk, each can still be
    // reached by its own spelling. Otherwise the first match in listing order wins.
    if (std::find(entries.names.begin(), entries.names.end(), name) != entries.names.end()) {
        on_disk = name;
        return 0;
    }
    const auto match = std::find_if(entries.names.begin(), entries.names.end(),
        [&](const std::string& entry) { return same_dos_name(entry, name); });
    if (match == entries.names.end())
        return -1;
    on_disk = *match;
    return 0;
}

// The host directory of "\", ending in "/".
std::string root_prefix(dos_host& host)
{
    const std::string& root = host.drive_root();
    return root.ends_with('/') ? root : root + "/";
}

// Whether ".." leads above the root somewhere on the path. A relative path from a current
// directory outside the root has no root to keep to.
bool climbs_above_root(dos_host& host, const std::vector<std::string_view>& names, bool absolute)
{
    if (std::find(names.begin(), names.end(), "..") == names.end())
        return false;
    // Depth counts the directories below the root. From GAMES/A it starts at 2, so "..\..\X"
    // passes while "..\..\.." is refused at its third name. The count is made on the names alone,
    // whether or not they exist.
    size_t depth = 0;
    if (!absolute) {
        const std::optional<std::string> below = current_dir_below_root(host);
        if (!below)
            return false;
        depth = dos_names_of(*below).size();
    }
    for (const std::string_view name : names) {
        if (name == "..") {
            if (depth == 0)
                return true;
            --depth;
        } else if (name != ".") {
            ++depth;
        }
    }
    return false;
}

} // namespace

// A current directory that cannot be named leaves no root rather than the host's own.
void dos_host::find_drive_root()
{
    std::string dir;
    if (current_dir(dir) != 0 || !dir.starts_with('/'))
        dir.clear();
    // Even an empty result marks the root as known, so a failure here is not tried again, and a
    // later change of directory does not move the drive.
    set_drive_root(dir, dir);
}

const std::string& dos_host::drive_root()
{
    if (!root_known_)
        find_drive_root();
    return drive_root_;
}

const std::string& dos_host::drive_root_name()
{
    if (!root_known_)
        find_drive_root();
    return drive_root_name_;
}

void dos_host::set_drive_root(std::string dir)
{
    set_drive_root(dir, dir);
}

void dos_host::set_drive_root(std::string root, std::string name)
{
    // The size test keeps "/" itself, while "/srv/c//" becomes "/srv/c". current_dir_below_root
    // relies on this form when it looks for the "/" just after the root.
    for (std::string* dir : {&root, &name})
        while (dir->size() > 1 && dir->ends_with('/'))
            dir->pop_back();
    drive_root_ = std::move(root);
    drive_root_name_ = std::move(name);
    root_known_ = true;
}

std::optional<std::string> current_dir_below_root(dos_host& host)
{
    std::string path;
    if (host.current_dir(path) != 0 || path.empty() || path.front() != '/')
        return std::nullopt;
    const std::string& root = host.drive_root_name();
    if (root.empty())
        return std::nullopt;
    if (root == "/")
        return path.substr(1);
    if (path == root)
        return "";
    // The character after the root must be a separator: for the root "/srv/c", "/srv/c/GAMES"
    // gives "GAMES" but "/srv/cd" lies outside. The index is in range because an equal path was
    // answered above.
    if (!path.starts_with(root) || path[root.size()] != '/')
        return std::nullopt;
    return path.substr(root.size() + 1);
}

bool is_dos_separator(char c)
{
    return c == '\\' || c == '/';
}

bool same_dos_name(std::string_view a, std::string_view b)
{
    // Lengths must agree as well; nothing is cut or padded to a DOS name length.
    return std::ranges::equal(a, b, [](char x, char y) { return upper(x) == upper(y); });
}

char dos_drive_of(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' ? upper(path[0]) : 0;
}

host_path resolve_dos_path(dos_host& host, std::string_view path)
{
    dos_listings listings;
    return resolve_dos_path(host, path, listings);
}

host_path resolve_dos_path(dos_host& host, std::string_view path, dos_listings& listings)
{
    host_path result;
    const char drive = dos_drive_of(path);
    if (drive != 0) {
        if (drive != host_drive) {
            result.error = dos_error::path_not_found;
            return result;
        }
        // What follows the drive may still be relative: "C:X" is looked up from the current
        // directory, "C:\X" from the root.
        path.remove_prefix(2);
    }
    const bool absolute = !path.empty() && is_separator(path.front());
    if (absolute) {
        if (host.drive_root().empty()) {
            result.error = dos_error::path_not_found;
            return result;
        }
        result.dir = root_prefix(host);
    }
    const std::vector<std::string_view> names = dos_names_of(path);
    if (climbs_above_root(host, names, absolute)) {
        result.error = dos_error::path_not_found;
        return result;
    }
    // A path that ends in a separator names the directory itself.
    const bool names_dir = names.empty() || is_separator(path.back());
    // An empty list always sets names_dir, so the subtraction cannot wrap below zero.
    for (size_t i = 0; i < names.size() - (names_dir ? 0 : 1); ++i) {
        std::string on_disk;
        // A negative result means the directory was read and lacks the name; a positive one is the
        // host's error for the listing.
        if (const int e = find_on_disk(host, result.dir, names[i], on_disk, listings)) {
            result.error = e < 0 ? dos_error::path_not_found : dos_error_from_host(e, dos_target::directory);
            return result;
        }
        result.dir += on_disk + "/";
    }
    if (names_dir) {
        result.found = true;
        return result;
    }
    result.given_leaf = names.back();
    // A missing last name is no error: error stays 0, found is false and leaf keeps the given
    // spelling, so a caller can use full() for a file yet to be made.
    const int e = find_on_disk(host, result.dir, result.given_leaf, result.leaf, listings);
    if (e > 0)
        result.error = dos_error_from_host(e, dos_target::directory);
    result.found = e == 0;
    if (!result.found)
        result.leaf = result.given_leaf;
    return result;
}

int case_variants(dos_host& host, const std::string& dir, std::string_view name, std::vector<std::string>& variants)
{
    variants.clear();
    std::vector<std::string> entries;
    if (const int e = host.list_dir(dir.empty() ? "." : dir, entries))
        return e;
    for (std::string& entry : entries)
        if (same_dos_name(entry, name))
            variants.push_back(std::move(entry));
    // The partition is stable, so the variants after the exact name keep the listing's order.
    std::stable_partition(variants.begin(), variants.end(), [&](const std::string& v) { return v == name; });
    return 0;
}

std::string name_in_case_of(std::string_view name, const host_path& old_file)
{
    const std::string& on_disk = old_file.leaf;
    const bool upper_on_disk
        = std::none_of(on_disk.begin(), on_disk.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::string result(name);
    // A file given as "1.dat" but found as "1.DAT" turns "new.exe" into "NEW.EXE". Given as
    // "1.DAT", the spellings agree and the new name stays as typed, as it does for a file that was
    // not found.
    if (on_disk != old_file.given_leaf && upper_on_disk)
        std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}
