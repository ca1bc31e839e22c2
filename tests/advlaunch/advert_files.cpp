/*
 * Makes the advert's file contents by rule, so a test can work out again what a file must hold,
 * and judges the order in which changes reach the disk. Both writers take the stored form from one
 * function, whether it goes to the real directory or into the in-memory host. The order check
 * works on operations as lines of text, so a parsed strace log and the in-memory host's own list
 * are held to the same rules.
 */
#include "tests/advlaunch/advert_files.h"

#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "tests/platform/dos/dos_test_support.h"

std::string plain_content(size_t row, const std::string& player)
{
    if (row == 0)
        return player;
    std::string text;
    // This is 5 * row + 1 bytes more than the flipped prefix, so a plain tail remains: 6 bytes in
    // row 1, whose text starts "bip".
    const size_t length = static_cast<size_t>(data_file_table[row].count) + 5 * row;
    for (size_t i = 0; text.size() < length; ++i)
        text += static_cast<char>('a' + (i * 7 + row) % 26);
    return text;
}

// XOR with the same key undoes itself, so one call turns plain into stored and a second turns it
// back. A `to` past the end stops at the end of text.
std::string flipped(std::string text, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ prefix_key);
    return text;
}

std::string stored_content(size_t row, const std::string& player)
{
    // A count of 187 flips bytes 0 to 185. The count must be at least 1: 0 - 1 wraps round and the
    // whole text would be flipped.
    return flipped(plain_content(row, player), 0, static_cast<size_t>(data_file_table[row].count) - 1);
}

void write_stored_advert(const std::string& player)
{
    for (size_t row = 0; row < data_file_table.size(); ++row)
        write_file(data_file_table[row].stored_name, stored_content(row, player));
    ::chmod(data_file_table[0].stored_name, 0755);
}

void write_stored_advert(fake_dos_host& host, const std::string& player)
{
    for (size_t row = 0; row < data_file_table.size(); ++row)
        host.write_file(data_file_table[row].stored_name, stored_content(row, player));
    host.set_executable(data_file_table[0].stored_name);
}

std::string durable_order_fault(
    const std::vector<std::string>& operations, const std::string& dir, const std::string& record_path)
{
    // Files whose written bytes still await a sync, under their current names. Operations are
    // split at white space, so a path must hold none.
    std::set<std::string> unsynced;
    bool dir_unsynced = false, removed = false;
    for (const std::string& op : operations) {
        std::istringstream words(op);
        std::string what, path, to;
        words >> what >> path >> to;
        if (what == "write") {
            unsynced.insert(path);
        } else if (what == "rename") {
            // Unflushed bytes follow the file: after "write /d/a" and "rename /d/a /d/b" a sync of
            // /d/b is due. A file synced before its rename needs just the directory's sync.
            if (unsynced.erase(path) == 1)
                unsynced.insert(to);
            dir_unsynced = true;
        } else if (what == "create") {
            dir_unsynced = true;
        } else if (what == "sync") {
            if (path == dir)
                dir_unsynced = false;
            unsynced.erase(path);
        } else if (what == "remove" && path == record_path) {
            if (!unsynced.empty())
                return "the record goes before " + *unsynced.begin() + " is on the disk";
            if (dir_unsynced)
                return "the record goes before the directory's renames are on the disk";
            removed = true;
            // The removal changes the directory too, so a sync of dir has to follow it.
            dir_unsynced = true;
        } else if (what == "remove") {
            dir_unsynced = true;
        }
    }
    if (!removed)
        return "the record is never removed";
    return dir_unsynced ? "the record's removal is not flushed" : "";
}

namespace {

// One line of strace, "name(args) = result ...", when the call succeeded: its name and its arguments.
std::optional<std::pair<std::string, std::string>> succeeded_call(const std::string& line)
{
    const size_t open = line.find('(');
    // Searched from the end, since a quoted argument may itself contain " = ".
    const size_t equals = line.rfind(" = ");
    if (open == 0 || open == std::string::npos || equals == std::string::npos || equals < open)
        return std::nullopt;
    for (size_t i = 0; i < open; ++i)
        if (!std::isalnum(static_cast<unsigned char>(line[i])) && line[i] != '_')
            return std::nullopt;
    // strace may pad before the equals sign, so the blanks are skipped to reach the closing
    // bracket: "fsync(3</d/a>)   = 0" gives "fsync" and "3</d/a>".
    size_t close = equals;
    while (close > open && line[close - 1] == ' ')
        --close;
    const std::string result = line.substr(equals + 3);
    if (close == open || line[close - 1] != ')' || result.empty()
        || !std::isdigit(static_cast<unsigned char>(result[0])))
        return std::nullopt; // failed (-1 E...) or unfinished
    return std::pair{line.substr(0, open), line.substr(open + 1, close - 1 - (open + 1))};
}

// The path of a leading fd argument, given as 3</path>.
std::optional<std::string> fd_path(const std::string& args)
{
    size_t at = args.starts_with("-") ? 1 : 0;
    const size_t digits = at;
    while (at < args.size() && std::isdigit(static_cast<unsigned char>(args[at])))
        ++at;
    const size_t end = args.find('>', at);
    if (at == digits || at >= args.size() || args[at] != '<' || end == std::string::npos)
        return std::nullopt;
    return args.substr(at + 1, end - at - 1);
}

} // namespace

std::vector<std::string> operations_of_trace(const std::string& trace, const std::string& dir)
{
    std::vector<std::string> operations;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const auto call = succeeded_call(line);
        if (!call)
            continue;
        const auto& [name, args] = *call;
        const std::optional<std::string> fd = fd_path(args);
        std::vector<std::string> names;
        // The data of a write is quoted as well and lands in names, which does no harm because
        // writes are recorded by their descriptor's path.
        for (size_t open = args.find('"'); open != std::string::npos; open = args.find('"', open)) {
            const size_t close = args.find('"', open + 1);
            if (close == std::string::npos)
                break;
            const std::string quoted = args.substr(open + 1, close - open - 1);
            names.push_back(quoted.starts_with("/") ? quoted : dir + "/" + quoted);
            open = close + 1;
        }
        // Drops work on descriptors elsewhere, such as standard output; the added slash keeps /d2
        // from passing for /d. A call that starts with AT_FDCWD has no descriptor number and
        // passes on to be judged by its names.
        if (fd && !fd->starts_with(dir + "/") && *fd != dir)
            continue;
        // An open with O_CREAT counts as a create even if the file was already there, which at
        // most makes one more sync of the directory necessary.
        if ((name == "pwrite64" || name == "write") && fd)
            operations.push_back("write " + *fd);
        else if ((name == "fsync" || name == "fdatasync") && fd)
            operations.push_back("sync " + *fd);
        else if (name == "renameat2" && names.size() == 2)
            operations.push_back("rename " + names[0] + " " + names[1]);
        else if (name == "unlink" && names.size() == 1)
            operations.push_back("remove " + names[0]);
        else if (name == "openat" && names.size() == 1 && args.find("O_CREAT") != std::string::npos)
            operations.push_back("create " + names[0]);
    }
    return operations;
}
