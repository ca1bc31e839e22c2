#include "advlaunch/advert_sequence.h"

#include <algorithm>
#include <optional>
#include <span>

#include "advlaunch/advert_journal.h"
#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"
#include "platform/console/console.h"
#include "platform/runtime/runtime.h"

#include <unistd.h>

namespace {

// A blank screen in the attribute under the cursor, blink off, cursor top-left. Output that is not
// a terminal gets nothing: it is the error line's.
void clear_terminal()
{
    if (::isatty(STDOUT_FILENO) == 1 && crt::start_output_only(false))
        crt::clear_window();
}

// A stop at the first rename leaves every file as it was, so the record goes with it.
void reveal_all(bool recorded)
{
    const data_file& first = data_file_table.front();
    dos::rename_file(first.stored_name, first.working_name);
    if (recorded && dos::pending_io_error() != 0)
        remove_journal(current_dos_host());
    dos::check_io();
    for (const data_file& row : std::span(data_file_table).subspan(1))
        rename_data_file(row.stored_name, row.working_name);
}

void hide_all()
{
    for (const data_file& row : data_file_table)
        rename_data_file(row.working_name, row.stored_name);
}

void scramble_all()
{
    for (const data_file& row : data_file_table)
        scramble_prefix(row.working_name, row.count);
}

// Another launcher or advpack at work in the folder is waited for a moment, then the launcher stops
// as DOS does for a file in use, before anything is looked at.
void take_folder()
{
    if (const uint16_t code = lock_folder(current_dos_host()))
        dos::io_error_stop(code);
}

// Whatever ended an earlier showing half way, its files go back first; one that cannot, and a record
// that cannot be read or trusted while files lie revealed, stop the launcher with that number.
void repair_earlier_showing()
{
    const repair_result repair = repair_from_journal(current_dos_host());
    using outcome = repair_result::outcome;
    if (repair.result == outcome::failed || repair.result == outcome::unreadable || repair.result == outcome::damaged)
        dos::io_error_stop(repair.error);
}

// A stored name DOS cannot tell from another entry would refuse the file's way back: found before
// anything changes, and stopped as that rename would stop.
void check_names_apart()
{
    std::vector<std::string> names;
    if (current_dos_host().list_dir(".", names) != 0)
        return;
    for (const data_file& row : data_file_table)
        if (std::count_if(names.begin(), names.end(),
                [&](const std::string& name) { return same_dos_name(name, row.stored_name); })
            > 1)
            dos::io_error_stop(dos_error::access_denied);
}

// The files' stored form goes on the disk before anything changes; without it the showing goes
// on all the same.
bool record_showing()
{
    dos_host& host = current_dos_host();
    const std::optional<advert_journal> journal = journal_of_stored_files(host);
    return journal && write_journal(host, *journal);
}

} // namespace

// Break requests only are recorded, so the file steps always run to their end; one that came
// before the player's start keeps the player from running.
void show_advert()
{
    take_folder();
    repair_earlier_showing();
    clear_terminal();
    check_names_apart();
    const bool recorded = record_showing();
    reveal_all(recorded);
    scramble_all();
    if (!runtime::break_requested())
        dos::run_program("pramuzet.exe", "pramuzet.act");
    scramble_all();
    hide_all();
    if (recorded)
        remove_journal_when_settled(current_dos_host());
    dos::terminate_program(runtime::break_requested() ? 255 : 0);
}
