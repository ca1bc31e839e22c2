#pragma once
// The advert's still picture: backdrop bands, caption and computed palette.

#include <cstdint>

#include "bbsadvert/model/graphics_device.h"

namespace bbs {

// "     Ring <name>: <phone>." for columns 4 onwards of the bottom text row.
extern const char caption_text[];

// Colour of backdrop line i (the anti-diagonal x + y = i): 0 for line 0, then 1-254 over and over.
std::uint16_t backdrop_color(int line);
void draw_backdrop(graphics_device& graphics);
void show_caption(graphics_device& graphics);
// Fills entries 0-253: black to blue, blue to green, green to red, red down to black.
void build_palette(palette_colors& table);

// The start of the advert, up to the animation: graphics mode, clip region, backdrop, caption,
// computed palette, and the caption's colour green 42.
void show_picture(graphics_device& graphics);

} // namespace bbs
