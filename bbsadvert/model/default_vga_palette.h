#pragma once
// The palette the VGA BIOS loads when it sets the 256-colour mode.

#include "bbsadvert/model/graphics_device.h"

namespace bbs {

extern const palette_colors default_vga_palette;

} // namespace bbs
