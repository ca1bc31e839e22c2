// libFuzzer target for DOS path names, the parser of every name the programs hand to the DOS layer:
// any bytes resolve without a crash, "\" and "/" mean the same, letters match in any case, and what
// is found is a name the tree holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"
#include "tests/support/fake_dos_host.h"

namespace {

// A magazine's tree, its names in one case each so that a match in another case is unambiguous.
fake_dos_host& magazine()
{
    static fake_dos_host host = [] {
        fake_dos_host tree("/disk/MAG");
        tree.set_drive_root("/disk/MAG");
        tree.write_file("/disk/MAG/1.DAT", "x");
        tree.write_file("/disk/MAG/install", "x");
        tree.write_file("/disk/MAG/qv_data/C.EXE", "x");
        tree.write_file("/disk/MAG/qv_data/emu.com", "x");
        tree.add_dir("/disk/MAG/Sub/Deeper");
        tree.write_file("/disk/outside.txt", "x");
        return tree;
    }();
    return host;
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

bool same(const host_path& a, const host_path& b)
{
    return a.error == b.error && a.found == b.found && a.dir == b.dir && a.leaf == b.leaf;
}

std::string with_separator(std::string path, char from, char to)
{
    for (char& c : path)
        if (c == from)
            c = to;
    return path;
}

std::string in_upper_case(std::string path)
{
    for (char& c : path)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake_dos_host& host = magazine();
    const std::string path(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
    const host_path resolved = resolve_dos_path(host, path);

    require(resolved.error == 0 || resolved.error == dos_error::path_not_found);
    require(resolved.dir.empty() || resolved.dir.back() == '/');
    if (resolved.error == 0 && resolved.found && !resolved.given_leaf.empty())
        require(same_dos_name(resolved.leaf, resolved.given_leaf) || resolved.leaf == "." || resolved.leaf == "..");
    // Never above drive C:'s root, however many ".." the name holds.
    if (resolved.error == 0 && resolved.found && resolved.dir.starts_with("/"))
        require(resolved.dir.starts_with("/disk/MAG/"));
    if (const char drive = dos_drive_of(path); drive != 0 && drive != host_drive)
        require(resolved.error == dos_error::path_not_found);

    require(same(resolved, resolve_dos_path(host, with_separator(path, '/', '\\'))));
    require(same(resolved, resolve_dos_path(host, with_separator(path, '\\', '/'))));
    const host_path upper = resolve_dos_path(host, in_upper_case(path));
    require(upper.error == resolved.error && upper.found == resolved.found);
    if (resolved.found)
        require(upper.full() == resolved.full());
    return 0;
}
