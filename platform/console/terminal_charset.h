#pragma once

#include "platform/console/terminal_output.h"

#include <string>
#include <string_view>

// The character set of the locale that the environment names (LC_ALL, LC_CTYPE, LANG): "UTF-8",
// "ISO-8859-2", "ANSI_X3.4-1968" (ASCII) and so on. A locale that is not installed still names its
// character set after the dot.
std::string locale_codeset();

bool is_utf8(std::string_view codeset);

// The bytes for each CP437 character in a character set: the character itself where the set has it; a
// box or block character it lacks from the terminal's line-drawing set (terminfo acsc: pairs of a VT100
// line-drawing letter and the byte to send for it); any other character as the nearest-looking one the
// set has; else ASCII.
glyph_table glyphs_for(std::string_view codeset, std::string_view line_drawing);
