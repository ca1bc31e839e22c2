#include "platform/console/console.h"

#include "platform/console/terminal_host.h"
#include "platform/console/text_console.h"
#include "platform/console/window/window_host.h"

#include "platform/runtime/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace crt {

namespace {

constexpr uint8_t startup_attr = 0x07;

// Which host the console asks for: QV_CONSOLE=terminal or window; by default the terminal when there
// is one, else a window when there is a display.
constexpr const char* form_variable = "QV_CONSOLE";

enum class console_form { either, terminal, window };

std::unique_ptr<terminal_host> terminal;
std::unique_ptr<window_host> window;

void end_with(uint8_t exit_code)
{
    runtime::end_program(exit_code);
}

[[noreturn]] void stop(const char* message)
{
    std::fputs(message, stderr);
    runtime::end_program(1);
}

console_form asked_form()
{
    const char* value = std::getenv(form_variable);
    const std::string_view asked = value ? value : "";
    if (asked.empty())
        return console_form::either;
    if (asked == "terminal")
        return console_form::terminal;
    if (asked == "window")
        return console_form::window;
    stop("QV_CONSOLE must be \"terminal\" or \"window\".\n");
}

terminal_host* open_terminal(terminal_host::keyboard_use use, bool required)
{
    terminal = terminal_host::open(use, end_with);
    if (!terminal && required)
        stop("This program needs a terminal: it could not open /dev/tty.\n");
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

void start_on_window(window_host& host)
{
    // A program started from here opens its console the same way.
    setenv(form_variable, "window", 1);
    text_console& started = start_on(host);
    runtime::set_child_hooks([&host] { host.give_back(); }, [&host] { host.take_back(); });
    runtime::set_end_hook([&host, &started] {
        const bool had_break = started.take_pending_break();
        host.close();
        return had_break;
    });
}

} // namespace

void start()
{
    const console_form form = asked_form();
    if (form != console_form::window) {
        if (terminal_host* host
            = open_terminal(terminal_host::keyboard_use::raw_keys, form == console_form::terminal)) {
            start_on_terminal(*host);
            return;
        }
    }
    window = window_host::open(std::string(program_invocation_short_name) + " - Quorvantile #08", end_with);
    if (window) {
        start_on_window(*window);
        return;
    }
    if (form == console_form::window)
        stop("This program could not open its window: no display could be reached (DISPLAY, WAYLAND_DISPLAY).\n");
    stop("This program needs a terminal or a display: it could not open /dev/tty, and no display could be reached.\n");
}

bool start_output_only(bool required)
{
    terminal_host* host = open_terminal(terminal_host::keyboard_use::output_only, required);
    if (!host)
        return false;
    start_on(*host);
    runtime::set_end_hook([host] {
        host->give_back();
        return false;
    });
    return true;
}

} // namespace crt
