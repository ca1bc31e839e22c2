/*
 * Packs three bytes at a time into a 24-bit group and cuts it into four 6-bit alphabet indices; a
 * shorter tail is padded.
 */
#include "bbsadvert/host/base64.h"

namespace bbs {

std::string base64(const unsigned char* data, std::size_t size)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((size + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= size; at += 3) {
        const unsigned group = data[at] << 16 | data[at + 1] << 8 | data[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[group >> shift & 63];
    }
    if (const std::size_t left = size - at; left != 0) {
        // A missing second byte counts as zero bits, so the single byte 0x4D gives "TQ==".
        const unsigned group = data[at] << 16 | (left == 2 ? data[at + 1] << 8 : 0);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += left == 2 ? alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

} // namespace bbs
