#pragma once

#include <termios.h>

// Signals while the console owns the terminal. The handlers only touch what is safe in them.
namespace terminal_signals {

// SIGINT becomes a break request and SIGWINCH a resize; SIGTERM, SIGHUP and crash signals
// put the terminal back in the given modes and then end the program as the signal would.
void install(int tty_fd, const termios& modes_at_start);

// Readable after a handled signal, so a wait can include it.
int wake_fd();
void drain_wake_fd();

bool take_break_request();
bool take_resize();

} // namespace terminal_signals
