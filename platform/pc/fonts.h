#pragma once
// The 8 x 8 character set of the 256-colour mode, one byte per glyph row, leftmost pixel in bit 7.
// Generated at build time from Debian's console fonts.

#include <array>
#include <cstdint>

namespace bbs {

using glyph_8x8 = std::array<std::uint8_t, 8>;

extern const std::array<glyph_8x8, 256> cp437_font;

} // namespace bbs
