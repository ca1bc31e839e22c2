#pragma once
// Rasterises one clipped line into the frame.

#include "bbsadvert/model/vga_frame.h"

namespace bbs {

// Sets the pixels of the line from (x0, y0) to (x1, y1), both ends included, that lie inside
// `clip` to `color`; returns whether any did. Pixel t of the line (t = 0 ... n along the longer
// axis, n steps) has its shorter-axis offset rounded to the nearest whole pixel, halves away
// from the start, so the pixels never depend on the clip rectangle and mirrored lines come out
// mirrored. `clip` must lie within the screen.
bool draw_clipped_line(vga_frame& frame, const clip_rect& clip, int x0, int y0, int x1, int y1, std::uint8_t color);

} // namespace bbs
