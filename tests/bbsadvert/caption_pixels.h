#pragma once
// Which pixels of the picture the caption's glyphs set: row 25 from column 4.

#include <cstdint>
#include <cstring>

#include "bbsadvert/model/cp437_font.h"
#include "bbsadvert/model/picture.h"

namespace bbs::testing {

inline bool caption_ink(int x, int y)
{
    const int column = x / 8 - 3;
    if (y < 192 || y >= 200 || column < 0 || column >= static_cast<int>(std::strlen(caption_text)))
        return false;
    return (cp437_font[static_cast<std::uint8_t>(caption_text[column])][y - 192] & (0x80 >> x % 8)) != 0;
}

} // namespace bbs::testing
