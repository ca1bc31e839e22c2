#include "advlaunch/advert_journal.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include "advlaunch/data_files.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace {

// "QVAJRNL" and the form's version.
constexpr std::string_view magic = "QVAJRNL1";
constexpr size_t header_size = 16; // magic, body length, CRC-32 of the body
constexpr size_t longest_name = 12; // DOS: 8 + "." + 3
constexpr size_t most_entries = 16;
constexpr size_t largest_record = 1 << 20;

void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t checksum(std::string_view bytes)
{
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool is_bare_dos_name(std::string_view name)
{
    return !name.empty() && name.size() <= longest_name && name != "." && name != ".."
        && std::none_of(name.begin(), name.end(),
            [](char c) { return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20; });
}

// Reads fields from the front of the bytes; any read past the end marks the whole as bad.
class reader {
public:
    explicit reader(std::string_view bytes)
        : rest_(bytes)
    {
    }
    uint64_t number(int bytes)
    {
        if (rest_.size() < static_cast<size_t>(bytes)) {
            bad_ = true;
            rest_ = {};
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t{static_cast<unsigned char>(rest_[static_cast<size_t>(i)])} << (8 * i);
        rest_.remove_prefix(static_cast<size_t>(bytes));
        return value;
    }
    std::string text(size_t length)
    {
        if (rest_.size() < length) {
            bad_ = true;
            rest_ = {};
            return {};
        }
        std::string value(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return value;
    }
    bool done() const { return !bad_ && rest_.empty(); }
    bool bad() const { return bad_; }

private:
    std::string_view rest_;
    bool bad_ = false;
};

// The file name stands for, as the DOS layer finds it: 0, -1 when there is none, or the DOS number
// of a listing that failed.
int find(dos_host& host, std::string_view name, host_path& file, dos_listings& listings)
{
    file = resolve_dos_path(host, name, listings);
    if (file.error != 0)
        return file.error;
    return file.found ? 0 : -1;
}

// Whether the file at path is the one the entry describes: the same length, and every prefix
// byte either as stored or flipped with the key, as any moment of a showing leaves it.
int is_entry(
    dos_host& host, const std::string& path, const journal_entry& entry, uint8_t key, bool& match, std::string& now)
{
    match = false;
    dos_host::file_start start;
    const int e = host.inspect_file(path, entry.prefix.size(), start);
    // Listed but not to be looked at (a dangling link) is what the record saw too.
    if (entry.what == journal_entry::kind::other) {
        match = e != 0 || !start.regular;
        return 0;
    }
    if (e != 0)
        return e;
    if (!start.regular || start.size != entry.size || (entry.readable && !start.readable))
        return 0;
    now = start.bytes;
    match = now.size() == entry.prefix.size();
    for (size_t i = 0; match && i < now.size(); ++i)
        match = now[i] == entry.prefix[i] || static_cast<uint8_t>(now[i] ^ entry.prefix[i]) == key;
    return 0;
}

// Whether a file of the advert lies under its working name.
bool revealed(dos_host& host)
{
    dos_listings listings;
    return std::any_of(data_file_table.begin(), data_file_table.end(), [&](const data_file& row) {
        const host_path file = resolve_dos_path(host, row.working_name, listings);
        return file.error != 0 || file.found;
    });
}

} // namespace

std::string encode_journal(const advert_journal& journal)
{
    std::string body;
    put(body, journal.key, 1);
    put(body, journal.entries.size(), 1);
    for (const journal_entry& entry : journal.entries) {
        put(body, static_cast<uint8_t>(entry.what), 1);
        put(body, entry.readable ? 1 : 0, 1);
        put(body, entry.stored_name.size(), 1);
        body += entry.stored_name;
        put(body, entry.working_name.size(), 1);
        body += entry.working_name;
        put(body, entry.size, 8);
        put(body, entry.prefix.size(), 2);
        body += entry.prefix;
    }
    std::string out(magic);
    put(out, body.size(), 4);
    put(out, checksum(body), 4);
    return out + body;
}

std::optional<advert_journal> decode_journal(std::string_view bytes)
{
    if (bytes.size() < header_size || bytes.size() > largest_record || !bytes.starts_with(magic))
        return {};
    reader header(bytes.substr(magic.size(), header_size - magic.size()));
    const uint64_t length = header.number(4);
    const uint64_t sum = header.number(4);
    const std::string_view body = bytes.substr(header_size);
    if (length != body.size() || sum != checksum(body))
        return {};
    reader in(body);
    advert_journal journal;
    journal.key = static_cast<uint8_t>(in.number(1));
    const uint64_t count = in.number(1);
    if (count == 0 || count > most_entries)
        return {};
    for (uint64_t i = 0; i < count && !in.bad(); ++i) {
        journal_entry& entry = journal.entries.emplace_back();
        const uint64_t what = in.number(1), readable = in.number(1);
        entry.stored_name = in.text(in.number(1));
        entry.working_name = in.text(in.number(1));
        entry.size = in.number(8);
        entry.prefix = in.text(in.number(2));
        if (what > 2 || readable > 1 || !is_bare_dos_name(entry.stored_name) || !is_bare_dos_name(entry.working_name))
            return {};
        entry.what = static_cast<journal_entry::kind>(what);
        entry.readable = readable == 1;
        const bool regular = entry.what == journal_entry::kind::regular;
        if ((entry.readable && !regular) || (!regular && entry.size != 0) || (!entry.readable && !entry.prefix.empty())
            || entry.prefix.size() > entry.size)
            return {};
    }
    if (!in.done())
        return {};
    return journal;
}

std::optional<advert_journal> journal_of_stored_files(dos_host& host)
{
    advert_journal journal;
    journal.key = prefix_key;
    for (const data_file& row : data_file_table) {
        journal_entry& entry = journal.entries.emplace_back();
        entry.stored_name = row.stored_name;
        entry.working_name = row.working_name;
        const size_t prefix_length = static_cast<size_t>(std::max(row.count - 1, 0));
        dos_host::file_start start;
        // The exact name first, as the DOS layer takes it; another case needs a listing.
        int e = host.inspect_file(row.stored_name, prefix_length, start);
        if (e == ENOENT) {
            host_path file;
            dos_listings listings;
            const int found = find(host, row.stored_name, file, listings);
            if (found < 0)
                continue;
            if (found > 0)
                return {};
            e = host.inspect_file(file.full(), prefix_length, start);
        }
        // One that cannot be looked at (a dangling link) is recorded as something else, so the
        // record still covers the other six.
        if (e != 0 && e != ENOENT && e != ELOOP && e != EACCES)
            return {};
        if (e != 0)
            start = {};
        entry.what = start.regular ? journal_entry::kind::regular : journal_entry::kind::other;
        entry.readable = start.regular && start.readable;
        entry.size = start.regular ? start.size : 0;
        entry.prefix = entry.readable ? start.bytes : std::string();
    }
    return journal;
}

bool fits_table(const advert_journal& journal)
{
    if (journal.key != prefix_key || journal.entries.size() != data_file_table.size())
        return false;
    for (size_t i = 0; i < data_file_table.size(); ++i) {
        const journal_entry& entry = journal.entries[i];
        const data_file& row = data_file_table[i];
        const uint64_t prefix
            = entry.readable ? std::min<uint64_t>(static_cast<uint64_t>(row.count - 1), entry.size) : 0;
        if (entry.stored_name != row.stored_name || entry.working_name != row.working_name
            || entry.prefix.size() != prefix)
            return false;
    }
    return true;
}

bool write_journal(dos_host& host, const advert_journal& journal)
{
    return host.create_file(journal_name, encode_journal(journal), true) == 0;
}

void remove_journal_when_settled(dos_host& host)
{
    // Every entry DOS would take for a name of the table, in any case, then the folder.
    std::vector<std::string> names, paths;
    if (host.list_dir(".", names) != 0)
        return;
    for (const std::string& name : names)
        if (std::any_of(data_file_table.begin(), data_file_table.end(), [&](const data_file& row) {
                return same_dos_name(name, row.stored_name) || same_dos_name(name, row.working_name);
            }))
            paths.push_back(name);
    paths.push_back(".");
    // A host that cannot flush is taken as it is.
    const int e = host.sync_paths(paths);
    if ((e != 0 && e != ENOSYS) || host.remove_file(journal_name) != 0)
        return;
    host.sync_paths({"."});
}

void remove_journal(dos_host& host)
{
    host.remove_file(journal_name);
}

uint16_t lock_folder(dos_host& host)
{
    return host.lock_dir(".", folder_lock_wait) == EWOULDBLOCK ? dos_error::sharing_violation : 0;
}

repair_result repair_from_journal(dos_host& host)
{
    repair_result result;
    dos_host::file_start record;
    if (const int e = host.inspect_file(journal_name, largest_record + 1, record)) {
        if (e != ENOENT) {
            result.result = repair_result::outcome::unreadable;
            result.error = dos_error_from_host(e, dos_target::file);
        }
        return result;
    }
    if (!record.regular || !record.readable) {
        result.result = repair_result::outcome::unreadable;
        result.error = dos_error::access_denied;
        return result;
    }
    const std::optional<advert_journal> journal = decode_journal(record.bytes);
    if (!journal || !fits_table(*journal)) {
        // A record cut short by a kill while it was written came before the first change; with a file
        // revealed it is all there is to put the advert back from, so it stays.
        if (revealed(host)) {
            result.result = repair_result::outcome::damaged;
            result.error = dos_error::crc_error;
            return result;
        }
        remove_journal(host);
        result.result = repair_result::outcome::dropped;
        return result;
    }
    // The first failure is the one reported; the other files still go back.
    const auto fail = [&](uint16_t error, const std::string& name) {
        if (result.result == repair_result::outcome::failed)
            return;
        result.result = repair_result::outcome::failed;
        result.error = error;
        result.name = name;
    };
    for (const journal_entry& entry : journal->entries) {
        if (entry.what == journal_entry::kind::absent)
            continue;
        dos_listings listings;
        host_path stored, working;
        const int stored_found = find(host, entry.stored_name, stored, listings);
        const int working_found = find(host, entry.working_name, working, listings);
        if (stored_found > 0 || working_found > 0) {
            fail(static_cast<uint16_t>(std::max(stored_found, working_found)), entry.stored_name);
            continue;
        }
        // Under its stored name only its bytes can differ; under its working name it goes back too.
        bool match = false;
        std::string now;
        const host_path* file = nullptr;
        int e = 0;
        if (stored_found == 0) {
            e = is_entry(host, stored.full(), entry, journal->key, match, now);
            if (e == 0 && match)
                file = &stored;
        }
        if (e == 0 && !file && working_found == 0) {
            e = is_entry(host, working.full(), entry, journal->key, match, now);
            if (e == 0 && match)
                file = &working;
        }
        const std::string& name = file == &working ? entry.working_name : entry.stored_name;
        if (e == 0 && file && entry.readable && now != entry.prefix)
            e = host.overwrite_start(file->full(), entry.prefix);
        if (e != 0) {
            fail(dos_error_from_host(e, dos_target::file), name);
            continue;
        }
        if (!file)
            continue;
        if (file == &working) {
            if (const uint16_t code = dos_rename(host, entry.working_name, entry.stored_name)) {
                fail(code, entry.working_name);
                continue;
            }
        }
        if (file == &working || now != entry.prefix)
            result.put_back.push_back(name);
    }
    if (result.result == repair_result::outcome::failed)
        return result;
    remove_journal_when_settled(host);
    result.result = repair_result::outcome::repaired;
    dos_listings after;
    for (const data_file& row : data_file_table) {
        host_path file = resolve_dos_path(host, row.stored_name, after);
        if (file.error == 0 && !file.found)
            result.missing.push_back(row.stored_name);
        file = resolve_dos_path(host, row.working_name, after);
        if (file.error == 0 && file.found)
            result.left.push_back(file.leaf);
    }
    return result;
}
