/*
 * Loads a terminal's terminfo entry, copies what the console uses into a plain terminal_caps and
 * frees the entry again. Absent strings come out empty, so presence is tested with empty()
 * throughout. cursor_motion later fills in the cup string kept here.
 */
#include "platform/console/terminfo_caps.h"

#include <array>

namespace {

struct key_cap {
    const char* name;
    named_key key;
    uint8_t modifiers;
};

// Before <term.h>, whose capability macros take common words.
constexpr std::array<key_cap, 23> named_caps = {{
    {"kf1", named_key::f1, 0},
    {"kf2", named_key::f2, 0},
    {"kf3", named_key::f3, 0},
    {"kf4", named_key::f4, 0},
    {"kf5", named_key::f5, 0},
    {"kf6", named_key::f6, 0},
    {"kf7", named_key::f7, 0},
    {"kf8", named_key::f8, 0},
    {"kf9", named_key::f9, 0},
    {"kf10", named_key::f10, 0},
    {"kf11", named_key::f11, 0},
    {"kf12", named_key::f12, 0},
    {"kcuu1", named_key::up, 0},
    {"kcud1", named_key::down, 0},
    {"kcub1", named_key::left, 0},
    {"kcuf1", named_key::right, 0},
    {"khome", named_key::home, 0},
    {"kend", named_key::end, 0},
    {"kpp", named_key::page_up, 0},
    {"knp", named_key::page_down, 0},
    {"kich1", named_key::insert, 0},
    {"kdch1", named_key::del, 0},
    {"kcbt", named_key::back_tab, key_modifier::shift},
}};

} // namespace

#include <term.h>

// A capability macro of <term.h> with the name of a field.
#undef back_color_erase

namespace {

std::string string_cap(const char* name)
{
    const char* value = tigetstr(name);
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1))
        return {};
    return value;
}

// Without the padding of slow terminals ($<5>), which a terminal emulator does not need.
std::string without_padding(std::string s)
{
    // "\x1b[2J$<50>" becomes "\x1b[2J". An unclosed "$<" stays, and the break keeps the loop from
    // finding it for ever.
    for (size_t at; (at = s.find("$<")) != std::string::npos;) {
        const size_t end = s.find('>', at);
        if (end == std::string::npos)
            break;
        s.erase(at, end + 1 - at);
    }
    return s;
}

} // namespace

// Row and column count from 0: for the cup string "\x1b[%i%p1%d;%p2%dH", 4 and 9 give
// "\x1b[5;10H", as %i adds 1 to both.
std::string cursor_motion(const std::string& cup, int row, int column)
{
    const char* moved = tiparm(cup.c_str(), row, column);
    return moved != nullptr ? moved : "";
}

terminal_caps read_terminfo(const char* term, int fd)
{
    terminal_caps caps;
    int error = 0;
    // With an error pointer setupterm returns its failure; with null it would print a message and
    // exit the program.
    if (setupterm(term, fd, &error) != 0)
        return caps;
    caps.found = true;
    for (const key_cap& cap : named_caps)
        if (std::string bytes = string_cap(cap.name); !bytes.empty())
            caps.keys.push_back({bytes, cap.key, cap.modifiers});
    if (std::string sound = string_cap("bel"); !sound.empty())
        caps.bell_bytes = sound;
    caps.cursor_addressing = !string_cap("cup").empty();
    caps.colors = tigetnum("colors");
    // tigetflag gives -1 for a name that is no boolean capability, so a plain non-zero test would
    // take that for a yes.
    caps.direct_color = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
    caps.back_color_erase = tigetflag("bce") > 0;
    caps.erase_characters = !string_cap("ech").empty();
    caps.erase_line = !string_cap("el").empty();
    // The painter sends ESC 7 and ESC 8 literally, so other save and restore strings do not count.
    caps.saves_cursor = string_cap("sc")
            == "\x1b"
               "7"
        && string_cap("rc")
            == "\x1b"
               "8";
    caps.bold = !string_cap("bold").empty();
    caps.underline = !string_cap("smul").empty();
    caps.reverse = !string_cap("rev").empty();
    caps.blink = !string_cap("blink").empty();
    caps.alternate_chars = string_cap("acsc");
    caps.enter_alternate = without_padding(string_cap("smacs"));
    caps.exit_alternate = without_padding(string_cap("rmacs"));
    caps.position_format = without_padding(string_cap("cup"));
    caps.clear_bytes = without_padding(string_cap("clear"));
    caps.erase_to_end = without_padding(string_cap("el"));
    // CSI in its 7-bit or 8-bit form marks the ANSI family; for the rest choose_output turns
    // attributes and colours to mono and hands on these strings.
    caps.ansi = caps.position_format.starts_with("\x1b[") || caps.position_format.starts_with("\x9b");
    // Frees the strings tigetstr pointed to; caps holds its own copies by now.
    del_curterm(cur_term);
    return caps;
}
