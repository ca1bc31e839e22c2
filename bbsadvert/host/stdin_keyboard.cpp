#include "bbsadvert/host/stdin_keyboard.h"

#include "platform/runtime/runtime.h"

#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace bbs {

// In the background the modes are left alone; the runtime applies them once the program is in front.
stdin_keyboard::stdin_keyboard()
{
    termios found{};
    terminal_ = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &found) == 0;
    if (terminal_)
        runtime::claim_terminal(STDIN_FILENO, runtime::key_test_modes(found), {});
}

stdin_keyboard::~stdin_keyboard()
{
    if (terminal_)
        runtime::release_terminal();
}

bool stdin_keyboard::key_waiting() const
{
    if (read_key_)
        return true;
    // Keys typed on the terminal are the foreground's; in the background there are none for us.
    if (terminal_) {
        const bool in_front = runtime::in_foreground(STDIN_FILENO);
        // Brought to the front without a stop (fg after &), no SIGCONT applies the modes: this does.
        if (in_front && !in_front_)
            runtime::reclaim_terminal();
        in_front_ = in_front;
        if (!in_front)
            return false;
    }
    // FIONREAD counts unread bytes of a terminal, a pipe and a regular file alike; 0 at end of file.
    int waiting = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0;
}

void stdin_keyboard::act_on_break()
{
    runtime::end_by_signal(SIGINT);
}

} // namespace bbs
