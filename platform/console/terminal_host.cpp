#include "platform/console/terminal_host.h"

#include "platform/console/terminal_charset.h"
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

// What a child can leave behind, put right without touching the screen's contents: the main screen, the
// cursor shown, no insert mode, the full scroll region (the cursor kept across it), the default colours and
// character set.
constexpr std::string_view child_leftovers_reset = "\x1b[?1047l\x1b[?25h\x1b[4l\x1b"
                                                   "7\x1b[r\x1b"
                                                   "8\x1b[0m\x1b(B\x0f";

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

termios raw_from(termios modes)
{
    modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

const char* open_failure_text = "";

} // namespace

std::unique_ptr<terminal_host> terminal_host::open(keyboard_use use, std::function<void(uint8_t)> end)
{
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        open_failure_text = "This program needs a terminal: it could not open /dev/tty.";
        return nullptr;
    }
    const terminal_caps caps = read_terminfo(nullptr, fd);
    if (!caps.cursor_addressing) {
        static std::string text;
        text = "This program needs a terminal that can move its cursor; TERM=" + std::string(environment("TERM"))
            + " cannot.";
        open_failure_text = text.c_str();
        close(fd);
        return nullptr;
    }
    return std::make_unique<terminal_host>(fd, use, std::move(end), caps);
}

const char* terminal_host::open_failure()
{
    return open_failure_text;
}

terminal_host::terminal_host(int fd, keyboard_use use, std::function<void(uint8_t)> end, const terminal_caps& caps)
    : fd_(fd)
    , use_(use)
    , end_(std::move(end))
    , painter_(choose_output(caps, environment("COLORTERM"), locale_codeset()))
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
    painter_.clear();
}

// Shown when the program next waits: nothing stays on the screen for less than a frame, so a person sees
// the same, and what is drawn over at once is never sent. Without the keyboard there is no wait to see.
void terminal_host::show(const text_screen& screen)
{
    screen_ = &screen;
    changed_ = true;
    looked_since_show_ = false;
    if (use_ == keyboard_use::output_only)
        present();
}

// With the next frame; bells rung within one frame sound once.
void terminal_host::bell()
{
    bell_ = true;
    if (use_ == keyboard_use::output_only)
        present();
}

void terminal_host::present()
{
    if (screen_ && (changed_ || repaint_))
        painter_.paint(*screen_, out_);
    changed_ = repaint_ = false;
    if (bell_)
        out_ += bell_bytes_;
    bell_ = false;
    send();
}

std::vector<key_entry> terminal_host::take_keys(bool wait)
{
    // A second look at the keyboard with nothing drawn between is a program polling for a key: a wait.
    if (wait || looked_since_show_)
        present();
    looked_since_show_ = true;
    std::vector<key_entry> keys;
    for (;;) {
        terminal_signals::drain_wake_fd();
        if (terminal_signals::take_break_request())
            keys.push_back(ctrl_break_entry);
        if (terminal_signals::take_resize()) {
            update_size();
            painter_.forget();
            repaint_ = true;
            present();
        }
        if (use_ == keyboard_use::raw_keys) {
            read_keys(keys, 0);
            while (decoder_.has_partial())
                if (!read_keys(keys, escape_wait_ms))
                    decoder_.flush(keys);
        }
        if (!keys.empty() || !wait)
            return keys;
        present();
        wait_for_input();
    }
}

void terminal_host::sleep_ms(uint16_t n)
{
    present();
    timespec left{n / 1000, (n % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void terminal_host::end_program(uint8_t exit_code)
{
    end_(exit_code);
}

// What was drawn since the last child is shown; what a child left is not painted over until the program
// draws or waits, so two children of one choice follow each other with nothing between.
void terminal_host::give_back()
{
    if (changed_)
        painter_.paint(*screen_, out_);
    changed_ = repaint_ = false;
    if (bell_)
        out_ += bell_bytes_;
    bell_ = false;
    painter_.reset_attributes(out_);
    out_ += child_leftovers_reset;
    send();
    if (use_ == keyboard_use::raw_keys)
        tcsetattr(fd_, TCSADRAIN, &modes_at_start_);
}

void terminal_host::take_back()
{
    if (use_ == keyboard_use::raw_keys)
        tcsetattr(fd_, TCSADRAIN, &raw_modes_);
    out_ += child_leftovers_reset;
    send();
    update_size();
    painter_.forget();
    repaint_ = true;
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
