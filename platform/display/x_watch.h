#pragma once
// A window's X connection watched by our own handlers: Xlib's print a message and exit, and the
// exit's handlers then ran SDL on the dead connection, where it spins for good. A lost connection
// ends the program through `lost`; a window destroyed by another client is a close.

#include <cstdint>

namespace display_x {

// Called from inside Xlib once the connection is gone. It must end the program: returning would put
// Xlib and SDL back on the dead connection.
using lost_handler = void (*)();

// Our handlers in place of Xlib's, for every connection of the process: from SDL's start on, so a
// loss while the window is being made is caught too.
void take_handlers(lost_handler lost);
// The window (an X window id) whose destruction by another client is a close.
void watch(std::uint64_t window);
// An X event (an XEvent*) that SDL passed on: the watched window's DestroyNotify marks it gone.
void note_event(const void* event);

// Runs `teardown` (SDL closing the window); a connection lost meanwhile cuts it short instead of
// ending the program.
void close_guarded(void (*teardown)(void*), void* context);

// True once the connection was lost or the watched window destroyed: SDL and Xlib are not to be
// called on it again.
bool window_gone();

} // namespace display_x
