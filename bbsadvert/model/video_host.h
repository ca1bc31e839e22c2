#pragma once
// What the VGA adapter model needs of the machine that shows it.

#include <cstdint>
#include <string_view>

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
};

} // namespace bbs
