// advpack [--unpack] DIR: turns the advert's seven working-named files in DIR into their stored
// form for the configured prefix key (or back). Checks everything first and changes nothing
// when the directory is not in the expected state.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The entry of dir whose name matches, as DOS would find it, or an empty path.
fs::path entry_named(const fs::path& dir, std::string_view name)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (same_name(entry.path().filename().string(), name))
            return entry.path();
    return {};
}

// As the launcher's DOS layer sees it: a file without write bits is read-only, also for root.
bool writable(const fs::path& path)
{
    constexpr fs::perms write_bits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ignored;
    return (fs::status(path, ignored).permissions() & write_bits) != fs::perms::none
        && ::access(path.c_str(), W_OK) == 0;
}

bool ready_to_convert(const fs::path& dir, bool unpack)
{
    // A rename refused after the prefix was changed would leave a file scrambled under its working name.
    bool ready = ::access(dir.c_str(), W_OK | X_OK) == 0;
    if (!ready)
        std::fprintf(stderr, "advpack: %s: its files cannot be renamed\n", dir.c_str());
    for (const data_file& row : data_file_table) {
        const char* from = unpack ? row.stored_name : row.working_name;
        const char* to = unpack ? row.working_name : row.stored_name;
        const fs::path source = entry_named(dir, from);
        std::error_code ignored;
        if (source.empty() || !fs::is_regular_file(source, ignored)) {
            std::fprintf(stderr, "advpack: %s: no file %s\n", dir.c_str(), from);
            ready = false;
        } else if (fs::file_size(source, ignored) + 1 < static_cast<uintmax_t>(row.count)) {
            std::fprintf(
                stderr, "advpack: %s: %s is shorter than its %d-byte prefix\n", dir.c_str(), from, row.count - 1);
            ready = false;
        } else if (!writable(source)) {
            std::fprintf(stderr, "advpack: %s: %s is read-only\n", dir.c_str(), from);
            ready = false;
        }
        if (!entry_named(dir, to).empty()) {
            std::fprintf(stderr, "advpack: %s: %s is there already\n", dir.c_str(), to);
            ready = false;
        }
    }
    return ready;
}

} // namespace

int main(int argc, char** argv)
{
    const bool unpack = argc == 3 && std::string_view(argv[1]) == "--unpack";
    if (argc != 2 + (unpack ? 1 : 0) || std::string_view(argv[1]).starts_with("-") != unpack) {
        std::fprintf(stderr,
            "usage: advpack [--unpack] DIR\n"
            "  hides the seven files of the sound advert in DIR as 1.dat to 7.dat with scrambled\n"
            "  prefixes (key %u); --unpack gives them back their working names and plain prefixes\n",
            prefix_key);
        return 2;
    }
    const fs::path dir = argv[argc - 1];
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        std::fprintf(stderr, "advpack: %s: not a directory\n", dir.c_str());
        return 1;
    }
    if (!ready_to_convert(dir, unpack))
        return 1;
    fs::current_path(dir);
    for (const data_file& row : data_file_table) {
        if (unpack)
            rename_data_file(row.stored_name, row.working_name);
        scramble_prefix(row.working_name, row.count);
        if (!unpack)
            rename_data_file(row.working_name, row.stored_name);
    }
    return 0;
}
