/*
 * Holds the one pending DOS error number, shared by the whole process, and translates host errno
 * values into such numbers. A failed operation records its number here, and it stays until a later
 * failure replaces it or it is cleared.
 */
#include "platform/dos/dos_errors.h"

#include <cerrno>

#include "platform/dos/dos.h"

namespace dos {
namespace {

uint16_t io_error = 0;

} // namespace

uint16_t pending_io_error()
{
    return io_error;
}

void record_io_error(uint16_t code)
{
    io_error = code;
}

void clear_pending_io_error()
{
    io_error = 0;
}

} // namespace dos

uint16_t dos_error_from_host(int host_error, dos_target target)
{
    switch (host_error) {
    case ENOENT:
    case ENAMETOOLONG:
        return target == dos_target::file ? dos_error::file_not_found : dos_error::path_not_found;
    // The fault lies on the way to the name, so even a file target gets 3.
    case ENOTDIR:
    case ELOOP:
        return dos_error::path_not_found;
    case EMFILE:
    case ENFILE:
        return dos_error::too_many_open_files;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
        return dos_error::access_denied;
    case ENOMEM:
    case EAGAIN:
        return dos_error::not_enough_memory;
    case ENOEXEC:
        return dos_error::bad_format;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return dos_error::disk_full;
    case EROFS:
        return dos_error::write_protected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return dos_error::drive_not_ready;
    default:
        // Zero would land here too and become 162, so callers test for failure first.
        return dos_error::general_failure;
    }
}
