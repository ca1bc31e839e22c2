// Rename and byte-record file operations.
#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace {

// The file a name stands for; its error number when it cannot be found.
uint16_t existing_file(dos_host& host, std::string_view name, host_path& file, dos_listings& listings)
{
    if (name.size() > dos_name_limit)
        return dos_error::file_not_found;
    file = resolve_dos_path(host, name, listings);
    return file.error != 0 ? file.error : file.found ? 0 : dos_error::file_not_found;
}

bool is_bare_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

} // namespace

uint16_t dos_rename(dos_host& host, std::string_view old_name, std::string_view new_name)
{
    // Both names are looked up in one listing when they share a directory.
    dos_listings listings;
    host_path from;
    if (const uint16_t code = existing_file(host, old_name, from, listings))
        return code;
    if (new_name.size() > dos_name_limit)
        return dos_error::file_not_found;
    host_path to = resolve_dos_path(host, new_name, listings);
    if (to.error != 0)
        return to.error;
    // Never replaces a file, also not one whose name differs only in case.
    if (to.found)
        return dos_error::access_denied;
    to.leaf = name_in_case_of(to.given_leaf, from);
    if (const int e = host.rename_no_replace(from.full(), to.full()))
        return dos_error_from_host(e, dos_target::file);
    return 0;
}

namespace dos {

namespace {

// Bytes the host still holds for open files reach them before the program can stop; a failure
// there came before this one.
void fail_with(uint16_t code)
{
    if (const int e = current_dos_host().flush_files())
        code = dos_error_from_host(e, dos_target::file);
    record_io_error(code);
}

bool usable(const byte_file& f)
{
    if (!f.is_open)
        fail_with(dos_error::file_not_open);
    return f.is_open;
}

} // namespace

void rename_file(std::string_view old_name, std::string_view new_name)
{
    if (const uint16_t code = dos_rename(current_dos_host(), old_name, new_name))
        fail_with(code);
}

void open_file(byte_file& f, std::string_view name)
{
    dos_host& host = current_dos_host();
    int handle = -1;
    int e = ENOENT;
    // A name that is there exactly is the file: only another case needs the directory's listing.
    if (is_bare_name(name) && name.size() <= dos_name_limit)
        e = host.open_read_write(std::string(name), handle);
    if (e == ENOENT) {
        host_path file;
        dos_listings listings;
        if (const uint16_t code = existing_file(host, name, file, listings))
            return fail_with(code);
        e = host.open_read_write(file.full(), handle);
    }
    if (e != 0)
        return fail_with(dos_error_from_host(e, dos_target::file));
    f.is_open = true;
    f.handle = handle;
    f.name = name;
}

uint8_t read_byte(byte_file& f)
{
    if (!usable(f))
        return 0;
    uint8_t byte = 0;
    bool at_end = false;
    if (const int e = current_dos_host().read_byte(f.handle, byte, at_end)) {
        fail_with(dos_error_from_host(e, dos_target::file));
    } else if (at_end) {
        fail_with(dos_error::read_past_end);
    }
    return byte;
}

void write_byte(byte_file& f, uint8_t b)
{
    if (!usable(f))
        return;
    if (const int e = current_dos_host().write_byte(f.handle, b))
        fail_with(dos_error_from_host(e, dos_target::file));
}

void close_file(byte_file& f)
{
    if (!usable(f))
        return;
    f.is_open = false;
    if (const int e = current_dos_host().close(f.handle))
        fail_with(dos_error_from_host(e, dos_target::file));
}

} // namespace dos
