#pragma once
// The steps that start the console, shared by the terminal's start and the start that may choose a window.

#include "platform/console/terminal_host.h"

class text_console;

namespace crt::start_steps {

// The controlling terminal; nullptr without one, unless required: then the program ends with a message.
terminal_host* open_terminal(terminal_host::keyboard_use use, bool required, int terminal_fd = -1);
// Makes the console on that host the active one (the first host given; a program starts one console).
text_console& start_on(console_host& host);
// The console on the terminal with its keys: the child and end hooks with it.
void start_on_terminal(terminal_host& host);
// Says why on stderr and ends the program with exit code 1.
[[noreturn]] void stop(const char* message);
void end_with(uint8_t exit_code);

} // namespace crt::start_steps
