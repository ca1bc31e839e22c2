#include "platform/console/terminal_host.h"

#include "platform/console/terminal_charset.h"
#include "platform/console/terminfo_caps.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Long enough for a sequence split by a slow link, short enough that a lone Esc feels immediate.
constexpr int escape_wait_ms = 50;

// What a child can leave behind, put right without touching the main screen's contents or moving the
// cursor: the main screen, normal cursor keys and keypad, no mouse reports or bracketed paste, autowrap,
// the cursor shown, no insert mode, the full scroll region (the cursor kept across it), the default
// colours and character set. One mode a sequence: not every terminal reads a list.
constexpr std::string_view child_leftovers_reset = "\x1b[?1047l\x1b[?1l\x1b>\x1b[?1000l\x1b[?1002l\x1b[?1003l"
                                                   "\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?2004l\x1b[?7h"
                                                   "\x1b[?25h\x1b[4l\x1b"
                                                   "7\x1b[r\x1b"
                                                   "8\x1b[0m\x1b(B\x0f";
// What a signal's way out sends besides the reset: the cursor shown, whatever hid it.
constexpr std::string_view cursor_shown = "\x1b[?25h";

// Origin mode off homes the cursor, so it waits for the repaint after the child, which places it anew.
constexpr std::string_view child_origin_reset = "\x1b[?6l";

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

output_caps output_for(const terminal_caps& caps)
{
    const multiplexer inside = !environment("TMUX").empty() ? multiplexer::tmux
        : !environment("STY").empty()                       ? multiplexer::screen
                                                            : multiplexer::none;
    const std::string codeset = locale_codeset();
    output_caps out = choose_output(caps, {environment("TERM"), environment("COLORTERM"), inside, codeset});
    // With NO_COLOR set to anything, the screen is drawn as on a terminal without colours.
    if (!environment("NO_COLOR").empty())
        out.colors = color_mode::mono;
    return out;
}

const char* open_failure_text = "";
bool without_terminal = false;

} // namespace

