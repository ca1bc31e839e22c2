#include "bbsadvert/host/advert_terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "bbsadvert/host/terminal_graphics.h"
#include "platform/console/console.h"
#include "platform/display/display_module.h"
#include "platform/runtime/runtime.h"

namespace bbs {
namespace {

using clock = std::chrono::steady_clock;

// Every terminal answers the primary device attributes, and answers in order, so this closes a round.
constexpr std::string_view device_attributes_question = "\x1b[c";
constexpr std::string_view sixel_geometry_question = "\x1b[?2;1;0S";
constexpr std::string_view color_registers_question = "\x1b[?1;1;0S";
constexpr std::string_view text_area_question = "\x1b[14t";
constexpr std::string_view cell_question = "\x1b[16t";
// The smallest image, only queried, never stored or shown.
constexpr std::string_view kitty_question = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// Terminals of this level and up (VT220) read APC strings as strings instead of printing them.
constexpr int string_reading_level = 62;

// At most this many presentations a second: the animation's 70 frames come in pairs.
constexpr auto presentation_interval = std::chrono::milliseconds(1000) / 35;
// At the end, how long a terminal that stopped reading may hold up the way back to text.
constexpr auto last_output_patience = std::chrono::milliseconds(2000);

std::optional<pixel_protocol> forced_protocol(bool& off)
{
    const char* value = std::getenv(graphics_variable);
    const std::string_view chosen = value != nullptr ? value : "";
    off = chosen == "off";
    if (chosen == "sixel")
        return pixel_protocol::sixel;
    if (chosen == "kitty")
        return pixel_protocol::kitty;
    return std::nullopt;
}

// The terminal device behind a descriptor, also one opened through /dev/tty, whose own inode says
// nothing of the terminal it stands for.
std::optional<dev_t> terminal_device(int fd)
{
    unsigned int device = 0;
    if (isatty(fd) != 1 || ioctl(fd, TIOCGDEV, &device) != 0)
        return std::nullopt;
    return static_cast<dev_t>(device);
}

bool same_terminal(int a, int b)
{
    const std::optional<dev_t> first = terminal_device(a);
    return first && first == terminal_device(b);
}

int waiting_bytes(int fd)
{
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : 0;
}

winsize window_size(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        size = winsize{};
    return size;
}

} // namespace

// In the background the modes are left alone; the runtime applies them once the program is in front.
advert_terminal::advert_terminal()
{
    termios found{};
    keys_on_terminal_ = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &found) == 0;
    if (keys_on_terminal_)
        runtime::claim_terminal(STDIN_FILENO, runtime::key_test_modes(found), {});
}

advert_terminal::~advert_terminal()
{
    if (keys_on_terminal_ || claimed_for_answers_)
        runtime::release_terminal();
    close_device();
}

bool advert_terminal::key_waiting() const
{
    if (read_key_)
        return true;
    // Keys typed on the terminal are the foreground's; in the background there are none for us.
    if (keys_on_terminal_) {
        const bool in_front = runtime::in_foreground(STDIN_FILENO);
        // Brought to the front without a stop (fg after &), no SIGCONT applies the modes: this does.
        if (in_front && !in_front_)
            runtime::reclaim_terminal();
        in_front_ = in_front;
        if (!in_front)
            return false;
    }
    // FIONREAD counts unread bytes of a terminal, a pipe and a regular file alike; 0 at end of file.
    return waiting_bytes(STDIN_FILENO) > 0;
}

void advert_terminal::act_on_break()
{
    runtime::end_by_signal(SIGINT);
}

// Our own open file, so its non-blocking writes concern no one else's descriptor.
int advert_terminal::device()
{
    if (!opened_)
        fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    opened_ = true;
    return fd_;
}

