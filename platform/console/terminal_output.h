#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// How a terminal shows the PC's 16 text colours.
enum class color_mode {
    mono, // attributes only, as the PC's monochrome adapter shows them: bold, underline, reverse, blink
    ansi8, // 8 colours; the bright foregrounds as bold
    ansi16, // the 16 colours of SGR 30-37 and 90-97
    truecolor, // the VGA palette's own values in 24 bits
};

// The bytes that show one CP437 character; alternate ones are sent in the terminal's line-drawing set.
struct encoded_glyph {
    std::array<char, 6> bytes{};
    uint8_t size = 0;
    bool alternate = false;
    std::string_view text() const { return {bytes.data(), size}; }
};
using glyph_table = std::array<encoded_glyph, 256>;

// Every glyph in UTF-8.
const glyph_table& utf8_glyph_table();

// What the painter may use on the terminal. The defaults are xterm's.
struct output_caps {
    color_mode colors = color_mode::ansi16;
    bool back_color_erase = true; // erased cells take the current background colour
    bool erase_characters = true; // ECH
    bool erase_line = true; // EL
    bool repeat = false; // REP of an ASCII character: the terminal is known to repeat it
    bool saves_cursor = true; // DECSC and DECRC: the cursor with its pen and character set
    bool bold = true, underline = true, reverse = true, blink = true; // the attributes the terminal shows
    glyph_table glyphs = utf8_glyph_table();
    std::string enter_alternate = "\x1b(0"; // the line-drawing set in and out
    std::string exit_alternate = "\x1b(B";
    // A terminal outside the ANSI family: its own cursor motion (a terminfo cup string), clear and erase to
    // the end of the line, and nothing of ECMA-48 (no relative moves, ECH, DECSC or SGR). Empty: ANSI.
    std::string position_format{};
    std::string clear_bytes = "\x1b[H\x1b[2J";
    std::string erase_to_end = "\x1b[K";
    bool ansi() const { return position_format.empty(); }
};

struct terminal_caps;

// What passes the output on to the terminal the user looks at.
enum class multiplexer {
    none,
    tmux, // TMUX is set
    screen, // STY is set: GNU screen, which erases in the default colours and drops 24-bit colour
};

// What the environment says of the terminal besides its terminfo entry.
struct terminal_setting {
    std::string_view term; // TERM
    std::string_view colorterm; // COLORTERM: "truecolor" or "24bit" for 24-bit colour
    multiplexer inside = multiplexer::none;
    std::string_view codeset = "UTF-8"; // the locale's character set
};

// The output for a terminal: what its terminfo entry says, as far as the setting lets it be true.
output_caps choose_output(const terminal_caps& caps, const terminal_setting& setting);
