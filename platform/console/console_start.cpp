#include "platform/console/console.h"

#include "platform/console/console_start_steps.h"
#include "platform/console/text_console.h"

#include "platform/runtime/runtime.h"

#include <cstdio>
#include <memory>
#include <string>

namespace crt {

namespace start_steps {

namespace {

constexpr uint8_t startup_attr = 0x07;

std::unique_ptr<terminal_host> terminal;

} // namespace

void end_with(uint8_t exit_code)
{
    runtime::end_program(exit_code);
}

void stop(const char* message)
{
    std::fputs(message, stderr);
    runtime::end_program(1);
}

terminal_host* open_terminal(terminal_host::keyboard_use use, bool required, int terminal_fd)
{
    terminal = terminal_host::open(use, end_with, terminal_fd);
    if (!terminal && required)
        stop((std::string(terminal_host::open_failure()) + "\n").c_str());
    return terminal.get();
}

text_console& start_on(console_host& host)
{
    static text_console console(host, startup_attr);
    use_console(console);
    return console;
}

void start_on_terminal(terminal_host& host)
{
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

} // namespace start_steps

bool start_output_only(bool required, int terminal_fd)
{
    terminal_host* host = start_steps::open_terminal(terminal_host::keyboard_use::output_only, required, terminal_fd);
    if (!host)
        return false;
    // Output alone changes only what the program writes; the rest of the terminal stays as it was.
    host->adopt(start_steps::start_on(*host).screen());
    runtime::set_end_hook([host] {
        host->give_back();
        return false;
    });
    return true;
}

} // namespace crt
