/*
 * Sets up and cleans up the test fixtures, and gives tests helpers for real files and for the text
 * of a runtime error. Both fixtures start with no pending I/O error and end by clearing the
 * runtime's hooks, which outlive a single test object. The POSIX fixture also moves the process
 * into a fresh directory and back, so relative names given to the file helpers land there.
 */
#include "tests/platform/dos/dos_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos/dos.h"

namespace fs = std::filesystem;

void dos_test::SetUp()
{
    dos::clear_pending_io_error();
}

void dos_test::TearDown()
{
    runtime::set_end_hook({});
    runtime::set_child_hooks({}, {});
}

void posix_dos_test::SetUp()
{
    cwd_before_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "qv-dos-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    fs::current_path(dir);
    dos::clear_pending_io_error();
}

void posix_dos_test::TearDown()
{
    runtime::set_end_hook({});
    runtime::set_child_hooks({}, {});
    // Leave the directory before it is removed.
    fs::current_path(cwd_before_);
    std::error_code ignored;
    // A test may have taken away the owner's rights, without which the entries could not be listed
    // or deleted.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
}

void write_file(const std::string& name, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file on
    // return.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& name)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> dir_names(const std::string& path)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        names.push_back(entry.path().filename());
    // Directory iteration has no set order.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<error_line_parts> parse_error_line(std::string_view text)
{
    const std::string_view start = "Runtime error ", end = ".\r\n";
    // "NNN at SSSS:OOOO"
    constexpr size_t middle = 3 + 4 + 9;
    // The exact size, 14 + 16 + 3 = 33, is checked first, which keeps every fixed offset below in
    // range.
    if (text.size() != start.size() + middle + end.size() || !text.starts_with(start) || !text.ends_with(end))
        return {};
    const std::string_view number = text.substr(start.size(), 3), location = text.substr(start.size() + 7, 9);
    const auto all = [](std::string_view s, const char* chars) { return s.find_first_not_of(chars) == s.npos; };
    if (!all(number, "0123456789") || text.substr(start.size() + 3, 4) != " at " || location[4] != ':'
        || !all(location.substr(0, 4), "0123456789ABCDEF") || !all(location.substr(5), "0123456789ABCDEF"))
        return {};
    return error_line_parts{std::string(number), std::string(location)};
}
