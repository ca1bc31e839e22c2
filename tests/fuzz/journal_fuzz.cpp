// libFuzzer target for the record of a showing, the one parser of bytes from outside in the
// launcher; the corpus beside it is replayed as a test. Each input is tried as a whole record and
// as a record's body under a correct header, so the checksum does not hide the body's parser; each
// record that is taken is then obeyed by a repair of a revealed advert.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "advlaunch/advert_journal.h"
#include "advlaunch/data_files.h"
#include "tests/support/fake_dos_host.h"

namespace {

std::string little_endian(uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Whatever the record says, a repair renames only between a row's two names and changes no byte
// past a row's prefix nor any file's length.
void repair_under(std::string_view record)
{
    fake_dos_host host;
    std::vector<std::string> plain;
    for (const data_file& row : data_file_table) {
        std::string bytes;
        for (size_t i = 0; i < static_cast<size_t>(row.count) + 7; ++i)
            bytes += static_cast<char>('a' + i % 26);
        host.write_file(row.working_name, bytes);
        plain.push_back(bytes);
    }
    host.write_file(journal_name, record);
    repair_from_journal(host);
    std::vector<std::string> names = host.dir_names();
    std::erase(names, journal_name);
    if (names.size() != data_file_table.size())
        std::abort();
    for (size_t i = 0; i < data_file_table.size(); ++i) {
        const data_file& row = data_file_table[i];
        const bool stored = host.exists(row.stored_name), working = host.exists(row.working_name);
        if (stored == working)
            std::abort();
        const std::string now = host.read_file(stored ? row.stored_name : row.working_name);
        const size_t prefix = static_cast<size_t>(row.count - 1);
        if (now.size() != plain[i].size() || now.substr(prefix) != plain[i].substr(prefix))
            std::abort();
    }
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
    repair_under(bytes);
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
