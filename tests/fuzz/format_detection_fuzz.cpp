// libFuzzer target for telling a magazine's file by its first bytes, the first reader of a file the
// user hands the launcher: any bytes give one answer, always the same, that bytes after the head
// cannot change, and an image's size is a whole number of sectors.
#include "magazine_copy/magazine_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using magazine::detect_format;
    using magazine::file_format;
    const std::span<const uint8_t> bytes(data, size);
    const magazine::detection found = detect_format(bytes);
    if (found.format == file_format::fat) {
        if (found.volume_bytes == 0 || found.volume_bytes % 512 != 0 || (data[0] != 0xEB && data[0] != 0xE9))
            std::abort();
    } else if (found.volume_bytes != 0) {
        std::abort();
    }
    // Only the head counts: more bytes after it change nothing.
    if (size >= 512) {
        std::vector<uint8_t> longer(data, data + size);
        longer.insert(longer.end(), 600, 0x5A);
        const magazine::detection again = detect_format(longer);
        if (again.format != found.format || again.volume_bytes != found.volume_bytes)
            std::abort();
    }
    return 0;
}
