#include "advlaunch/advert_sequence.h"

#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"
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

void rename_all(bool to_working)
{
    for (const data_file& row : data_file_table)
        to_working ? rename_data_file(row.stored_name, row.working_name)
                   : rename_data_file(row.working_name, row.stored_name);
}

void scramble_all()
{
    for (const data_file& row : data_file_table)
        scramble_prefix(row.working_name, row.count);
}

} // namespace

// Break requests only are recorded, so the file steps always run to their end; one that came
// before the player's start keeps the player from running.
void show_advert()
{
    clear_terminal();
    rename_all(true);
    scramble_all();
    if (!runtime::break_requested())
        dos::run_program("pramuzet.exe", "pramuzet.act");
    scramble_all();
    rename_all(false);
    dos::terminate_program(runtime::break_requested() ? 255 : 0);
}