std::unique_ptr<terminal_host> terminal_host::open(keyboard_use use, std::function<void(uint8_t)> end, int terminal_fd)
{
    int fd = terminal_fd >= 0 ? terminal_fd : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        open_failure_text = "This program needs a terminal: it could not open /dev/tty.";
        without_terminal = true;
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

bool terminal_host::no_terminal()
{
    return without_terminal;
}

terminal_host::terminal_host(int fd, keyboard_use use, std::function<void(uint8_t)> end, const terminal_caps& caps)
    : fd_(fd)
    , use_(use)
    , end_(std::move(end))
    , painter_(output_for(caps))
    , decoder_(caps.keys)
    , bell_bytes_(caps.bell_bytes)
{
    update_size();
    termios found{};
    if (use_ == keyboard_use::raw_keys && tcgetattr(fd_, &found) == 0) {
        found_modes_ = found;
        raw_modes_ = runtime::raw_modes(found);
        // What a signal's way out sends before the modes found come back.
        runtime::claim_terminal(fd_, raw_modes_, leave_bytes());
        runtime::wait_for_foreground();
    } else {
        runtime::set_leave_bytes(leave_bytes());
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
    if (screen_ && (changed_ || repaint_)) {
        out_ += before_repaint_;
        before_repaint_.clear();
        painter_.paint(*screen_, out_);
    }
    changed_ = repaint_ = false;
    if (bell_)
        out_ += bell_bytes_;
    bell_ = false;
    send();
}

std::vector<key_entry> terminal_host::take_keys()
{
    // A second look at the keyboard with nothing drawn between: the program is waiting for a key.
    if (looked_since_show_)
        present();
    looked_since_show_ = true;
    std::vector<key_entry> keys;
    handle_events();
    if (runtime::take_break_request())
        keys.push_back(ctrl_break_entry);
    if (use_ == keyboard_use::raw_keys && reading_)
        read_input(keys);
    return keys;
}

// A sequence still open is decided once nothing more comes in time.
std::optional<console_host::clock::time_point> terminal_host::next_due() const
{
    if (!decoder_.has_partial())
        return std::nullopt;
    return clock::now() + std::chrono::milliseconds(escape_wait_ms);
}

// Keys typed meanwhile wait in the terminal; a Ctrl-C arrives as the terminal's signal.
void terminal_host::sleep_ms(uint16_t n)
{
    present();
    if (use_ == keyboard_use::raw_keys && reading_)
        runtime::set_terminal_modes(runtime::break_only_modes(found_modes_));
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(n);
    for (auto now = clock::now(); now < deadline; now = clock::now()) {
        pollfd wake{runtime::wake_fd(), POLLIN, 0};
        poll(&wake, wake.fd >= 0 ? 1 : 0, runtime::poll_timeout(deadline));
        handle_events();
    }
    if (use_ == keyboard_use::raw_keys && reading_)
        runtime::set_terminal_modes(raw_modes_);
}

void terminal_host::adopt(const text_screen& screen)
{
    screen_ = &screen;
    painter_.adopt();
}

void terminal_host::stop_reading()
{
    if (use_ == keyboard_use::raw_keys && reading_)
        runtime::set_terminal_modes(runtime::break_only_modes(found_modes_));
    reading_ = false;
}

// A resize or a continue after a stop: what the terminal shows is unknown, so all of it is sent again.
void terminal_host::handle_events()
{
    runtime::drain_wake_fd();
    const bool resized = runtime::take_resize();
    const bool resumed = runtime::take_resume();
    // Brought to the foreground without a SIGCONT: the modes come now.
    const bool foreground_now = runtime::take_foreground();
    if (!resized && !resumed && !foreground_now)
        return;
    update_size();
    painter_.forget();
    repaint_ = true;
    present();
}

void terminal_host::end_program(uint8_t exit_code)
{
    end_(exit_code);
}

// What was drawn since the last child is shown; what a child left is not painted over until the program
// draws or waits, so two children of one choice follow each other with nothing between. The reset comes
// once, after the last output: the runtime's hand-over has nothing left to send.
void terminal_host::give_back()
{
    if (changed_)
        painter_.paint(*screen_, out_);
    changed_ = repaint_ = false;
    if (bell_)
        out_ += bell_bytes_;
    bell_ = false;
    painter_.reset_attributes(out_);
    send();
    runtime::set_leave_bytes({});
}

void terminal_host::take_back()
{
    const bool ansi = painter_.caps().ansi();
    out_ += ansi ? child_leftovers_reset : painter_.reset_bytes();
    send();
    runtime::set_leave_bytes(leave_bytes());
    before_repaint_ = ansi ? child_origin_reset : "";
    update_size();
    painter_.forget();
    repaint_ = true;
}

std::string terminal_host::leave_bytes() const
{
    return painter_.reset_bytes() + std::string(painter_.caps().ansi() ? cursor_shown : "");
}

void terminal_host::send()
{
    std::string_view rest = out_;
    runtime::write_out(fd_, rest); // a terminal gone is left to SIGHUP
    out_.clear();
}

void terminal_host::update_size()
{
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        painter_.set_terminal_size(size.ws_row, size.ws_col);
}

// One look takes a bounded number of bytes, so however fast keys come each look ends soon and
// memory stays flat; a Ctrl-C among them is acted on before the next look.
void terminal_host::read_input(std::vector<key_entry>& keys)
{
    read_keys(keys, 0, read_size);
    // A sequence cut off by the read goes on in what follows, waited for a moment; one that runs on
    // past the decoder's bound is its to drop, and a sequence still open then waits for the next look.
    size_t more = 0;
    while (decoder_.has_partial() && more < key_decoder::max_sequence) {
        const size_t n = read_keys(keys, escape_wait_ms, key_decoder::max_sequence - more);
        if (n == 0)
            decoder_.flush(keys);
        more += n;
    }
}

size_t terminal_host::read_keys(std::vector<key_entry>& keys, int timeout_ms, size_t limit)
{
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0)
        return 0;
    char bytes[read_size];
    ssize_t n = read(fd_, bytes, std::min(limit, sizeof bytes));
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return 0;
        raise(SIGHUP); // end of input: the terminal has gone away
        return 0;
    }
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)), keys);
    return static_cast<size_t>(n);
}

void terminal_host::wait_for_input(std::optional<clock::time_point> deadline)
{
    present();
    const int timeout_ms = deadline ? runtime::poll_timeout(*deadline) : -1;
    pollfd waits[2] = {{runtime::wake_fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    nfds_t count = use_ == keyboard_use::raw_keys && reading_ ? 2 : 1;
    poll(waits, count, timeout_ms);
}
