/*
 * Sends each picture call to the window while it is open and to the terminal otherwise. The test
 * is repeated on every call, so a window opened or closed in between changes the route at once.
 * Text calls always go to the terminal.
 */
#include "bbsadvert/host/pc_video_host.h"

#include <thread>

#include "platform/console/console.h"

namespace bbs {

void pc_video_host::start_text()
{
    // Returning here leaves the terminal's mode and text untouched by the switch.
    if (window_.is_open()) {
        window_.close();
        return;
    }
    terminal_.use_text();
    crt::set_text_mode(text_mode);
}

void pc_video_host::text_goto(int row, int column)
{
    terminal_.use_text();
    // The console takes the column first, the reverse of this method's order.
    crt::goto_xy(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

void pc_video_host::text_write(std::uint8_t color, std::string_view bytes)
{
    terminal_.use_text();
    crt::set_text_color(color);
    crt::write_text(bytes);
}

void pc_video_host::present(const vga_frame& frame, const palette_colors& palette)
{
    if (window_.is_open())
        window_.show(frame, palette);
    else
        terminal_.present(frame, palette);
}

void pc_video_host::wait_for_retrace()
{
    // Taken before the branch, so every path moves the schedule on by one retrace.
    const auto retrace = retrace_.next_retrace();
    if (window_.is_open()) {
        window_.handle_events_until(retrace);
    } else if (terminal_.pixels_active()) {
        terminal_.wait_until(retrace);
    } else {
        std::this_thread::sleep_until(retrace);
    }
}

} // namespace bbs
