// advpack [--unpack | --repair] DIR: turns the advert's seven working-named files in DIR into their
// stored form for the configured prefix key, or back; --repair puts the files of a showing that was
// cut short back in their stored form. Names are found as the launcher finds them, and everything is
// checked before the first change: a directory not in the expected state is left as it is.
// Only one launcher or advpack works in a directory at a time.
// Exit codes: 0 done (--repair: files put back), 1 refused or failed (a message says why), 2 usage,
// 3 --repair found nothing to do, 4 another launcher or advpack is at work in DIR.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "advlaunch/advert_journal.h"
#include "advlaunch/data_files.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_path.h"

namespace {

// Stays as typed on the command line and is used for messages; after main has changed into the
// directory, file work goes through "." and bare names.
const char* dir_name = "";

// Goes to stderr, as do the success lines of --repair; stdout gets nothing but the --help text.
void complain(const std::string& what)
{
    std::fprintf(stderr, "advpack: %s: %s\n", dir_name, what.c_str());
}

// The counter in scramble_prefix starts at 1 and stops on reaching count, so a count of 5 covers 4
// bytes. The count must be at least 1: a negative difference would become a huge size in the cast.
size_t prefix_length(const data_file& row)
{
    return static_cast<size_t>(row.count - 1);
}

// The one entry DOS takes for name, if any; two that differ only in case are refused.
std::optional<std::string> single_file(dos_host& host, const char* name, bool& ready)
{
    // ready is cleared on trouble and never set, so one bad name among the rows keeps the caller's
    // answer at false.
    std::vector<std::string> variants;
    if (const int e = case_variants(host, "", name, variants)) {
        complain(std::string("its files cannot be listed: ") + std::strerror(e));
        ready = false;
        return {};
    }
    // The first variant is still returned, so the caller goes on checking that file instead of
    // also reporting it as absent.
    if (variants.size() > 1) {
        complain(variants[0] + " and " + variants[1] + " differ only in case");
        ready = false;
    }
    if (variants.empty())
        return {};
    return variants.front();
}

// Problems with single files are gathered, so one run names them all; a folder that cannot be
// listed or an existing record ends the check at once.
bool ready_to_convert(dos_host& host, bool unpack)
{
    std::vector<std::string> names;
    // Trying the listing once here gives a single message, where single_file would complain again
    // for name after name.
    if (const int e = host.list_dir(".", names)) {
        complain(std::string("its files cannot be listed: ") + std::strerror(e));
        return false;
    }
    bool ready = true;
    dos_host::file_start record;
    // Any answer but ENOENT counts as a record, even one that cannot be looked at, because the
    // conversion's own record would take the same name.
    if (host.inspect_file(journal_name, 0, record) != ENOENT) {
        complain(std::string("a showing was cut short (") + journal_name + "): run advpack --repair first");
        return false;
    }
    // A rename refused after the prefix was changed would leave a file scrambled under its working name.
    if (::access(".", W_OK | X_OK) != 0) {
        complain("its files cannot be renamed");
        ready = false;
    }
    for (const data_file& row : data_file_table) {
        const char* from = unpack ? row.stored_name : row.working_name;
        const char* to = unpack ? row.working_name : row.stored_name;
        const std::optional<std::string> source = single_file(host, from, ready);
        if (!source) {
            complain(std::string("no file ") + from);
            ready = false;
        } else {
            dos_host::file_start start;
            int handle = -1;
            const int e = host.inspect_file(*source, 0, start);
            if (e != 0 || !start.regular) {
                complain(*source + (e != 0 ? std::string(": ") + std::strerror(e) : " is not a regular file"));
                // A file exactly as long as its prefix passes: with a count of 5, 4 bytes are
                // enough and 3 are refused.
                ready = false;
            } else if (start.size < prefix_length(row)) {
                complain(*source + " is shorter than its " + std::to_string(prefix_length(row)) + "-byte prefix");
                // Opening for writing is the test itself; nothing is written, and the handle is
                // closed again at once.
                ready = false;
            } else if (const int refused = host.open_read_write(*source, handle)) {
                complain(*source + (refused == EACCES ? " is read-only" : std::string(": ") + std::strerror(refused)));
                ready = false;
            } else {
                host.close(handle);
            }
        }
        // The target must be free in any case of its letters, since names differing only in case
        // are one name to DOS.
        if (const std::optional<std::string> taken = single_file(host, to, ready)) {
            complain(*taken + " is there already");
            ready = false;
        }
    }
    return ready;
}

// The stored form the conversion starts from (unpack) or ends in (pack), so that a conversion cut
// short can be repaired like a showing.
std::optional<advert_journal> stored_form(dos_host& host, bool unpack)
{
    // Before unpacking, the files already lie in their stored form, so the record is taken from
    // them as they are.
    if (unpack)
        return journal_of_stored_files(host);
    advert_journal journal;
    journal.key = prefix_key;
    for (const data_file& row : data_file_table) {
        dos_host::file_start start;
        if (host.inspect_file(resolve_dos_path(host, row.working_name).full(), prefix_length(row), start) != 0
            || !start.readable)
            return {};
        // XOR with the key gives the stored bytes without touching the file. It is its own
        // inverse: with a key of 0x20, 0x41 becomes 0x61, and 0x61 becomes 0x41 again.
        for (char& c : start.bytes)
            c = static_cast<char>(c ^ prefix_key);
        journal.entries.push_back(
            {row.stored_name, row.working_name, journal_entry::kind::regular, true, start.size, start.bytes});
    }
    return journal;
}

// Takes the files one by one, prefix first and rename second, and stops at the first failure
// without undoing the rows already converted. Applying it twice to a prefix would restore the old
// bytes, so it relies on ready_to_convert having found the whole set in the expected state.
int convert(dos_host& host, bool unpack)
{
    if (!ready_to_convert(host, unpack))
        return 1;
    // Must be taken before the loop changes any byte. Since a repair always works towards the
    // stored form, it completes a pack that was cut short but undoes an unpack. Without a record
    // the conversion still runs, and a failure message then leaves out the advice to repair.
    const std::optional<advert_journal> journal = stored_form(host, unpack);
    const bool recorded = journal && write_journal(host, *journal);
    for (const data_file& row : data_file_table) {
        const char* from = unpack ? row.stored_name : row.working_name;
        const char* to = unpack ? row.working_name : row.stored_name;
        const std::string path = resolve_dos_path(host, from).full();
        dos_host::file_start start;
        int e = host.inspect_file(path, prefix_length(row), start);
        if (e == 0) {
            for (char& c : start.bytes)
                c = static_cast<char>(c ^ prefix_key);
            e = host.overwrite_start(path, start.bytes);
        }
        // Two kinds of number are kept apart: e is a host errno, code a DOS error from the rename,
        // which is tried only when the prefix was rewritten.
        uint16_t code = 0;
        if (e == 0)
            code = dos_rename(host, from, to);
        if (e != 0 || code != 0) {
            complain(std::string(from) + " could not be converted ("
                + (e != 0 ? std::strerror(e) : "DOS error " + std::to_string(code)) + ")"
                + (recorded ? "; advpack --repair puts the files back in the stored form" : ""));
            return 1;
        }
    }
    // Reached only when all rows are converted; an earlier return leaves the record in place for
    // --repair.
    remove_journal_when_settled(host);
    return 0;
}

namespace exit_code {
// The usage text and the comment at the top repeat these numbers, so a change has to be made in
// all three places.
constexpr int done = 0, failed = 1, usage = 2, nothing_to_do = 3, busy = 4;
}

// Separates with single spaces and puts none at the ends: "a" and "b" give "a b", and an empty
// list gives an empty text.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

int repair(dos_host& host)
{
    const repair_result result = repair_from_journal(host);
    using outcome = repair_result::outcome;
    // Every outcome except repaired returns from inside the switch, so the code after it can rely
    // on the lists filled for a finished repair.
    switch (result.result) {
    // Without a record the files are not examined, so this exit code does not tell which form they
    // are in.
    case outcome::no_record:
        complain("no showing was cut short; nothing to repair");
        return exit_code::nothing_to_do;
    case outcome::unreadable:
        complain(
            std::string(journal_name) + " cannot be read (DOS error " + std::to_string(result.error) + "); it is kept");
        return exit_code::failed;
    case outcome::dropped:
        complain(std::string("removed ") + journal_name + ", cut short while it was written, before any file changed");
        return exit_code::nothing_to_do;
    case outcome::damaged:
        complain(std::string(journal_name)
            + " is damaged or not this launcher's (its length, checksum, key or names do not match) while files"
              " lie under working names; it is kept: put the files back by hand, then remove it");
        return exit_code::failed;
    case outcome::repaired:
        break;
    case outcome::failed:
        complain(result.name + " cannot be put back (DOS error " + std::to_string(result.error) + ")");
        return exit_code::failed;
    }
    // These are the names the files had before the repair: the working name for one renamed back,
    // the stored name for one whose bytes alone were restored.
    for (const std::string& name : result.put_back)
        complain("put back " + name);
    if (!result.missing.empty())
        complain("missing: " + joined(result.missing));
    if (!result.left.empty())
        complain("left under working names, not recognisably the advert's: " + joined(result.left));
    // Files that are missing or not recognised make the run fail although the outcome is repaired,
    // so a script does not take an incomplete advert for a good one.
    if (!result.missing.empty() || !result.left.empty()) {
        complain("the advert is not complete");
        return exit_code::failed;
    }
    // Happens when the record was written but the run ended before its first change, or after the
    // last file was already back.
    if (result.put_back.empty()) {
        complain("nothing had to be put back; the advert is in its stored form");
        return exit_code::nothing_to_do;
    }
    complain("the advert is in its stored form");
    return exit_code::done;
}

void print_usage(std::FILE* to)
{
    std::fprintf(to,
        "usage: advpack [--unpack | --repair] [--] DIR\n"
        "  hides the seven files of the sound advert in DIR as 1.dat to 7.dat with scrambled\n"
        "  prefixes (key %u); --unpack gives them back their working names and plain prefixes;\n"
        "  --repair puts back the files of a showing that was cut short\n"
        "  exit codes: 0 done, 1 refused or failed, 2 usage, 3 nothing to repair,\n"
        "  4 another advlaunch or advpack is at work in DIR\n",
        prefix_key);
}

} // namespace

