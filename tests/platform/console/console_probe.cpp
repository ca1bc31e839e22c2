// Runs the console on the terminal: the title screen, then every key read is shown in row 25.
// q ends normally, e ends as an error stop with code 7, d waits 500 ms and then ends.
#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

#include <string>

int main()
{
    dos_start();
    console_start();
    set_text_mode(3);
    draw_title_screen();
    set_window(1, 25, 80, 25);
    for (;;) {
        uint8_t key = read_key();
        switch (key) {
        case 'q':
            terminate_program(0);
        case 'e':
            terminate_program(7);
        case 'd':
            delay_ms(500);
            terminate_program(0);
        default:
            write_text(std::to_string(key) + " ");
        }
    }
}
