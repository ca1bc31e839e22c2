#pragma once
// What changed between two frames: the runs of changed pixels in each row, which are all that
// needs drawing again, and a few rectangles covering them for sending on, made of the changed
// tiles of the frame joined along each row of tiles.

#include <vector>

#include "bbsadvert/model/vga_frame.h"

namespace bbs {

constexpr int change_tile_width = 4;
constexpr int change_tile_height = 4;

struct frame_changes {
    std::vector<clip_rect> runs; // one row high each
    std::vector<clip_rect> areas;
};

// Rectangles inclusive, in source pixels.
frame_changes changes_between(const vga_frame& before, const vga_frame& after);

} // namespace bbs
