// libFuzzer target for the record of a showing, the one parser of bytes from outside in the
// launcher; the corpus beside it is replayed as a test. Each input is tried as a whole record and
// as a record's body under a correct header, so the checksum does not hide the body's parser.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "advlaunch/advert_journal.h"

namespace {

std::string little_endian(uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

void check(std::string_view bytes)
{
    const std::optional<advert_journal> journal = decode_journal(bytes);
    if (!journal)
        return;
    // What is taken is exactly what would be written for it: nothing half read, nothing ignored.
    if (encode_journal(*journal) != bytes)
        std::abort();
    for (const journal_entry& entry : journal->entries) {
        for (const std::string_view name : {std::string_view(entry.stored_name), std::string_view(entry.working_name)})
            if (name.empty() || name.find_first_of("/\\:") != name.npos || name == "." || name == "..")
                std::abort();
        if (entry.prefix.size() > entry.size || (entry.readable && entry.what != journal_entry::kind::regular))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    const uint32_t sum = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
    check("QVAJRNL1" + little_endian(static_cast<uint32_t>(size)) + little_endian(sum) + std::string(bytes));
    return 0;
}
