#include "bbsadvert/host/stdin_keyboard.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace bbs {
namespace {

termios saved_modes;
volatile sig_atomic_t modes_saved = 0;

void restore_modes()
{
    if (modes_saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes); // TCSANOW keeps pending input
}

void end_on_signal(int signal_number)
{
    restore_modes();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// A signal the program was started with ignored stays ignored.
void handle_unless_ignored(int signal_number)
{
    if (::signal(signal_number, end_on_signal) == SIG_IGN)
        ::signal(signal_number, SIG_IGN);
}

} // namespace

stdin_keyboard::stdin_keyboard()
{
    handle_unless_ignored(SIGINT);
    handle_unless_ignored(SIGTERM);
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0)
        return;
    modes_saved = 1;
    termios modes = saved_modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

stdin_keyboard::~stdin_keyboard()
{
    restore_modes();
    modes_saved = 0;
}

bool stdin_keyboard::key_waiting() const
{
    // FIONREAD counts unread bytes of a terminal, a pipe and a regular file alike; 0 at end of file.
    int waiting = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0;
}

void stdin_keyboard::act_on_break()
{
    end_on_signal(SIGINT);
    _exit(130); // not reached: SIGINT's default action ends the process
}

} // namespace bbs
