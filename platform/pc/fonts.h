#pragma once
// The PC's character sets, one byte per glyph row, leftmost pixel in bit 7: the 8 x 8 set of the
// 256-colour mode and the 8 x 16 set of the VGA text mode. Generated at build time from Debian's
// console fonts (tools/font_to_source).

#include <array>
#include <cstdint>

namespace pc {

using glyph_8x8 = std::array<std::uint8_t, 8>;
using glyph_8x16 = std::array<std::uint8_t, 16>;

extern const std::array<glyph_8x8, 256> font_8x8;
extern const std::array<glyph_8x16, 256> font_8x16;

} // namespace pc
