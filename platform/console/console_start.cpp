#include "platform/console/console.h"

#include "platform/console/terminal_host.h"
#include "platform/console/text_console.h"

#include "platform/runtime/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace crt {

namespace {

constexpr uint8_t terminal_startup_attr = 0x07;

std::unique_ptr<terminal_host> terminal;

terminal_host* open_terminal(terminal_host::keyboard_use use, bool required)
{
    terminal = terminal_host::open(use, [](uint8_t exit_code) { runtime::end_program(exit_code); });
    if (!terminal && required) {
        std::fprintf(stderr, "%s\n", terminal_host::open_failure());
        runtime::end_program(1);
    }
    return terminal.get();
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
    terminal_host& host = *open_terminal(terminal_host::keyboard_use::raw_keys, true);
    text_console& started = start_on(host);
    runtime::set_child_hooks([&host] { host.give_back(); }, [&host] { host.take_back(); });
    runtime::set_end_hook([&host, &started] {
        // Keys typed from here on are the shell's; only a Ctrl-C still counts.
        host.stop_reading();
        const bool had_break = started.take_pending_break();
        host.give_back();
        return had_break;
    });
}

bool start_output_only(bool required)
{
    terminal_host* host = open_terminal(terminal_host::keyboard_use::output_only, required);
    if (!host)
        return false;
    // Output alone changes only what the program writes; the rest of the terminal stays as it was.
    host->adopt(start_on(*host).screen());
    runtime::set_end_hook([host] {
        host->give_back();
        return false;
    });
    return true;
}

} // namespace crt
