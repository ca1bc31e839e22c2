#pragma once
// What changed between two frames, as a few rectangles covering every changed pixel: the changed
// tiles of the frame joined along each row of tiles.

#include <vector>

#include "bbsadvert/model/vga_frame.h"

namespace bbs {

constexpr int change_tile_width = 4;
constexpr int change_tile_height = 4;

// Replaces `areas` with the changed areas, inclusive, in source pixels, row of tiles by row of tiles.
void changed_areas(const vga_frame& before, const vga_frame& after, std::vector<clip_rect>& areas);

} // namespace bbs
