/*
 * Animates one pair of end points, kept as offsets from a centre and drawn as four mirrored lines.
 * Each pass tests for a key, advances the state, draws it and waits for the retrace, so a key
 * already waiting means no frame at all.
 */
#include "bbsadvert/model/line_animation.h"

namespace bbs {
namespace {

constexpr int centre_x = 159;
constexpr int centre_y = 92;

// Turns the velocity round when the next value would reach +-limit.
void bounce(std::int16_t offset, std::int16_t& velocity, int limit)
{
    const int next = offset + velocity;
    if (next >= limit || next <= -limit)
        velocity = static_cast<std::int16_t>(-velocity);
}

void line(graphics_device& graphics, int x1, int y1, int x2, int y2)
{
    graphics.move_to(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
    graphics.line_to(static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
}

} // namespace

// Velocities turn before the offsets move, so a_y stays within -92 to 92: at 92 with velocity 1
// the next value is 93, the velocity flips and a_y becomes 91. By default a_x and b_y start at or
// past their limits, but their velocity is 0 and they stay put.
void advance_line_state(line_state& s)
{
    bounce(s.a_y, s.a_vy, 93);
    bounce(s.a_x, s.a_vx, 158);
    bounce(s.b_y, s.b_vy, 93);
    bounce(s.b_x, s.b_vx, 158);
    s.a_y = static_cast<std::int16_t>(s.a_y + s.a_vy);
    s.b_y = static_cast<std::int16_t>(s.b_y + s.b_vy);
    s.a_x = static_cast<std::int16_t>(s.a_x + s.a_vx);
    s.b_x = static_cast<std::int16_t>(s.b_x + s.b_vx);
    // Wraps after 254, which leaves 255 to the caption.
    if (++s.frame_color >= 255)
        s.frame_color = 1;
}

void draw_line_frame(graphics_device& graphics, const line_state& s)
{
    graphics.set_color(static_cast<std::uint16_t>(s.frame_color));
    line(graphics, centre_x - s.a_x, centre_y - s.a_y, centre_x - s.b_x, centre_y - s.b_y);
    line(graphics, centre_x + s.a_x, centre_y - s.a_y, centre_x + s.b_x, centre_y - s.b_y);
    line(graphics, centre_x - s.a_x, centre_y + s.a_y, centre_x - s.b_x, centre_y + s.b_y);
    line(graphics, centre_x + s.a_x, centre_y + s.a_y, centre_x + s.b_x, centre_y + s.b_y);
}

void run_line_animation(graphics_device& graphics, keyboard& keys)
{
    line_state state;
    while (!keys.key_pressed()) {
        advance_line_state(state);
        draw_line_frame(graphics, state);
        graphics.wait_for_retrace();
    }
}

} // namespace bbs
