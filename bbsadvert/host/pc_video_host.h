#pragma once
// The machine around the VGA model: the SDL window for the 256-colour mode, and the terminal, in
// pixels or through the text console, when there is no window to be had.

#include "bbsadvert/host/retrace_clock.h"
#include "bbsadvert/host/advert_window.h"
#include "bbsadvert/host/advert_terminal.h"
#include "bbsadvert/model/video_host.h"

namespace bbs {

class pc_video_host final : public video_host {
public:
    pc_video_host(advert_window& window, advert_terminal& terminal)
        : window_(window)
        , terminal_(terminal)
    {
    }

    // Without a window, the terminal itself when it shows pixels.
    bool start_graphics() override { return window_.open() || terminal_.start_pixels(); }
    // Closes the window; without one, clears the terminal.
    void start_text() override;
    void text_goto(int row, int column) override;
    void text_write(std::uint8_t color, std::string_view bytes) override;
    void present(const vga_frame& frame, const palette_colors& palette) override;
    // Handles the window's events while it waits.
    void wait_for_retrace() override;

private:
    advert_window& window_;
    advert_terminal& terminal_;
    retrace_clock retrace_;
};

} // namespace bbs
