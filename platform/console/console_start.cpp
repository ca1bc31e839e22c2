#include "platform/console/console.h"

#include "platform/console/terminal_host.h"
#include "platform/console/text_console.h"

#include "platform/dos/dos.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace crt {

namespace {

constexpr uint8_t terminal_startup_attr = 0x07;

std::unique_ptr<terminal_host> terminal;

terminal_host& open_terminal(terminal_host::keyboard_use use)
{
    terminal = terminal_host::open(use, [](uint8_t exit_code) { dos::terminate_program(exit_code); });
    if (!terminal) {
        std::fprintf(stderr, "%s\n", terminal_host::open_failure());
        std::exit(1);
    }
    return *terminal;
}

text_console& start_on(terminal_host& host)
{
    static text_console terminal_console(host, terminal_startup_attr);
    use_console(terminal_console);
    return terminal_console;
}

} // namespace

void start()
{
    terminal_host& host = open_terminal(terminal_host::keyboard_use::raw_keys);
    text_console& started = start_on(host);
    dos::set_console_hooks({
        .before_child = [&host] { host.give_back(); },
        .after_child = [&host] { host.take_back(); },
        .at_end =
            [&host, &started] {
                bool had_break = started.take_pending_break();
                host.give_back();
                return had_break;
            },
    });
}

void start_output_only()
{
    start_on(open_terminal(terminal_host::keyboard_use::output_only));
    std::atexit([] { terminal->give_back(); });
}

} // namespace crt
