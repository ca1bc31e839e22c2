#pragma once
// The colour converter between the palette and the monitor: each 6-bit level as the nearest
// of 256 levels, so 0 stays black and 63 is full intensity.

#include <cstdint>

#include "bbsadvert/model/graphics_device.h"

namespace bbs {

constexpr std::uint32_t dac_level(std::uint32_t level)
{
    return (level * 255 + 31) / 63;
}

// The colour a palette entry shows, as 0xRRGGBB.
constexpr std::uint32_t shown_rgb(palette_color color)
{
    return dac_level(color & 0x3F) << 16 | dac_level(color >> 8 & 0x3F) << 8 | dac_level(color >> 16 & 0x3F);
}

} // namespace bbs
