// Stand-in for the magazine's reader programs: one text page naming the adapter it stands for.
// The same binary is installed as emu.com, c.exe and e.exe; its own name picks the page.

#include "platform/console/console.h"
#include "platform/dos/dos.h"

#include <string>
#include <string_view>

namespace {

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
    std::string name(path.substr(path.find_last_of('/') + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

int main(int, char** argv)
{
    dos_start();
    console_start();
    const std::string program = lower_base_name(argv[0]);

    set_text_mode(3);
    set_text_background(1);
    set_text_color(15);
    clear_window();
    set_window(5, 8, 76, 16);
    write_text("Demo reader " + program);
    write_line();
    write_line();
    set_text_color(14);
    write_text(std::string("Stands for ") + std::string(adapter_of(program)) + ".");
    write_line();
    set_text_color(7);
    write_text("The real reader of the issue would show the magazine here.");
    write_line();
    write_line();
    write_text("Press any key to go on.");
    write_line();
    if (read_key() == 0)
        read_key();
    terminate_program(0);
}
