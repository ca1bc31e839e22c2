// The start of a console that reads keys: on the terminal, or in a window.
#include "platform/console/console.h"

#include "platform/console/console_start_steps.h"
#include "platform/console/text_console.h"
#include "platform/console/console_window.h"
#include "platform/display/display_module.h"
#include "platform/display/visible_drivers.h"

#include "platform/runtime/runtime.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace crt {

namespace {

// Which host the console asks for: QV_CONSOLE=terminal or window; by default the terminal when there
// is one, else a window when there is a display.
constexpr const char* form_variable = "QV_CONSOLE";

enum class console_form { either, terminal, window };

std::unique_ptr<console_window> window;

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
    start_steps::stop("QV_CONSOLE must be \"terminal\" or \"window\".\n");
}

void start_on_window(console_window& host)
{
    // A program started from here opens its console the same way.
    setenv(form_variable, "window", 1);
    text_console& started = start_steps::start_on(host);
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
        const bool required = form == console_form::terminal;
        if (terminal_host* host = start_steps::open_terminal(terminal_host::keyboard_use::raw_keys, required)) {
            start_steps::start_on_terminal(*host);
            return;
        }
    }
    // The display module is loaded only where there is a display to open the window on.
    if (!sdl_host::visible_drivers().empty()) {
        std::string why;
        const auto open
            = reinterpret_cast<open_console_window_fn>(display_module::entry(open_console_window_entry, why));
        if (open == nullptr)
            start_steps::stop(
                ("This program could not open its window: its display module could not be loaded (" + why + ").\n")
                    .c_str());
        window.reset(open(std::string(program_invocation_short_name) + " - Quorvantile #08", start_steps::end_with));
        if (window) {
            start_on_window(*window);
            return;
        }
    }
    if (form == console_form::window)
        start_steps::stop(
            "This program could not open its window: no display could be reached (DISPLAY, WAYLAND_DISPLAY).\n");
    // A terminal that is there but cannot serve says why; without any, both are named.
    if (!terminal_host::no_terminal())
        start_steps::stop((std::string(terminal_host::open_failure()) + "\n").c_str());
    start_steps::stop(
        "This program needs a terminal or a display: it could not open /dev/tty, and no display could be reached.\n");
}

} // namespace crt
