/*
 * Answers the calls of a DOS host from one map of absolute paths to entries, with errno values as
 * results. Paths are brought to one spelling by absolute before they are looked up, relative ones
 * against cwd_. An open handle holds just a path and a position, so each read or write finds the
 * file in the tree again. count numbers the calls that can be made to fail, and note logs changes
 * in the order they happen. Where a host call returns an error, set-up methods such as add_dir
 * throw std::logic_error.
 */
#include "tests/support/fake_dos_host.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

fake_dos_host::fake_dos_host(std::string cwd)
{
    tree_["/"].type = kind::dir;
    // The root must be current before absolute can resolve a relative cwd: "disk" becomes "/disk".
    cwd_ = "/";
    cwd_ = absolute(cwd);
    add_dir(cwd_);
}

// From "/disk", the path "a/../b//c" is read as "/disk/a/../b//c": ".." takes "a" off again, the
// empty name is skipped, and "/disk/b/c" is left. A ".." at the root stays there, and an empty
// path gives the current directory.
std::string fake_dos_host::absolute(const std::string& path) const
{
    std::vector<std::string> names;
    const std::string full = path.starts_with('/') ? path : cwd_ + "/" + path;
    size_t at = 0;
    while (at <= full.size()) {
        const size_t end = std::min(full.find('/', at), full.size());
        const std::string name = full.substr(at, end - at);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    std::string result;
    for (const std::string& name : names)
        result += "/" + name;
    return result.empty() ? "/" : result;
}

// Expects an absolute path: "/disk/a" gives "/disk", while "/disk" and "/" both give "/".
std::string fake_dos_host::parent_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

const fake_dos_host::entry* fake_dos_host::find(const std::string& path) const
{
    const auto it = tree_.find(absolute(path));
    return it == tree_.end() ? nullptr : &it->second;
}

fake_dos_host::entry* fake_dos_host::find(const std::string& path)
{
    const auto it = tree_.find(absolute(path));
    return it == tree_.end() ? nullptr : &it->second;
}

// Lets callers tell two kinds of missing path apart: for "f/x" the answer is ENOTDIR when "f" is a
// file and ENOENT when there is no "f". Only the direct parent is looked at.
int fake_dos_host::parent_error(const std::string& path) const
{
    const entry* parent = find(parent_of(absolute(path)));
    return !parent ? ENOENT : parent->type != kind::dir ? ENOTDIR : 0;
}

// After fail(host_op::write, 3, EIO) the third write fails and the fourth goes on again. Numbers
// start at 1, so the initial nth of 0 matches no call. The hook runs before failure_ is compared,
// so it can still arrange the failure of the very call it was told about.
int fake_dos_host::count(host_op op)
{
    const int nth = ++calls_[op];
    if (before_call)
        before_call(op, nth);
    return failure_.op == op && failure_.nth == nth ? failure_.host_error : 0;
}

void fake_dos_host::add_dir(const std::string& path)
{
    const std::string full = absolute(path);
    if (full != "/")
        add_dir(parent_of(full));
    // try_emplace leaves an entry that is there untouched, so adding a directory twice does no
    // harm and anything else in its place is noticed.
    if (tree_.try_emplace(full, entry{kind::dir, "", false, false}).first->second.type != kind::dir)
        throw std::logic_error("a file is in the way of directory " + full);
}

void fake_dos_host::write_file(const std::string& path, std::string_view bytes)
{
    const std::string full = absolute(path);
    add_dir(parent_of(full));
    // A new path starts as a default entry, which is a regular file without flags.
    entry& e = tree_[full];
    if (e.type == kind::dir)
        throw std::logic_error("a directory is in the way of file " + full);
    e.bytes = bytes;
}

void fake_dos_host::set_read_only(const std::string& path, bool read_only)
{
    if (entry* e = find(path))
        e->read_only = read_only;
}

void fake_dos_host::set_executable(const std::string& path, bool executable)
{
    if (entry* e = find(path))
        e->executable = executable;
}

void fake_dos_host::add_special(const std::string& path)
{
    const std::string full = absolute(path);
    add_dir(parent_of(full));
    tree_[full] = entry{kind::special, "", false, false};
}

void fake_dos_host::remove(const std::string& path)
{
    // The "/" after the name keeps "/disk/ab" when "/disk/a" is removed. The root itself stays.
    const std::string full = absolute(path);
    std::erase_if(tree_,
        [&](const auto& item) { return full != "/" && (item.first == full || item.first.starts_with(full + "/")); });
}

void fake_dos_host::rename(const std::string& from, const std::string& to)
{
    // This counts as a host_op::rename call and is logged like one, so an injected failure can
    // surface here as the exception.
    if (rename_no_replace(from, to) != 0)
        throw std::logic_error("cannot rename " + from + " to " + to);
}

void fake_dos_host::set_current_dir(const std::string& path)
{
    // The directory is made before cwd_ moves. The other way round, a relative "a" would be
    // resolved a second time and give "/disk/a/a".
    add_dir(path);
    cwd_ = absolute(path);
}

bool fake_dos_host::exists(const std::string& path) const
{
    return find(path) != nullptr;
}

bool fake_dos_host::is_dir(const std::string& path) const
{
    const entry* e = find(path);
    return e && e->type == kind::dir;
}

bool fake_dos_host::is_regular(const std::string& path) const
{
    const entry* e = find(path);
    return e && e->type == kind::file;
}

std::string fake_dos_host::read_file(const std::string& path) const
{
    const entry* e = find(path);
    return e && e->type == kind::file ? e->bytes : "";
}

std::vector<std::string> fake_dos_host::dir_names(const std::string& path) const
{
    const std::string full = absolute(path);
    const std::string prefix = full == "/" ? "/" : full + "/";
    std::vector<std::string> names;
    // Paths with a common prefix lie next to each other in the ordered map, so the walk ends at
    // the first one without it. A further "/" after the prefix marks something deeper in the tree.
    for (auto it = tree_.lower_bound(prefix); it != tree_.end() && it->first.starts_with(prefix); ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos)
            names.push_back(it->first.substr(prefix.size()));
    std::sort(names.begin(), names.end());
    return names;
}

int fake_dos_host::current_dir(std::string& path)
{
    path = cwd_;
    return 0;
}

int fake_dos_host::change_dir(const std::string& path)
{
    // Recorded before any check, so refused changes are listed too.
    dir_changes.push_back(path);
    const entry* e = find(path);
    if (!e)
        return parent_error(path) ? parent_error(path) : ENOENT;
    if (e->type != kind::dir)
        return ENOTDIR;
    cwd_ = absolute(path);
    return 0;
}

int fake_dos_host::exact_entry(const std::string& path)
{
    // Names are compared byte for byte, so one that differs only in case is not found.
    return find(path) ? 0 : ENOENT;
}

int fake_dos_host::list_dir(const std::string& dir, std::vector<std::string>& names)
{
    const entry* e = find(dir);
    if (!e)
        return ENOENT;
    if (e->type != kind::dir)
        return ENOTDIR;
    names = {".", ".."};
    for (std::string& name : dir_names(dir))
        names.push_back(std::move(name));
    return 0;
}

int fake_dos_host::rename_no_replace(const std::string& from, const std::string& to)
{
    if (const int e = count(host_op::rename))
        return e;
    const std::string source = absolute(from), target = absolute(to);
    if (!find(source))
        return parent_error(source) ? parent_error(source) : ENOENT;
    if (const int e = parent_error(target))
        return e;
    // Nothing is ever replaced: even a rename of a path to itself ends here.
    if (find(target))
        return EEXIST;
    // A directory cannot move into itself, as in "/disk/a" to "/disk/a/b".
    if (target.starts_with(source + "/"))
        return EINVAL;
    // A directory takes its contents along: for "/disk/a" to "/disk/z", the key "/disk/a/b" keeps
    // its tail "/b" and becomes "/disk/z/b". The moved entries are gathered apart and merged once
    // the walk is over.
    std::map<std::string, entry> moved;
    for (auto it = tree_.begin(); it != tree_.end();) {
        if (it->first == source || it->first.starts_with(source + "/")) {
            moved[target + it->first.substr(source.size())] = std::move(it->second);
            it = tree_.erase(it);
        } else {
            ++it;
        }
    }
    tree_.merge(moved);
    note("rename " + source + " " + target);
    // Handles find their file by path, so one open on the renamed file has to be given the new
    // path to go on working.
    for (auto& [handle, file] : open_files_)
        if (file.path == source)
            file.path = target;
    return 0;
}

int fake_dos_host::open_read_write(const std::string& path, int& handle)
{
    // Counted before the path is looked at, so calls that fail by themselves use up a number as
    // well.
    if (const int e = count(host_op::open))
        return e;
    const entry* e = find(path);
    if (!e)
        return parent_error(path) ? parent_error(path) : ENOENT;
    // The handle is for writing too, which is why a read-only file is refused already here.
    if (e->type != kind::file || e->read_only)
        return EACCES;
    // Numbers are not used again, so a closed handle gives EBADF instead of reaching a later file.
    handle = next_handle_++;
    open_files_[handle] = {absolute(path), 0};
    return 0;
}

int fake_dos_host::read_byte(int handle, uint8_t& byte, bool& at_end)
{
    if (const int e = count(host_op::read))
        return e;
    const auto it = open_files_.find(handle);
    if (it == open_files_.end())
        return EBADF;
    const entry* e = find(it->second.path);
    // The file was removed while the handle was open.
    if (!e)
        return EIO;
    // The end is no error: the result is 0, at_end is true and byte keeps its old value.
    at_end = it->second.position >= e->bytes.size();
    if (!at_end)
        byte = static_cast<uint8_t>(e->bytes[it->second.position++]);
    return 0;
}

int fake_dos_host::write_byte(int handle, uint8_t byte)
{
    if (const int e = count(host_op::write))
        return e;
    const auto it = open_files_.find(handle);
    if (it == open_files_.end())
        return EBADF;
    entry* e = find(it->second.path);
    if (!e)
        return EIO;
    note("write " + it->second.path);
    size_t& at = it->second.position;
    // The file may have become shorter than the position. With 2 bytes left and the position at 5
    // it grows to 6: bytes 2 to 4 are zero and byte 5 is the one written.
    if (e->bytes.size() <= at)
        e->bytes.resize(at + 1, '\0');
    e->bytes[at++] = static_cast<char>(byte);
    return 0;
}

int fake_dos_host::close(int handle)
{
    // An injected error is only reported at the end. The handle is given up first in either case,
    // and the injected error goes before EBADF.
    const int e = count(host_op::close);
    if (const auto it = shared_.find(handle); it != shared_.end()) {
        shared_texts.erase(it->second);
        shared_.erase(it);
        return e;
    }
    const int closed = open_files_.erase(handle) == 1 ? 0 : EBADF;
    return e ? e : closed;
}

int fake_dos_host::file_head(const std::string& path, std::string& head, bool& executable)
{
    const entry* e = find(path);
    if (!e)
        return parent_error(path) ? parent_error(path) : ENOENT;
    if (e->type != kind::file)
        return EACCES;
    // A file shorter than four bytes gives what it has.
    head = e->bytes.substr(0, 4);
    executable = e->executable;
    return 0;
}

int fake_dos_host::inspect_file(const std::string& path, size_t limit, file_start& start)
{
    start = {};
    const entry* e = find(path);
    if (!e)
        return parent_error(path) ? parent_error(path) : ENOENT;
    // A directory or special file is a success with regular left false; only a missing path is an
    // error.
    start.regular = e->type == kind::file;
    if (!start.regular)
        return 0;
    start.readable = true;
    // The size is that of the whole file, whatever the limit: 10 bytes with a limit of 4 give size
    // 10 and 4 bytes.
    start.size = e->bytes.size();
    start.bytes = e->bytes.substr(0, limit);
    return 0;
}

// What lies past the new bytes stays: "XY" over "abcdef" gives "XYcdef". A shorter file grows to
// fit.
int fake_dos_host::overwrite_start(const std::string& path, std::string_view bytes)
{
    entry* e = find(path);
    if (!e)
        return parent_error(path) ? parent_error(path) : ENOENT;
    if (e->type != kind::file || e->read_only)
        return EACCES;
    note("write " + absolute(path));
    if (e->bytes.size() < bytes.size())
        e->bytes.resize(bytes.size());
    e->bytes.replace(0, bytes.size(), bytes);
    return 0;
}

int fake_dos_host::create_file(const std::string& path, std::string_view bytes, bool durable)
{
    if (const int e = parent_error(path))
        return e;
    if (find(path))
        return EEXIST;
    tree_[absolute(path)] = entry{kind::file, std::string(bytes), false, false};
    note("create " + absolute(path));
    // The file's bytes are flushed before the directory that holds its name, and the log keeps
    // that order for a test to check.
    if (durable) {
        note("sync " + absolute(path));
        note("sync " + parent_of(absolute(path)));
    }
    return 0;
}

int fake_dos_host::remove_file(const std::string& path)
{
    const entry* e = find(path);
    if (!e)
        return parent_error(path) ? parent_error(path) : ENOENT;
    // Special files can be removed like regular ones. Handles still open on the path get EIO from
    // then on.
    if (e->type == kind::dir)
        return EISDIR;
    tree_.erase(absolute(path));
    note("remove " + absolute(path));
    return 0;
}

int fake_dos_host::sync_paths(const std::vector<std::string>& paths)
{
    // Missing paths are passed over without an error or a log entry.
    for (const std::string& path : paths)
        if (find(path))
            note("sync " + absolute(path));
    return 0;
}

int fake_dos_host::lock_dir(const std::string& dir, std::chrono::milliseconds /*wait*/)
{
    // The answer comes at once, without waiting, and only locks that were granted are recorded.
    if (lock_result == 0)
        locked.push_back(absolute(dir));
    return lock_result;
}

void fake_dos_host::note(const std::string& operation)
{
    // Programs write byte by byte, so repeated writes to one file make one entry until something
    // else is logged. Other operations are added even when they repeat the last one.
    if (operations.empty() || operations.back() != operation || !operation.starts_with("write "))
        operations.push_back(operation);
}

int fake_dos_host::run_child(const std::vector<std::string>& argv, const child_setup& setup)
{
    if (const int e = count(host_op::run))
        return e;
    const auto is_open = [this](int handle) { return open_files_.contains(handle) || shared_.contains(handle); };
    // Output has to go to an opened file, while a kept handle may also be a shared text or
    // directory. A refused run leaves the records of earlier ones as they were.
    if ((setup.output >= 0 && !open_files_.contains(setup.output)) || !std::ranges::all_of(setup.kept, is_open))
        return EBADF;
    // Recorded before child is called, so that the function can already look at its own run. argv
    // must not be empty, as at(0) throws then.
    child_output = setup.output >= 0 ? open_files_.at(setup.output).path : "";
    child_environment = setup.environment;
    runs.push_back({argv.at(0), cwd_, argv});
    return child ? child(argv) : 0;
}

int fake_dos_host::create_output(const std::string& path, int& handle)
{
    if (const int e = parent_error(path))
        return e;
    // A special file, such as a device, takes the output as it is.
    const entry* e = find(path);
    if (e && e->type == kind::dir)
        return EISDIR;
    // A new or regular file starts out empty; one that was there keeps its flags. This is not
    // logged in operations.
    if (!e || e->type == kind::file)
        write_file(path, "");
    handle = next_handle_++;
    open_files_[handle] = {absolute(path), 0};
    return 0;
}

int fake_dos_host::share_text(const std::string& /*name*/, std::string_view text, int& handle, std::string& path)
{
    handle = next_handle_++;
    // Built from the handle, so two texts shared under the same name stay apart. The text is kept
    // outside the tree, where find does not see it.
    path = "/shared/" + std::to_string(handle);
    shared_[handle] = path;
    shared_texts[path] = text;
    return 0;
}

int fake_dos_host::share_dir(const std::string& dir, int& handle, std::string& path)
{
    const entry* e = find(dir);
    if (!e || e->type != kind::dir)
        return !e ? ENOENT : ENOTDIR;
    handle = next_handle_++;
    path = absolute(dir);
    shared_[handle] = path;
    return 0;
}

std::optional<std::string> fake_dos_host::variable(const std::string& name)
{
    const auto it = environment.find(name);
    return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
}

int fake_dos_host::make_dirs(const std::string& path)
{
    const std::string full = absolute(path);
    // Climbs to the nearest path that exists before anything is made, so a refusal leaves the tree
    // unchanged and add_dir has nothing to throw about. For "/disk/a/b" the result is ENOTDIR when
    // "/disk/a" is a file, and EEXIST when "/disk/a/b" itself is one.
    for (std::string at = full;; at = parent_of(at)) {
        if (const entry* e = find(at)) {
            if (e->type != kind::dir)
                return at == full ? EEXIST : ENOTDIR;
            break;
        }
    }
    add_dir(full);
    return 0;
}