int main(int argc, char** argv)
{
    bool unpack = false, repairing = false;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string_view arg = argv[at];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return exit_code::done;
        }
        // Lets a directory whose name begins with a dash be given, as in "advpack -- -old".
        if (arg == "--") {
            ++at;
            break;
        }
        if (!arg.starts_with("-"))
            break;
        // One mode at most: a second option is refused even when it repeats the first. A lone "-"
        // also ends up here, as an unknown option.
        if (unpack || repairing || (arg != "--unpack" && arg != "--repair")) {
            print_usage(stderr);
            return exit_code::usage;
        }
        (arg == "--unpack" ? unpack : repairing) = true;
    }
    // Exactly one argument must be left. For "advpack --unpack X", argc is 3 and at is 2; with no
    // directory at equals argc, and with two it is too small.
    if (at != argc - 1) {
        print_usage(stderr);
        return exit_code::usage;
    }
    dir_name = argv[at];
    if (::chdir(dir_name) != 0) {
        complain(
            errno == ENOTDIR ? std::string("not a directory") : std::string("cannot enter: ") + std::strerror(errno));
        return exit_code::failed;
    }
    dos_host& host = current_dos_host();
    // Has to follow the chdir, because the lock is taken on ".", and to precede all checks, so
    // that their findings still hold during the changes. No return path releases it; it lasts
    // until the process ends.
    if (lock_folder(host) != 0) {
        complain("another advlaunch or advpack is at work in it; try again when it has ended");
        return exit_code::busy;
    }
    if (repairing)
        return repair(host);
    return convert(host, unpack) == 0 ? exit_code::done : exit_code::failed;
}
