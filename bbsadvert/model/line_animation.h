#pragma once
// Four lines mirrored about (159, 92), bouncing and recoloured every frame, never erased.

#include <cstdint>

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/keyboard.h"

namespace bbs {

struct line_state {
    std::int16_t a_x = 159;
    std::int16_t a_y = 1;
    std::int16_t b_x = 1;
    std::int16_t b_y = 93;
    std::int16_t a_vx = 0;
    std::int16_t a_vy = 1;
    std::int16_t b_vx = 1;
    std::int16_t b_vy = 0;
    std::int16_t frame_color = 1;
};

// Bounces, moves the end points and takes the next colour: everything before a frame's lines.
void advance_line_state(line_state& state);
void draw_line_frame(graphics_device& graphics, const line_state& state);
// Draws frames until a key is waiting, testing before every frame; each frame is shown for one
// retrace of the display.
void run_line_animation(graphics_device& graphics, keyboard& keys);

} // namespace bbs
