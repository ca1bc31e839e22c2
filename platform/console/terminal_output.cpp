#include "platform/console/terminal_output.h"

#include "platform/console/terminal_charset.h"
#include "platform/console/terminfo_caps.h"

namespace {

// COLORTERM passes from one terminal to the programs of another started inside it: it counts only where
// nothing says it cannot be true. A multiplexer with an entry of fewer than 256 colours (screen's own) is
// no 24-bit terminal, and GNU screen drops 24-bit colour whatever TERM says.
bool colorterm_believed(const terminal_caps& caps, const terminal_setting& setting)
{
    if (setting.colorterm != "truecolor" && setting.colorterm != "24bit")
        return false;
    if (setting.term.starts_with("screen") || setting.inside == multiplexer::screen)
        return false;
    return setting.inside == multiplexer::none || !caps.found || caps.colors >= 256;
}

color_mode colors_of(const terminal_caps& caps, const terminal_setting& setting)
{
    if (caps.direct_color || colorterm_believed(caps, setting))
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

output_caps choose_output(const terminal_caps& caps, const terminal_setting& setting)
{
    output_caps out;
    out.colors = colors_of(caps, setting);
    // The entry's rep says nothing of what the terminal really runs (tmux and GNU screen repeat ASCII
    // only, rxvt-unicode nothing): no repeats until the terminal has told who it is.
    out.repeat = false;
    if (!caps.found) {
        out.glyphs = glyphs_for(setting.codeset, vt100_line_drawing);
        out.back_color_erase = setting.inside != multiplexer::screen;
        return out;
    }
    const bool line_drawing = !caps.enter_alternate.empty() && !caps.exit_alternate.empty();
    out.glyphs = glyphs_for(setting.codeset, line_drawing ? std::string_view(caps.alternate_chars) : "");
    if (line_drawing) {
        out.enter_alternate = caps.enter_alternate;
        out.exit_alternate = caps.exit_alternate;
    } else if (!caps.ansi) {
        out.enter_alternate.clear();
        out.exit_alternate.clear();
    }
    out.back_color_erase = caps.back_color_erase && setting.inside != multiplexer::screen;
    out.erase_characters = caps.erase_characters;
    out.erase_line = caps.erase_line;
    out.saves_cursor = caps.saves_cursor;
    if (!caps.ansi) {
        // Characters only: the attributes of such terminals differ too widely (some take a cell for them).
        out.colors = color_mode::mono;
        out.position_format = caps.position_format;
        out.clear_bytes = caps.clear_bytes;
        out.erase_to_end = caps.erase_to_end;
        out.erase_line = !caps.erase_to_end.empty();
        out.erase_characters = false;
        out.saves_cursor = false;
        out.bold = out.underline = out.reverse = out.blink = false;
    }
    out.bold = caps.bold;
    out.underline = caps.underline;
    out.reverse = caps.reverse;
    out.blink = caps.blink;
    return out;
}
