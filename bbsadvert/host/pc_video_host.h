#pragma once
// The machine around the VGA model: the SDL window for the 256-colour mode, and the terminal as
// the text screen when there is no window to be had.

#include "bbsadvert/host/retrace_clock.h"
#include "bbsadvert/host/sdl_window.h"
#include "bbsadvert/model/video_host.h"

namespace bbs {

class pc_video_host final : public video_host {
public:
    explicit pc_video_host(sdl_window& window)
        : window_(window)
    {
    }
    ~pc_video_host() override;
    pc_video_host(const pc_video_host&) = delete;
    pc_video_host& operator=(const pc_video_host&) = delete;

    bool start_graphics() override { return window_.open(); }
    // Closes the window; without one, clears the terminal.
    void start_text() override;
    void text_goto(int row, int column) override;
    void text_write(std::uint8_t color, std::string_view bytes) override;
    void present(const vga_frame& frame, const palette_colors& palette) override;
    // Handles the window's events while it waits.
    void wait_for_retrace() override;

private:
    void send(std::string_view bytes);

    sdl_window& window_;
    retrace_clock retrace_;
    // Until the mode is set, text goes straight to the terminal over what it shows; from then
    // on the text console owns the terminal, for output only.
    int terminal_fd_ = -1;
    bool console_started_ = false;
};

} // namespace bbs
