// Runs the console on the terminal: the title screen, then every key read is shown in row 25.
// q ends normally, e ends with code 7, r as an error stop with 100, d waits 500 ms and then ends.
#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

#include <string>

int main()
{
    runtime::start(runtime::signal_policy::interactive);
    crt::start();
    crt::set_text_mode(3);
    draw_title_screen();
    crt::set_window(1, 25, 80, 25);
    for (;;) {
        uint8_t key = crt::read_key();
        switch (key) {
        case 'q':
            runtime::end_program(0);
        case 'e':
            runtime::end_program(7);
        case 'r':
            dos::io_error_stop(100);
        case 'd':
            crt::delay_ms(500);
            runtime::end_program(0);
        default:
            crt::write_text(std::to_string(key) + " ");
        }
    }
}
