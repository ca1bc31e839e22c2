// Stand-in for the magazine's reader programs: one text page naming the adapter it stands for.
// The same binary is installed as emu.com, c.exe and e.exe; its own name picks the page.

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

#include <string>
#include <string_view>

namespace {

// The comparison is exact, so it relies on lower_base_name having removed the folder and the
// capitals; any other name gets the last text.
std::string_view adapter_of(std::string_view program)
{
    if (program == "emu.com")
        return "Hercules: the emulator that lets a Hercules card show the CGA reader";
    if (program == "c.exe")
        return "CGA: the magazine's reader for CGA adapters";
    if (program == "e.exe")
        return "EGA: the magazine's reader for EGA adapters";
    return "an unknown adapter";
}

std::string lower_base_name(std::string_view path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "/demo/C.EXE" becomes "c.exe".
    std::string name(path.substr(path.find_last_of('/') + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

int main(int, char** argv)
{
    runtime::start(runtime::signal_policy::interactive);
    crt::start();
    const std::string program = lower_base_name(argv[0]);

    crt::set_text_mode(3);
    crt::set_text_background(1);
    crt::set_text_color(15);
    crt::clear_window();
    // Set after the clear, so the blue background fills the whole screen while the text stays
    // within columns 5 to 76 and rows 8 to 16.
    crt::set_window(5, 8, 76, 16);
    crt::write_text("Demo reader " + program);
    crt::write_line();
    crt::write_line();
    crt::set_text_color(14);
    crt::write_text(std::string("Stands for ") + std::string(adapter_of(program)) + ".");
    crt::write_line();
    crt::set_text_color(7);
    crt::write_text("The real reader of the issue would show the magazine here.");
    crt::write_line();
    crt::write_line();
    crt::write_text("Press any key to go on.");
    crt::write_line();
    // An extended key arrives as 0 followed by its scan code; the second read takes that code too,
    // so one key press is used up whole.
    if (crt::read_key() == 0)
        crt::read_key();
    dos::terminate_program(0);
}
