// The screen install shows when its menu waits for the first key, from the console model.
#pragma once

#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/null_console_host.h"
#include "platform/console/text_console.h"

#include <string_view>

// The start-up steps of the menu up to its first wait for a key.
inline text_screen menu_screen()
{
    null_console_host host;
    text_console console(host, 0x07);
    crt::use_console(console);
    crt::set_text_mode(3);
    draw_title_screen();
    crt::goto_xy(22, 11);
    crt::set_text_color(7);
    crt::write_text("Quorvantile #08  Install Version 8.01");
    crt::write_line();
    crt::set_text_color(10);
    crt::set_window(11, 13, 72, 19);
    for (std::string_view line : {"                       F1. Hercules ", "                       F2. CGA",
             "                       F3. EGA", "                       F4. VGA", "                       F5. Super-VGA",
             "                       F6. Kil\x82p\x82s"}) {
        crt::write_text(line);
        crt::write_line();
    }
    return console.screen();
}
