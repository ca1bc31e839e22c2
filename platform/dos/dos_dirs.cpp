// Current directory and directory change.
#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/posix_dos_host.h"

namespace dos {

void start()
{
    posix_host().take_start_folder();
}

std::string get_current_dir(uint8_t drive)
{
    // Drive 0 is the current drive and 1 is A, so 3 gives 'A' + 3 - 1 = 'C'.
    const char letter = drive == 0 ? host_drive : static_cast<char>('A' + drive - 1);
    const std::string root = std::string(1, letter) + ":\\";
    if (letter != host_drive)
        return root;
    // At the root this part is empty and the result is the bare root, the same answer a failed
    // lookup gives.
    std::optional<std::string> below = current_dir_below_root(current_dos_host());
    // A host name with a backslash in it cannot be written as a DOS path.
    if (!below || below->find('\\') != std::string::npos)
        return root;
    std::replace(below->begin(), below->end(), '/', '\\');
    return root + *below;
}

void change_dir(std::string_view path)
{
    // An empty path changes nothing and records no error.
    if (path.empty())
        return;
    const char drive = dos_drive_of(path);
    if (drive != 0) {
        if (drive != host_drive) {
            record_io_error(dos_error::invalid_drive);
            return;
        }
        // A drive alone, such as "C:", names no directory, so the current one stays.
        if (path.size() == 2)
            return;
    }
    if (path.size() > dos_dir_limit) {
        record_io_error(dos_error::path_not_found);
        return;
    }
    dos_host& host = current_dos_host();
    const host_path dir = resolve_dos_path(host, path);
    if (dir.error != 0) {
        record_io_error(dir.error);
        return;
    }
    // Resolving already yields DOS numbers, but this is a host error and needs translating; the
    // directory target turns a missing name into 3 rather than 2.
    if (const int e = host.change_dir(dir.full()))
        record_io_error(dos_error_from_host(e, dos_target::directory));
}

} // namespace dos
