#include "bbsadvert/host/terminal_graphics.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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
// Past 640 x 480 what changes in each animation frame costs more output and CPU than a terminal over
// a normal connection should take (see bench/bbsadvert_terminal_bench).
constexpr int largest_scale = 2;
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

bool same_terminal(int a, int b)
{
    struct stat first {
    }, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) && first.st_rdev == second.st_rdev;
}

bool valid(const std::optional<pixel_size>& size)
{
    return size && size->width > 0 && size->height > 0;
}

pixel_size smaller(pixel_size a, pixel_size b)
{
    return {std::min(a.width, b.width), std::min(a.height, b.height)};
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

std::optional<graphics_choice> choose_graphics(const terminal_answers& answers, std::optional<pixel_protocol> forced,
    int rows, int columns, pixel_size window_pixels)
{
    std::optional<pixel_protocol> protocol = forced;
    if (!protocol && answers.shows_sixel())
        protocol = pixel_protocol::sixel;
    if (!protocol && answers.kitty_graphics.value_or(false))
        protocol = pixel_protocol::kitty;
    if (!protocol)
        return std::nullopt;

    graphics_choice choice;
    choice.protocol = *protocol;
    const bool grid = rows > 0 && columns > 0;
    // A cell from the window's pixels is rounded down: some terminals count their border in.
    if (valid(answers.cell)) {
        choice.cell = *answers.cell;
    } else if (grid && window_pixels.width >= columns && window_pixels.height >= rows) {
        choice.cell = {window_pixels.width / columns, window_pixels.height / rows};
    } else if (grid && valid(answers.text_area)) {
        choice.cell = {answers.text_area->width / columns, answers.text_area->height / rows};
    }
    if (choice.cell.width <= 0 || choice.cell.height <= 0)
        choice.cell = {};

    // Every size the terminal gave bounds the picture; none is guessed.
    std::optional<pixel_size> available;
    const auto bound = [&](pixel_size size) { available = available ? smaller(*available, size) : size; };
    if (valid(answers.text_area))
        bound(*answers.text_area);
    if (grid && choice.cell.width > 0)
        bound({choice.cell.width * columns, choice.cell.height * rows});
    if (choice.protocol == pixel_protocol::sixel && valid(answers.sixel_geometry))
        bound(*answers.sixel_geometry);
    // The bottom row stays free: an image reaching it would scroll the screen.
    if (available && grid)
        available->height -= choice.cell.height > 0 ? choice.cell.height : available->height / rows;

    int scale = available ? std::min(fitting_scale(*available), largest_scale) : 0;
    if (scale == 0 && !forced)
        return std::nullopt;
    choice.layout.scale = std::max(scale, 1);
    choice.available = available.value_or(pixel_size{});
    choice.layout.cell = choice.protocol == pixel_protocol::kitty ? pixel_size{1, 1} : choice.cell;
    if (answers.color_registers && *answers.color_registers > 0)
        choice.color_registers = *answers.color_registers;
    return choice;
}

terminal_graphics::terminal_graphics(stdin_keyboard& keys)
    : keys_(keys)
{
}

terminal_graphics::~terminal_graphics()
{
    if (claimed_)
        runtime::release_terminal();
    if (fd_ >= 0)
        close(fd_);
}

bool terminal_graphics::start()
{
    if (asked_)
        return active();
    asked_ = true;
    bool off = false;
    const std::optional<pixel_protocol> forced = forced_protocol(off);
    if (off || isatty(STDOUT_FILENO) != 1)
        return false;
    // Our own open file, so its non-blocking writes concern no one else's descriptor. The foreground
    // test below fails on a terminal that is not the controlling one.
    const char* terminal = ttyname(STDOUT_FILENO);
    fd_ = terminal != nullptr ? open(terminal, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd_ < 0)
        return false;
    const bool keys_here = keys_.on_terminal() && same_terminal(fd_, STDIN_FILENO);
    const bool usable
        = same_terminal(fd_, STDOUT_FILENO) && (keys_here || isatty(STDIN_FILENO) != 1) && runtime::in_foreground(fd_);
    if (usable && !keys_here) {
        // The answers must neither be echoed nor wait for a line.
        termios found{};
        if (tcgetattr(fd_, &found) == 0) {
            runtime::claim_terminal(fd_, runtime::key_test_modes(found), {});
            claimed_ = true;
        }
    }
    std::optional<graphics_choice> choice;
    if (usable && (keys_here || claimed_))
        choice = ask();
    if (!choice && forced && usable) {
        const winsize size = window_size(fd_);
        choice = choose_graphics(reader_.answers(), forced, size.ws_row, size.ws_col, {size.ws_xpixel, size.ws_ypixel});
    }
    if (!choice) {
        if (claimed_)
            runtime::release_terminal();
        claimed_ = false;
        close(fd_);
        fd_ = -1;
        return false;
    }
    stream_ = std::make_unique<graphics_stream>(*choice);
    begin_picture();
    return true;
}

std::optional<graphics_choice> terminal_graphics::ask()
{
    // A key already waiting would be read with the answers: rather not ask.
    if (waiting_bytes(fd_) > 0)
        return std::nullopt;
    bool off = false;
    const std::optional<pixel_protocol> forced = forced_protocol(off);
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
void terminal_graphics::ask_round(const std::string& questions, std::chrono::milliseconds timeout)
{
    const auto deadline = clock::now() + timeout;
    pending_ = questions;
    while (!pending_.empty() && clock::now() < deadline) {
        send_some();
        if (!pending_.empty()) {
            pollfd writable{fd_, POLLOUT, 0};
            poll(&writable, 1, 10);
        }
    }
    pending_.clear();
    const int answers_before = reader_.answers().device_attribute_answers;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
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
// test and for the shell. Where the system refuses that, the key still counts as pressed.
void terminal_graphics::hand_back_typed_keys()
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
    if (!typed.empty() && !handed_back && keys_.on_terminal())
        keys_.count_read_key();
}

void terminal_graphics::begin_picture()
{
    runtime::set_leave_bytes(stream_->leave());
    stream_->begin(pending_);
    send_some();
}

void terminal_graphics::present(const vga_frame& frame, const palette_colors& palette)
{
    if (!active())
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

void terminal_graphics::wait_until(clock::time_point deadline)
{
    for (;;) {
        handle_events();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0)
            return;
        pollfd waits[2] = {{runtime::wake_fd(), POLLIN, 0}, {fd_, POLLOUT, 0}};
        const nfds_t count = pending_.empty() ? 1 : 2;
        if (poll(waits, count, static_cast<int>(left.count())) > 0 && count == 2 && (waits[1].revents & POLLOUT) != 0)
            send_some();
    }
}

void terminal_graphics::stop()
{
    if (!active())
        return;
    send_all(last_output_patience);
    pending_.clear();
    stream_->end(pending_);
    send_all(last_output_patience);
    runtime::set_leave_bytes({});
    if (claimed_)
        runtime::release_terminal();
    claimed_ = false;
    stream_.reset();
    close(fd_);
    fd_ = -1;
}

// A continue after a stop, or a new size: what the screen shows is not known, so all of it again.
void terminal_graphics::handle_events()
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

void terminal_graphics::send_some()
{
    while (!pending_.empty()) {
        const ssize_t n = write(fd_, pending_.data(), pending_.size());
        if (n > 0) {
            pending_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN)
                pending_.clear(); // the terminal is gone; SIGHUP ends the program
            return;
        }
    }
}

void terminal_graphics::send_all(std::chrono::milliseconds patience)
{
    const auto deadline = clock::now() + patience;
    for (send_some(); !pending_.empty() && clock::now() < deadline; send_some()) {
        pollfd writable{fd_, POLLOUT, 0};
        poll(&writable, 1, 50);
    }
}

} // namespace bbs
