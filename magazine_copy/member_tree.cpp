/*
 * Fills an open folder with the members of an archive, then checks and syncs the finished tree.
 * member_tree keeps a map from case-folded path to the path really created; folders, files and
 * links are looked up there first, so later members reuse earlier folders and clashing names are
 * left out with a warning. Links become copied files made through create_file. settle_tree does
 * not use that map: it walks what is on disk, whoever wrote it, with counts of its own.
 */
#include "magazine_copy/member_tree.h"
#include "magazine_copy/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace magazine {
namespace {

// Joins just the first `count` parts, so folder_path can build each prefix in turn: a, b, c with
// count 2 give "a/b". `count` must not exceed parts.size().
std::string joined(const std::vector<std::string>& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '/';
        path += parts[i];
    }
    return path;
}

[[noreturn]] void refuse_errno(const std::string& what)
{
    throw refusal(what + ": " + std::strerror(errno));
}

void refuse_over(const copy_limits& limits, uint64_t members, uint64_t bytes)
{
    if (members > limits.members)
        throw refusal("it holds more than " + std::to_string(limits.members) + " files");
    if (bytes > limits.bytes)
        throw refusal("it unpacks to more than " + std::to_string(limits.bytes >> 20) + " MB");
}

} // namespace

member_tree::member_tree(int root, copy_limits limits, warning_sink warn)
    : root_(root)
    , limits_(limits)
    , warn_(std::move(warn))
{
}

void member_tree::count_member(const std::string& path)
{
    ++members_;
    if (members_ > limits_.members)
        throw refusal("it holds more than " + std::to_string(limits_.members) + " files (" + path + " and more)");
}

void member_tree::count_bytes(uint64_t bytes)
{
    bytes_ += bytes;
    refuse_over(limits_, members_, bytes_);
}

std::optional<std::string> member_tree::folder_path(const member_name& name, size_t parts)
{
    std::string created;
    for (size_t i = 0; i < parts; ++i) {
        // With DOCS already made, a member in Docs/new finds the key of its first part, takes over
        // the created spelling DOCS and then makes DOCS/new. This keeps members in one folder on a
        // file system that tells case apart.
        const std::string key = folded(joined(name.parts, i + 1));
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            // A file cannot hold members. The empty optional differs from an empty string, which
            // is the valid answer for parts == 0, a member directly in the root.
            if (!found->second.folder)
                return std::nullopt;
            created = found->second.path;
            continue;
        }
        created = created.empty() ? name.parts[i] : created + '/' + name.parts[i];
        if (::mkdirat(root_, created.c_str(), 0755) != 0)
            refuse_errno("cannot make the folder " + created);
        entries_.emplace(key, entry{created, true});
        count_member(created);
    }
    return created;
}

void member_tree::add_folder(const member_name& name)
{
    const std::string key = folded(joined(name.parts, name.parts.size()));
    const auto found = entries_.find(key);
    if (found != entries_.end() && !found->second.folder) {
        warn_(joined(name.parts, name.parts.size()) + " is left out: it has the name of " + found->second.path
            + " when case is ignored");
        return;
    }
    if (!folder_path(name, name.parts.size()))
        warn_(joined(name.parts, name.parts.size()) + " is left out: a folder of it has the name of a file");
}

int member_tree::create_file(const member_name& name, bool executable)
{
    const std::string shown = joined(name.parts, name.parts.size());
    const std::string key = folded(shown);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        warn_(shown + " is left out: it has the name of " + found->second.path + " when case is ignored");
        return -1;
    }
    const std::optional<std::string> folder = folder_path(name, name.parts.size() - 1);
    if (!folder) {
        warn_(shown + " is left out: a folder of it has the name of a file");
        return -1;
    }
    const std::string path = folder->empty() ? name.parts.back() : *folder + '/' + name.parts.back();
    // O_EXCL makes the call fail for a name that is on disk but not in entries_, so nothing is
    // overwritten. The caller owns the descriptor returned.
    const int fd
        = ::openat(root_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0)
        refuse_errno("cannot make " + path);
    entries_.emplace(key, entry{path, false});
    count_member(path);
    return fd;
}

