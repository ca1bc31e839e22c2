#include "platform/console/terminal_host.h"

#include "platform/console/terminal_signals.h"
#include "platform/console/terminfo_caps.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Long enough for a sequence split by a slow link, short enough that a lone Esc feels immediate.
constexpr int escape_wait_ms = 50;

color_mode colors_from_environment()
{
    const char* colorterm = std::getenv("COLORTERM");
    std::string_view value = colorterm ? colorterm : "";
    return value == "truecolor" || value == "24bit" ? color_mode::truecolor : color_mode::ansi16;
}

termios raw_from(termios modes)
{
    modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

} // namespace

std::unique_ptr<terminal_host> terminal_host::open(keyboard_use use, std::function<void(uint8_t)> end)
{
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<terminal_host>(fd, use, std::move(end), read_terminfo(nullptr, fd));
}

terminal_host::terminal_host(int fd, keyboard_use use, std::function<void(uint8_t)> end, const terminal_caps& caps)
    : fd_(fd)
    , use_(use)
    , end_(std::move(end))
    , painter_(colors_from_environment())
    , decoder_(caps.keys)
    , bell_bytes_(caps.bell_bytes)
{
    update_size();
    if (use_ == keyboard_use::raw_keys && tcgetattr(fd_, &modes_at_start_) == 0) {
        raw_modes_ = raw_from(modes_at_start_);
        terminal_signals::install(fd_, modes_at_start_);
        tcsetattr(fd_, TCSANOW, &raw_modes_);
    }
}

terminal_host::~terminal_host()
{
    close(fd_);
}

void terminal_host::mode_set()
{
    painter_.clear(out_);
}

void terminal_host::show(const text_screen& screen)
{
    screen_ = &screen;
    painter_.paint(screen, out_);
    send();
}

// At once: the PC also beeps at a full keyboard buffer while nothing is written.
void terminal_host::bell()
{
    out_ += bell_bytes_;
    send();
}

std::vector<key_entry> terminal_host::take_keys(bool wait)
{
    std::vector<key_entry> keys;
    for (;;) {
        terminal_signals::drain_wake_fd();
        if (terminal_signals::take_break_request())
            keys.push_back(ctrl_break_entry);
        if (terminal_signals::take_resize()) {
            update_size();
            painter_.forget(out_);
            if (screen_)
                show(*screen_);
        }
        if (use_ == keyboard_use::raw_keys) {
            read_keys(keys, 0);
            while (decoder_.has_partial())
                if (!read_keys(keys, escape_wait_ms))
                    decoder_.flush(keys);
        }
        if (!keys.empty() || !wait)
            return keys;
        wait_for_input();
    }
}

void terminal_host::sleep_ms(uint16_t n)
{
    timespec left{n / 1000, (n % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void terminal_host::end_program(uint8_t exit_code)
{
    end_(exit_code);
}

void terminal_host::give_back()
{
    painter_.reset_colors(out_);
    send();
    if (use_ == keyboard_use::raw_keys)
        tcsetattr(fd_, TCSADRAIN, &modes_at_start_);
}

void terminal_host::take_back()
{
    if (use_ == keyboard_use::raw_keys)
        tcsetattr(fd_, TCSADRAIN, &raw_modes_);
    update_size();
    painter_.forget(out_);
    if (screen_)
        show(*screen_);
    else
        send();
}

void terminal_host::send()
{
    std::string_view rest = out_;
    while (!rest.empty()) {
        ssize_t n = write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the terminal is gone; SIGHUP ends the program
        rest.remove_prefix(static_cast<size_t>(n));
    }
    out_.clear();
}

void terminal_host::update_size()
{
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        painter_.set_terminal_size(size.ws_row, size.ws_col);
}

bool terminal_host::read_keys(std::vector<key_entry>& keys, int timeout_ms)
{
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0)
        return false;
    char bytes[256];
    ssize_t n = read(fd_, bytes, sizeof bytes);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return false;
        raise(SIGHUP); // end of input: the terminal has gone away
        return false;
    }
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)), keys);
    return true;
}

void terminal_host::wait_for_input()
{
    pollfd waits[2] = {{terminal_signals::wake_fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    nfds_t count = use_ == keyboard_use::raw_keys ? 2 : 1;
    poll(waits, count, -1);
}
