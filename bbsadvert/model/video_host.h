#pragma once
// What the VGA adapter model needs of the machine that shows it.

#include <cstdint>
#include <string_view>

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

namespace bbs {

class video_host {
public:
    virtual ~video_host() = default;

    // False when this machine cannot show the 256-colour mode.
    virtual bool start_graphics() = 0;
    // Leaves the graphics mode if it was on, otherwise blanks the text screen with the cursor top-left.
    virtual void start_text() = 0;
    // Text-mode output while the graphics mode is off; row and column count from 1.
    virtual void text_goto(int row, int column) = 0;
    virtual void text_write(std::uint8_t color, std::string_view bytes) = 0;

    // The graphics mode's memory and palette as they are now, for the monitor to show.
    virtual void present(const vga_frame& frame, const palette_colors& palette) = 0;
    // Blocks until the next vertical retrace of the 70 Hz display.
    virtual void wait_for_retrace() = 0;
};

} // namespace bbs