void member_tree::add_link(const member_name& name, std::string_view target, bool symbolic)
{
    const std::string shown = joined(name.parts, name.parts.size());
    // The target's parts, resolved by name alone: a link never leads out of the copy, not even to
    // come back into it.
    std::vector<std::string> parts;
    if (symbolic) {
        if (target.starts_with('/'))
            throw refusal(shown + " is a link to " + std::string(target) + ", outside the magazine");
        // A symbolic link is resolved from its own folder, so its last part is dropped. For a/b/l
        // with the target ../c the parts go from a, b to a, and then to a, c.
        parts.assign(name.parts.begin(), name.parts.end() - 1);
        for (const std::string_view part : path_parts(target, "/")) {
            if (part == "..") {
                if (parts.empty())
                    throw refusal(shown + " is a link to " + std::string(target) + ", outside the magazine");
                parts.pop_back();
            } else {
                parts.emplace_back(part);
            }
        }
    } else {
        const member_name stored = split_member_name(target);
        if (stored.problem != name_problem::none)
            throw refusal(shown + " is a link to " + std::string(target) + ", outside the magazine");
        parts = stored.parts;
    }
    // No parts are left when the target is the root itself, which is refused like an unknown name.
    // The copy is made at once, so the target has to be a file unpacked earlier.
    const auto found = parts.empty() ? entries_.end() : entries_.find(folded(joined(parts, parts.size())));
    if (found == entries_.end() || found->second.folder)
        throw refusal(shown + " is a link to " + std::string(target) + ", which is no file before it in the archive");
    const unique_fd from{::openat(root_, found->second.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (from.get() < 0)
        refuse_errno("cannot read " + found->second.path);
    struct stat st { };
    ::fstat(from.get(), &st);
    // Any execute bit of the source makes the copy executable. On a clash create_file has already
    // given the warning. It may add to entries_, but inserting into a std::map leaves `found`
    // valid for the messages below.
    const unique_fd to{create_file(name, (st.st_mode & 0111) != 0)};
    if (to.get() < 0)
        return;
    std::array<char, 65536> buffer;
    for (ssize_t n; (n = ::read(from.get(), buffer.data(), buffer.size())) != 0;) {
        if (n < 0)
            refuse_errno("cannot read " + found->second.path);
        // Counted before the write, so a block that goes over the limit is not written. Each
        // copied link adds the full size of its file to the total.
        count_bytes(static_cast<uint64_t>(n));
        if (::write(to.get(), buffer.data(), static_cast<size_t>(n)) != n)
            refuse_errno("cannot write " + shown);
    }
}

namespace {

struct walk_state {
    const copy_limits& limits;
    const settle_options& options;
    const warning_sink& warn;
    uint64_t members = 0;
    uint64_t bytes = 0;
};

std::vector<std::string> entry_names(int folder)
{
    std::vector<std::string> names;
    // closedir also closes the descriptor it works on, so it gets a duplicate and the caller's
    // stays open. The two share one read position, which is why the stream is rewound before
    // reading.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(folder)), ::closedir);
    if (!dir)
        return names;
    ::rewinddir(dir.get());
    while (const dirent* e = ::readdir(dir.get()))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    // Sorting makes the result independent of the disk's order: of README and readme, README comes
    // first by byte value and is the one kept when clashes are settled.
    std::sort(names.begin(), names.end());
    return names;
}

void remove_entry(int folder, const std::string& name)
{
    // On Linux unlinkat without flags answers EISDIR for a folder. Its children then go first,
    // because AT_REMOVEDIR takes only an empty folder.
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno != EISDIR)
        return;
    const unique_fd inner{::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (inner.get() >= 0)
        for (const std::string& child : entry_names(inner.get()))
            remove_entry(inner.get(), child);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

void settle_folder(int folder, const std::string& shown, walk_state& state)
{
    const std::vector<std::string> names = entry_names(folder);
    std::map<std::string, std::string> seen;
    for (const std::string& name : names) {
        const std::string path = shown.empty() ? name : shown + '/' + name;
        struct stat st { };
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            refuse_errno("cannot read " + path);
        // Tested before the open below, since opening a FIFO for reading would wait for a writer.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            throw refusal(path + (S_ISLNK(st.st_mode) ? " is a link" : " is a device or special file"));
        if (state.options.keep_first_of_clashes) {
            // `seen` is new for each folder, as only names side by side can clash. A left-out
            // entry skips the counts and so does not use up the limits.
            const auto [at, first] = seen.emplace(folded(name), name);
            if (!first) {
                state.warn(path + " is left out: it has the name of " + at->second + " when case is ignored");
                remove_entry(folder, name);
                continue;
            }
        }
        ++state.members;
        const unique_fd child{::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (child.get() < 0)
            refuse_errno("cannot read " + path);
        if (S_ISDIR(st.st_mode)) {
            settle_folder(child.get(), path, state);
        } else {
            state.bytes += static_cast<uint64_t>(st.st_size);
            if (state.options.every_file_a_program)
                ::fchmod(child.get(), 0755);
            if (::fsync(child.get()) != 0)
                refuse_errno("cannot write " + path);
        }
        refuse_over(state.limits, state.members, state.bytes);
    }
    // Syncing the folder makes the names and removals in it lasting; syncing the files alone
    // covers their contents.
    if (::fsync(folder) != 0)
        refuse_errno("cannot write the folder " + (shown.empty() ? std::string(".") : shown));
}

} // namespace

void settle_tree(int root, const copy_limits& limits, const settle_options& options, const warning_sink& warn)
{
    walk_state state{limits, options, warn};
    settle_folder(root, "", state);
}

} // namespace magazine
