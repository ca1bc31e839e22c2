#include "bbsadvert/host/pc_video_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/cp437.h"

namespace bbs {
namespace {

// The colour of a PC text attribute's foreground (bit 4: blinking) on black, as SGR parameters.
std::string sgr_for(std::uint8_t color)
{
    static constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string sgr = "\x1b[0;";
    if ((color & 0x10) != 0)
        sgr += "5;";
    sgr += std::to_string(((color & 8) != 0 ? 90 : 30) + ansi_of_pc[color & 7]);
    sgr += ";40m";
    return sgr;
}

} // namespace

pc_video_host::~pc_video_host()
{
    if (terminal_fd_ != -1)
        close(terminal_fd_);
}

void pc_video_host::start_text()
{
    if (window_.is_open()) {
        window_.close();
        return;
    }
    if (terminal_fd_ != -1) {
        close(terminal_fd_);
        terminal_fd_ = -1;
    }
    if (!console_started_) {
        crt::start_output_only();
        console_started_ = true;
    }
    crt::set_text_mode(text_mode);
}

void pc_video_host::text_goto(int row, int column)
{
    if (console_started_) {
        crt::goto_xy(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
        return;
    }
    send("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void pc_video_host::text_write(std::uint8_t color, std::string_view bytes)
{
    if (console_started_) {
        crt::set_text_color(color);
        crt::write_text(bytes);
        return;
    }
    std::string out = sgr_for(color);
    for (const char byte : bytes)
        append_cp437_utf8(out, static_cast<std::uint8_t>(byte));
    out += "\x1b[0m";
    send(out);
}

void pc_video_host::send(std::string_view bytes)
{
    if (terminal_fd_ == -1)
        terminal_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (terminal_fd_ != -1 && !bytes.empty()) {
        const ssize_t written = write(terminal_fd_, bytes.data(), bytes.size());
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void pc_video_host::present(const vga_frame& frame, const palette_colors& palette)
{
    if (window_.is_open())
        window_.show(frame, palette);
}

void pc_video_host::wait_for_retrace()
{
    const auto retrace = retrace_.next_retrace();
    if (window_.is_open()) {
        window_.handle_events_until(retrace);
    } else {
        std::this_thread::sleep_until(retrace);
    }
}

} // namespace bbs