void advert_terminal::close_device()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool advert_terminal::start_pixels()
{
    if (asked_)
        return pixels_active();
    asked_ = true;
    bool off = false;
    const std::optional<pixel_protocol> forced = forced_protocol(off);
    // The picture goes where the program's output goes, and only to the controlling terminal.
    if (off || isatty(STDOUT_FILENO) != 1 || device() < 0)
        return false;
    const bool keys_here = keys_on_terminal_ && same_terminal(fd_, STDIN_FILENO);
    const bool usable
        = same_terminal(fd_, STDOUT_FILENO) && (keys_here || isatty(STDIN_FILENO) != 1) && runtime::in_foreground(fd_);
    if (usable && !keys_here) {
        // The answers must neither be echoed nor wait for a line.
        termios found{};
        if (tcgetattr(fd_, &found) == 0) {
            runtime::claim_terminal(fd_, runtime::key_test_modes(found), {});
            claimed_for_answers_ = true;
        }
    }
    std::optional<graphics_choice> choice;
    if (usable && (keys_here || claimed_for_answers_))
        choice = ask(forced);
    if (!choice && forced && usable) {
        const winsize size = window_size(fd_);
        choice = choose_graphics(reader_.answers(), forced, size.ws_row, size.ws_col, {size.ws_xpixel, size.ws_ypixel});
    }
    if (!choice || !open_stream(*choice, forced.has_value())) {
        if (claimed_for_answers_)
            runtime::release_terminal();
        claimed_for_answers_ = false;
        return false;
    }
    begin_picture();
    return true;
}

// The encoders are loaded now that they are wanted. Without them the terminal gets the text path,
// unless the pixels were asked for by name: then the program says why and ends.
bool advert_terminal::open_stream(const graphics_choice& choice, bool forced)
{
    std::string why;
    const auto make = reinterpret_cast<make_picture_stream_fn>(
        display_module::entry_in(terminal_graphics_module, make_picture_stream_entry, why));
    if (make != nullptr) {
        stream_.reset(make(choice));
        return true;
    }
    if (forced) {
        const std::string message = "This program could not show its picture in the terminal: its terminal "
                                    "graphics module could not be loaded ("
            + why + ").\n";
        std::fputs(message.c_str(), stderr);
        runtime::end_program(1);
    }
    return false;
}

std::optional<graphics_choice> advert_terminal::ask(std::optional<pixel_protocol> forced)
{
    // A key already waiting would be read with the answers: rather not ask.
    if (waiting_bytes(fd_) > 0)
        return std::nullopt;
    const auto asked = clock::now();
    ask_round(std::string(device_attributes_question), answer_timeout);
    const terminal_answers& answers = reader_.answers();
    if (answers.device_attribute_answers == 0) {
        hand_back_typed_keys();
        return std::nullopt;
    }
    const auto round_trip = std::chrono::ceil<std::chrono::milliseconds>(clock::now() - asked);
    const bool sixel = forced ? *forced == pixel_protocol::sixel : answers.shows_sixel();
    const int level = answers.device_attributes->front();
    const bool kitty = forced ? *forced == pixel_protocol::kitty : level >= string_reading_level;
    if (sixel || kitty) {
        std::string questions;
        if (sixel) {
            questions += sixel_geometry_question;
            questions += color_registers_question;
        }
        if (kitty && !sixel)
            questions += kitty_question;
        questions += text_area_question;
        questions += cell_question;
        questions += device_attributes_question;
        ask_round(questions, std::max(answer_timeout, 4 * round_trip));
    }
    hand_back_typed_keys();
    const winsize size = window_size(fd_);
    return choose_graphics(reader_.answers(), forced, size.ws_row, size.ws_col, {size.ws_xpixel, size.ws_ypixel});
}

// Byte by byte, so nothing past the round's last answer is taken from the terminal.
void advert_terminal::ask_round(const std::string& questions, std::chrono::milliseconds timeout)
{
    const auto deadline = clock::now() + timeout;
    pending_ = questions;
    send_all(timeout);
    pending_.clear();
    const int answers_before = reader_.answers().device_attribute_answers;
    for (;;) {
        const int left = runtime::poll_timeout(deadline);
        if (left <= 0)
            break;
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, left) <= 0)
            continue;
        char byte = 0;
        const ssize_t n = read(fd_, &byte, 1);
        if (n == 1)
            reader_.feed(byte);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;
        if (reader_.answers().device_attribute_answers > answers_before && !reader_.in_sequence())
            break;
    }
}

