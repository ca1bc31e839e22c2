#include "install/launch_reader.h"

#include "platform/console/console.h"
#include "platform/dos/dos.h"

std::string saved_dir;

void launch_reader(dos::display_adapter adapter, std::span<const std::string_view> reader_programs)
{
    crt::set_window(1, 1, 80, 25);
    crt::set_text_mode(3);
    crt::set_text_color(7);
    crt::set_text_background(0);
    crt::clear_window();

    saved_dir = dos::get_current_dir(0);
    // Plain concatenation: in the root this gives two backslashes, which the DOS layer reads as one.
    std::string data_path = saved_dir + "\\qv_data";
    if (data_path.size() > 255)
        data_path.resize(255);
    dos::change_dir(data_path);

    // One after the other, each to its end; consecutive DOS readers share one emulated machine, so
    // what emu.com leaves resident is there for c.exe.
    dos::run_programs(reader_programs, "", adapter);
}
