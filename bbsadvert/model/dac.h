#pragma once
// The colour converter between the palette and the monitor.

#include <cstdint>

#include "bbsadvert/model/graphics_device.h"
#include "platform/pc/vga_palette.h"

namespace bbs {

// The colour a palette entry shows, as 0xRRGGBB.
constexpr std::uint32_t shown_rgb(palette_color color)
{
    const pc::rgb8 shown = pc::widened(color);
    return std::uint32_t{shown.r} << 16 | std::uint32_t{shown.g} << 8 | shown.b;
}

} // namespace bbs
