#include "bbsadvert/host/pc_video_host.h"

#include <thread>

#include "platform/console/console.h"

namespace bbs {

void pc_video_host::start_text()
{
    if (window_.is_open()) {
        window_.close();
        return;
    }
    terminal_pixels_.stop();
    use_terminal();
    crt::set_text_mode(text_mode);
}

void pc_video_host::text_goto(int row, int column)
{
    use_terminal();
    crt::goto_xy(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

void pc_video_host::text_write(std::uint8_t color, std::string_view bytes)
{
    use_terminal();
    crt::set_text_color(color);
    crt::write_text(bytes);
}

void pc_video_host::present(const vga_frame& frame, const palette_colors& palette)
{
    if (window_.is_open())
        window_.show(frame, palette);
    else
        terminal_pixels_.present(frame, palette);
}

void pc_video_host::wait_for_retrace()
{
    const auto retrace = retrace_.next_retrace();
    if (window_.is_open()) {
        window_.handle_events_until(retrace);
    } else if (terminal_pixels_.active()) {
        terminal_pixels_.wait_until(retrace);
    } else {
        std::this_thread::sleep_until(retrace);
    }
}

void pc_video_host::use_terminal()
{
    if (terminal_started_)
        return;
    crt::start_output_only();
    terminal_started_ = true;
}

} // namespace bbs
