// The record of a showing in progress, kept beside the data files while their names or prefixes
// differ from the stored form: whatever ends the launcher (a kill, a power cut), the next start
// puts every file back from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host.h"

// A hidden name: never a DOS name, so no DOS program sees it.
constexpr const char* journal_name = ".advlaunch-journal";

struct journal_entry {
    enum class kind : uint8_t { absent = 0, regular = 1, other = 2 };
    std::string stored_name;
    std::string working_name;
    kind what = kind::absent;
    bool readable = false; // a regular file whose prefix could be read
    uint64_t size = 0;
    std::string prefix; // its first bytes in the stored form: count - 1 of them, fewer in a short file
    bool operator==(const journal_entry&) const = default;
};

struct advert_journal {
    uint8_t key = 0;
    std::vector<journal_entry> entries;
    bool operator==(const advert_journal&) const = default;
};

// The bytes of the record file; decode_journal takes back exactly what encode_journal made and
// refuses everything else (a record cut short, a changed byte, a name that is not a bare DOS name).
std::string encode_journal(const advert_journal& journal);
std::optional<advert_journal> decode_journal(std::string_view bytes);

// The data files as they lie under their stored names now; nothing when one of them cannot be
// looked at (the listing or the file refused).
std::optional<advert_journal> journal_of_stored_files(dos_host& host);

// Whether the record is one of this launcher's: its key, and the table's seven pairs of names in
// order, each with the table's prefix length (shorter only for a shorter file). Nothing else is obeyed.
bool fits_table(const advert_journal& journal);

// On the disk, flushed, before anything changes; false when that cannot be done.
bool write_journal(dos_host& host, const advert_journal& journal);
// Removes the record once the changes it covers are on the disk: every file under a name of the
// table and the folder are flushed first, the removal after. A flush that fails keeps the record.
void remove_journal_when_settled(dos_host& host);
// For a record whose files never changed.
void remove_journal(dos_host& host);

// Only one launcher, advpack or repair works on a folder at a time: the folder's lock, held until the
// process ends. A holder is waited for this long.
constexpr std::chrono::milliseconds folder_lock_wait{1000};
// 0, or sharing_violation when another process still holds the folder after the wait. A file system
// without locks (some network mounts) has the run go on without.
uint16_t lock_folder(dos_host& host);

struct repair_result {
    enum class outcome {
        no_record, // nothing to repair
        unreadable, // a record that cannot be read: kept
        dropped, // a record cut short while it was written, before any file changed: removed
        damaged, // a record cut short, changed or not this launcher's while files lie revealed: kept
        repaired, // every file that is recognisably the advert's is back in its stored form
        failed, // a file could not be put back: the record stays
    } result
        = outcome::no_record;
    uint16_t error = 0; // for failed, unreadable and damaged: the DOS number of what failed
    std::string name; // for failed: the file
    std::vector<std::string> put_back; // working names renamed back or stored names whose bytes were restored
    // The folder afterwards, for repaired: stored names with no file, working names still there.
    std::vector<std::string> missing;
    std::vector<std::string> left;
};

// Puts every file the record names back to its stored name and stored bytes, then removes the
// record. A file that is neither under its stored nor under its working name, or whose length or
// prefix shows it is not the advert's, is left as it is.
repair_result repair_from_journal(dos_host& host);
