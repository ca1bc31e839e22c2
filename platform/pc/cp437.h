#pragma once
// Code page 437, the PC's character set, and its glyphs in Unicode.

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// The glyph of a CP437 byte as a Unicode code point; 0x00 shows as a blank.
char32_t cp437_glyph(uint8_t byte);

// Appends the glyph of a CP437 byte in UTF-8.
void append_cp437_utf8(std::string& out, uint8_t byte);

// The CP437 byte that shows a typed character: printable ASCII and the glyphs of 0x80-0xFF.
std::optional<uint8_t> cp437_from_unicode(char32_t c);

// Appends a code point in UTF-8.
void append_utf8(std::string& out, char32_t c);

} // namespace pc
