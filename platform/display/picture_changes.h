#pragma once
// What changed between two indexed pictures of one size, as a few rectangles covering every changed
// pixel: the changed tiles joined along each row of tiles.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/display/picture.h"

namespace display {

constexpr int change_tile_width = 4;
constexpr int change_tile_height = 4;

// Replaces `areas` with the changed areas, row of tiles by row of tiles; `width` a multiple of 8.
void changed_areas(
    const std::uint8_t* before, const std::uint8_t* after, int width, int height, std::vector<rect>& areas);

// The first and the last index in [begin, end) where two rows differ; first > last when nowhere.
std::pair<int, int> changed_span(const std::uint8_t* was, const std::uint8_t* now, int begin, int end);

} // namespace display
