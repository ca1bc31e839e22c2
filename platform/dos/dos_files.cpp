// Rename and byte-record file operations.
#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace dos {

namespace {

void fail_with(uint16_t code)
{
    record_io_error(code);
}

// The file a name stands for; sets the error and gives nothing when it cannot be found.
bool existing_file(dos_host& host, std::string_view name, host_path& file)
{
    if (name.size() > dos_name_limit) {
        fail_with(dos_error::file_not_found);
        return false;
    }
    file = resolve_dos_path(host, name);
    if (file.error != 0 || !file.found) {
        fail_with(file.error != 0 ? file.error : dos_error::file_not_found);
        return false;
    }
    return true;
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
    dos_host& host = current_dos_host();
    host_path from;
    if (!existing_file(host, old_name, from))
        return;
    if (new_name.size() > dos_name_limit)
        return fail_with(dos_error::file_not_found);
    host_path to = resolve_dos_path(host, new_name);
    if (to.error != 0)
        return fail_with(to.error);
    // Never replaces a file, also not one whose name differs only in case.
    if (to.found)
        return fail_with(dos_error::access_denied);
    to.leaf = name_in_case_of(to.given_leaf, from);
    if (const int e = host.rename_no_replace(from.full(), to.full()))
        fail_with(dos_error_from_host(e, dos_target::file));
}

void open_file(byte_file& f, std::string_view name)
{
    dos_host& host = current_dos_host();
    host_path file;
    if (!existing_file(host, name, file))
        return;
    int handle = -1;
    if (const int e = host.open_read_write(file.full(), handle))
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