// What was typed while the answers came is put back in the terminal's input, in order, for the key
// test and for the shell. Where the system refuses that (Linux without dev.tty.legacy_tiocsti), the
// key still counts as pressed.
void advert_terminal::hand_back_typed_keys()
{
    for (int waiting = waiting_bytes(fd_); waiting > 0; waiting = waiting_bytes(fd_)) {
        char byte = 0;
        if (read(fd_, &byte, 1) != 1)
            break;
        reader_.feed(byte);
    }
    reader_.finish();
    const std::string& typed = reader_.typed();
    bool handed_back = true;
    for (const char byte : typed)
        handed_back = handed_back && ioctl(fd_, TIOCSTI, &byte) == 0;
    if (!typed.empty() && !handed_back && keys_on_terminal_)
        read_key_ = true;
}

void advert_terminal::begin_picture()
{
    runtime::set_leave_bytes(stream_->leave());
    stream_->begin(pending_);
    send_some();
}

void advert_terminal::present(const vga_frame& frame, const palette_colors& palette)
{
    if (!pixels_active())
        return;
    handle_events();
    send_some();
    const auto now = clock::now();
    // A terminal still busy with the last picture gets the changes since, all together, later.
    if (!pending_.empty() || now - last_presented_ < presentation_interval)
        return;
    last_presented_ = now;
    stream_->present(frame, palette, pending_);
    send_some();
}

void advert_terminal::wait_until(clock::time_point deadline)
{
    for (;;) {
        handle_events();
        const int left = runtime::poll_timeout(deadline);
        if (left <= 0)
            return;
        pollfd waits[2] = {{runtime::wake_fd(), POLLIN, 0}, {fd_, POLLOUT, 0}};
        const nfds_t count = pending_.empty() ? 1 : 2;
        if (poll(waits, count, left) > 0 && count == 2 && (waits[1].revents & POLLOUT) != 0)
            send_some();
    }
}

void advert_terminal::stop_pixels()
{
    if (!pixels_active())
        return;
    send_all(last_output_patience);
    pending_.clear();
    stream_->end(pending_);
    send_all(last_output_patience);
    runtime::set_leave_bytes({});
    if (claimed_for_answers_)
        runtime::release_terminal();
    claimed_for_answers_ = false;
    stream_.reset();
}

void advert_terminal::use_text()
{
    if (text_)
        return;
    text_ = true;
    // The console takes the device over, writing in whole: the pixels are done with it.
    stop_pixels();
    const int fd = device();
    fd_ = -1;
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    crt::start_output_only(true, fd);
}

// A continue after a stop, or a new size: what the screen shows is not known, so all of it again.
void advert_terminal::handle_events()
{
    runtime::drain_wake_fd();
    const bool resized = runtime::take_resize();
    const bool resumed = runtime::take_resume();
    if (!resized && !resumed)
        return;
    const graphics_choice& choice = stream_->choice();
    if (resized && choice.cell.width > 0) {
        // Never larger than at start, when the terminal told its limits.
        const winsize size = window_size(fd_);
        const pixel_size fits{choice.cell.width * size.ws_col, choice.cell.height * (size.ws_row - 1)};
        stream_->set_scale(std::max(1, std::min(fitting_scale(smaller(choice.available, fits)), choice.layout.scale)));
    }
    // Half a sequence sent before the stop is not continued.
    pending_.clear();
    begin_picture();
}

void advert_terminal::send_some()
{
    std::string_view rest = pending_;
    const runtime::write_result result = runtime::write_out(fd_, rest);
    // The terminal gone, SIGHUP ends the program; until then nothing more is kept for it.
    pending_.erase(0, pending_.size() - rest.size());
    if (result == runtime::write_result::failed)
        pending_.clear();
}

void advert_terminal::send_all(std::chrono::milliseconds patience)
{
    const auto deadline = clock::now() + patience;
    for (send_some(); !pending_.empty() && clock::now() < deadline; send_some()) {
        pollfd writable{fd_, POLLOUT, 0};
        poll(&writable, 1, 50);
    }
}

} // namespace bbs
