#pragma once
// The 8 x 16 character set of the VGA text mode, one byte per glyph row, leftmost pixel in bit 7.
// Generated at build time from Debian's console fonts.

#include <array>
#include <cstdint>

using glyph_8x16 = std::array<uint8_t, 16>;

extern const std::array<glyph_8x16, 256> vga_font_8x16;
