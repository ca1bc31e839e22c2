#include "platform/console/terminal_output.h"

#include "platform/console/terminal_charset.h"
#include "platform/console/terminfo_caps.h"

namespace {

color_mode colors_of(const terminal_caps& caps, std::string_view colorterm)
{
    if (colorterm == "truecolor" || colorterm == "24bit" || caps.direct_color)
        return color_mode::truecolor;
    if (!caps.found || caps.colors >= 16)
        return color_mode::ansi16;
    if (caps.colors >= 8)
        return color_mode::ansi8;
    return color_mode::mono;
}

} // namespace

// xterm's line-drawing set, where terminfo says nothing.
constexpr std::string_view vt100_line_drawing = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

output_caps choose_output(const terminal_caps& caps, std::string_view colorterm, std::string_view codeset)
{
    output_caps out;
    out.colors = colors_of(caps, colorterm);
    if (!caps.found) {
        out.glyphs = glyphs_for(codeset, vt100_line_drawing);
        return out;
    }
    const bool line_drawing = !caps.enter_alternate.empty() && !caps.exit_alternate.empty();
    out.glyphs = glyphs_for(codeset, line_drawing ? std::string_view(caps.alternate_chars) : "");
    if (line_drawing) {
        out.enter_alternate = caps.enter_alternate;
        out.exit_alternate = caps.exit_alternate;
    }
    out.back_color_erase = caps.back_color_erase;
    out.erase_characters = caps.erase_characters;
    out.erase_line = caps.erase_line;
    out.repeat = caps.repeat;
    out.saves_cursor = caps.saves_cursor;
    out.bold = caps.bold;
    out.underline = caps.underline;
    out.reverse = caps.reverse;
    out.blink = caps.blink;
    return out;
}
