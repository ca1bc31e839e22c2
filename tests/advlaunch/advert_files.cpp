#include "tests/advlaunch/advert_files.h"

#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>

#include "tests/platform/dos/dos_test_support.h"

std::string plain_content(size_t row, const std::string& player)
{
    if (row == 0)
        return player;
    std::string text;
    const size_t length = static_cast<size_t>(data_file_table[row].count) + 5 * row;
    for (size_t i = 0; text.size() < length; ++i)
        text += static_cast<char>('a' + (i * 7 + row) % 26);
    return text;
}

std::string flipped(std::string text, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ prefix_key);
    return text;
}

std::string stored_content(size_t row, const std::string& player)
{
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
    std::set<std::string> unsynced;
    bool dir_unsynced = false, removed = false;
    for (const std::string& op : operations) {
        std::istringstream words(op);
        std::string what, path, to;
        words >> what >> path >> to;
        if (what == "write") {
            unsynced.insert(path);
        } else if (what == "rename") {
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
            dir_unsynced = true;
        } else if (what == "remove") {
            dir_unsynced = true;
        }
    }
    if (!removed)
        return "the record is never removed";
    return dir_unsynced ? "the record's removal is not flushed" : "";
}

std::vector<std::string> operations_of_trace(const std::string& trace, const std::string& dir)
{
    // fd arguments come as 3</path>; a failed call ends in "= -1 E...".
    static const std::regex call(R"(^(\w+)\((.*)\) += (-?\d+).*$)");
    static const std::regex fd_path(R"(^-?\d+<([^>]*)>)");
    static const std::regex quoted(R"re("([^"]*)")re");
    std::vector<std::string> operations;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call) || m[3].str().starts_with("-"))
            continue;
        const std::string name = m[1], args = m[2];
        std::smatch fd;
        const bool has_fd = std::regex_search(args, fd, fd_path);
        std::vector<std::string> names;
        for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted); it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1].str().starts_with("/") ? (*it)[1].str() : dir + "/" + (*it)[1].str());
        if (has_fd && !fd[1].str().starts_with(dir + "/") && fd[1].str() != dir)
            continue;
        if ((name == "pwrite64" || name == "write") && has_fd)
            operations.push_back("write " + fd[1].str());
        else if ((name == "fsync" || name == "fdatasync") && has_fd)
            operations.push_back("sync " + fd[1].str());
        else if (name == "renameat2" && names.size() == 2)
            operations.push_back("rename " + names[0] + " " + names[1]);
        else if (name == "unlink" && names.size() == 1)
            operations.push_back("remove " + names[0]);
        else if (name == "openat" && names.size() == 1 && args.find("O_CREAT") != std::string::npos)
            operations.push_back("create " + names[0]);
    }
    return operations;
}
