/*
 * Builds the table that says which bytes to send for each of the 256 CP437 characters in a given
 * character set. The caller passes a codeset name, which locale_codeset can supply from the
 * environment, and the terminal's line-drawing pairs to glyphs_for. UTF-8 gets a ready-made table;
 * for other sets an iconv converter is asked for the character itself, then for its look-alikes.
 * If those fail, the substitutes table supplies a line-drawing letter and finally a plain ASCII
 * character, so each entry ends up with something to show.
 */
#include "platform/console/terminal_charset.h"

#include "platform/pc/cp437.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>

namespace {

// For the CP437 characters a set may lack: look-alikes in order of likeness, then the VT100 line-drawing
// letter that shows it (0 for none), then ASCII.
struct substitute {
    char32_t glyph;
    std::u32string_view look_alikes;
    // Letters are tried from left to right, and an empty view means there are none. The light
    // shade's "ha" takes the terminal's h if it has one, else its a.
    std::string_view line_drawing;
    char ascii;
};

// Searched from the top by glyph, so a second row for the same glyph would never be reached.
// Look-alikes go from best to worst, as the first one the set can encode wins.
constexpr substitute substitutes[] = {
    // Letters: the same letter with a diacritic that looks close, then the bare letter.
    {U'Ç', U"Č", "", 'C'},
    {U'ü', U"ű", "", 'u'},
    {U'é', U"ě", "", 'e'},
    {U'â', U"ăäá", "", 'a'},
    {U'ä', U"áâ", "", 'a'},
    {U'à', U"áâ", "", 'a'},
    {U'å', U"ąäá", "", 'a'},
    {U'ç', U"č", "", 'c'},
    {U'ê', U"ěëé", "", 'e'},
    {U'ë', U"ěé", "", 'e'},
    {U'è', U"éě", "", 'e'},
    {U'ï', U"íî", "", 'i'},
    {U'î', U"í", "", 'i'},
    {U'ì', U"í", "", 'i'},
    {U'Ä', U"ÁÂ", "", 'A'},
    {U'Å', U"ĄÄÁ", "", 'A'},
    {U'É', U"Ě", "", 'E'},
    {U'æ', U"", "", 'a'},
    {U'Æ', U"", "", 'A'},
    {U'ô', U"őö", "", 'o'},
    {U'ö', U"őô", "", 'o'},
    {U'ò', U"óô", "", 'o'},
    {U'û', U"űüú", "", 'u'},
    {U'ù', U"úů", "", 'u'},
    {U'ÿ', U"ý", "", 'y'},
    {U'Ö', U"ŐÔ", "", 'O'},
    {U'Ü', U"Ű", "", 'U'},
    {U'¢', U"", "", 'c'},
    {U'£', U"", "}", 'L'},
    {U'¥', U"", "", 'Y'},
    {U'₧', U"", "", 'P'},
    {U'ƒ', U"", "", 'f'},
    {U'á', U"àâ", "", 'a'},
    {U'í', U"ìî", "", 'i'},
    {U'ó', U"òô", "", 'o'},
    {U'ú', U"ùû", "", 'u'},
    {U'ñ', U"ň", "", 'n'},
    {U'Ñ', U"Ň", "", 'N'},
    {U'ª', U"", "", 'a'},
    {U'º', U"°", "", 'o'},
    {U'¿', U"", "", '?'},
    {U'¡', U"", "", '!'},
    {U'«', U"", "", '<'},
    {U'»', U"", "", '>'},
    {U'ß', U"", "", 'B'},
    {U'µ', U"", "", 'u'},
    {U'±', U"", "g", '+'},
    {U'°', U"", "f", 'o'},
    {U'·', U"∙", "~", '.'},
    {U'∙', U"·", "~", '.'},
    {U'≤', U"", "y", '<'},
    {U'≥', U"", "z", '>'},
    {U'π', U"", "{", 'n'},
    // Shades and blocks.
    {U'░', U"▒", "ha", '#'},
    {U'▒', U"░▓", "a", '#'},
    {U'▓', U"▒", "a", '#'},
    {U'█', U"", "0", '#'},
    {U'■', U"█", "0", '#'},
    {U'▄', U"█", "0", '_'},
    {U'▀', U"█", "0", '"'},
    {U'▌', U"█", "0", '|'},
    {U'▐', U"█", "0", '|'},
    // Lines: double and mixed lines as single ones, then the VT100's single lines.
    {U'│', U"", "x", '|'},
    {U'─', U"", "q", '-'},
    {U'┌', U"", "l", '+'},
    {U'┐', U"", "k", '+'},
    {U'└', U"", "m", '+'},
    {U'┘', U"", "j", '+'},
    {U'├', U"", "t", '+'},
    {U'┤', U"", "u", '+'},
    {U'┬', U"", "w", '+'},
    {U'┴', U"", "v", '+'},
    {U'┼', U"", "n", '+'},
    {U'║', U"│", "x", '|'},
    {U'═', U"─", "q", '='},
    {U'╔', U"┌", "l", '+'},
    {U'╒', U"┌", "l", '+'},
    {U'╓', U"┌", "l", '+'},
    {U'╗', U"┐", "k", '+'},
    {U'╕', U"┐", "k", '+'},
    {U'╖', U"┐", "k", '+'},
    {U'╚', U"└", "m", '+'},
    {U'╘', U"└", "m", '+'},
    {U'╙', U"└", "m", '+'},
    {U'╝', U"┘", "j", '+'},
    {U'╛', U"┘", "j", '+'},
    {U'╜', U"┘", "j", '+'},
    {U'╠', U"├", "t", '+'},
    {U'╞', U"├", "t", '+'},
    {U'╟', U"├", "t", '+'},
    {U'╣', U"┤", "u", '+'},
    {U'╡', U"┤", "u", '+'},
    {U'╢', U"┤", "u", '+'},
    {U'╦', U"┬", "w", '+'},
    {U'╤', U"┬", "w", '+'},
    {U'╥', U"┬", "w", '+'},
    {U'╩', U"┴", "v", '+'},
    {U'╧', U"┴", "v", '+'},
    {U'╨', U"┴", "v", '+'},
    {U'╬', U"┼", "n", '+'},
    {U'╪', U"┼", "n", '+'},
    {U'╫', U"┼", "n", '+'},
    // Symbols.
    {U'☺', U"", "", 'o'},
    {U'☻', U"", "", 'o'},
    {U'♥', U"", "", '*'},
    {U'♦', U"", "`", '*'},
    {U'♣', U"", "", '*'},
    {U'♠', U"", "", '*'},
    {U'•', U"·", "~", '*'},
    {U'◘', U"", "", '#'},
    {U'○', U"", "", 'o'},
    {U'◙', U"", "", '#'},
    {U'♂', U"", "", 'm'},
    {U'♀', U"", "", 'f'},
    {U'♪', U"", "", 'd'},
    {U'♫', U"", "", 'd'},
    {U'☼', U"", "", '*'},
    {U'►', U"", "+", '>'},
    {U'◄', U"", ",", '<'},
    {U'↕', U"", "", '|'},
    {U'‼', U"", "", '!'},
    {U'¶', U"", "", 'P'},
    {U'§', U"", "", 'S'},
    {U'▬', U"", "", '-'},
    {U'↨', U"", "", '|'},
    {U'↑', U"", "-", '^'},
    {U'↓', U"", ".", 'v'},
    {U'→', U"", "+", '>'},
    {U'←', U"", ",", '<'},
    {U'∟', U"", "m", 'L'},
    {U'↔', U"", "", '-'},
    {U'▲', U"", "-", '^'},
    {U'▼', U"", ".", 'v'},
    {U'⌂', U"", "", '^'},
    {U'⌐', U"¬", "", '-'},
    {U'¬', U"", "", '-'},
    {U'½', U"", "", '%'},
    {U'¼', U"", "", '%'},
    {U'α', U"", "", 'a'},
    {U'Γ', U"", "", 'G'},
    {U'Σ', U"", "", 'E'},
    {U'σ', U"", "", 'o'},
    {U'τ', U"", "", 't'},
    {U'Φ', U"", "", 'O'},
    {U'Θ', U"", "", 'O'},
    {U'Ω', U"", "", 'O'},
    {U'δ', U"", "", 'd'},
    {U'∞', U"", "", '8'},
    {U'φ', U"", "", 'o'},
    {U'ε', U"", "", 'e'},
    {U'∩', U"", "", 'n'},
    {U'≡', U"", "", '='},
    {U'⌠', U"", "", '|'},
    {U'⌡', U"", "", '|'},
    {U'÷', U"", "", '/'},
    {U'≈', U"", "", '~'},
    {U'√', U"", "", 'v'},
    {U'ⁿ', U"", "", 'n'},
    {U'²', U"", "", '2'},
    {U'\u00A0', U"", "", ' '},
};

// A linear search is enough, as glyphs_for calls it once per table entry. The result is null for
// characters without a row, such as plain ASCII letters, and callers must check for that.
const substitute* substitute_for(char32_t glyph)
{
    for (const substitute& s : substitutes)
        if (s.glyph == glyph)
            return &s;
    return nullptr;
}

// One character in the set, or nothing where the set lacks it.
class converter {
public:
    // The codeset is copied because a string_view need not end in a null byte, which iconv_open
    // requires. Naming the byte order in UTF-32LE fixes the layout that convert has to write,
    // whatever the machine's own order.
    explicit converter(std::string_view codeset)
        : cd_(iconv_open(std::string(codeset).c_str(), "UTF-32LE"))
    {
    }
    ~converter()
    {
        // iconv_open reports failure as -1 rather than null, and such a value must not be closed.
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    // The descriptor has one owner; a copy would close it a second time.
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;

    std::optional<std::string> convert(char32_t c) const
    {
        // With a codeset iconv does not know, only ASCII counts as present, one byte each.
        // Everything else then falls through to the substitutes.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return c < 0x80 ? std::optional<std::string>(std::string(1, static_cast<char>(c))) : std::nullopt;
        // Lowest byte first, to match UTF-32LE: U+2502 becomes 02 25 00 00.
        char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
            static_cast<char>((c >> 16) & 0xFF), static_cast<char>(c >> 24)};
        // Room for a character with shifts around it: in ISO-2022-JP a box line takes three bytes
        // of escape, two of character and three of escape back, exactly 8. Anything longer makes
        // iconv fail, and the character counts as lacking.
        char out[8];
        char* in_at = in;
        char* out_at = out;
        size_t in_left = sizeof in, out_left = sizeof out;
        // Puts the descriptor back in its initial state, since an earlier conversion that failed
        // may have left it shifted.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1))
            return std::nullopt;
        // A character set with shift states puts itself back in its initial one.
        if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1))
            return std::nullopt;
        return std::string(out, out_at);
    }

private:
    iconv_t cd_;
};

encoded_glyph encoded(std::string_view bytes, bool alternate)
{
    encoded_glyph g;
    // The size is held to the array's capacity, so the copy below cannot run past it.
    g.size = static_cast<uint8_t>(std::min(bytes.size(), g.bytes.size()));
    std::copy_n(bytes.begin(), g.size, g.bytes.begin());
    g.alternate = alternate;
    return g;
}

std::string lower(std::string_view s)
{
    std::string l(s);
    // Only A to Z are changed, by hand, so the result does not depend on the current locale as
    // tolower's would.
    std::transform(l.begin(), l.end(), l.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return l;
}

} // namespace

std::string locale_codeset()
{
    // Builds a separate locale object from the environment, leaving the process's global locale as
    // it was. The result is null when the named locale is not installed, and the variables are
    // then read directly.
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        // Copied into a string before freelocale, because the text returned may belong to the
        // locale object.
        std::string codeset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return codeset;
    }
    // In the order of precedence for LC_CTYPE; an unset or empty variable passes the choice to the
    // next.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        std::string_view locale = value;
        const size_t dot = locale.find('.');
        // The first variable with a value decides even when it names no codeset, so this leaves
        // the loop instead of trying the next one.
        if (dot == std::string_view::npos)
            break;
        std::string_view codeset = locale.substr(dot + 1);
        // A modifier after @ is cut off: "de_DE.ISO-8859-15@euro" gives "ISO-8859-15". Without an
        // @, find returns npos and substr keeps the whole rest.
        return std::string(codeset.substr(0, codeset.find('@')));
    }
    return "ANSI_X3.4-1968";
}

// Both spellings are needed, as the part after the dot in a variable comes back just as it was
// written there, for instance "utf8".
bool is_utf8(std::string_view codeset)
{
    const std::string l = lower(codeset);
    return l == "utf-8" || l == "utf8";
}

glyph_table glyphs_for(std::string_view codeset, std::string_view line_drawing)
{
    if (is_utf8(codeset))
        return utf8_glyph_table();
    const converter in_set(codeset);
    // The letters' order outranks the order of the pairs. With "xxqq", letter q compares with x at
    // 0, then matches at 2 and gives the byte at 3. Stopping at i + 1 ignores an odd last byte and
    // copes with an empty string.
    auto drawn_as = [&](std::string_view letters) -> std::optional<char> {
        for (char letter : letters)
            for (size_t i = 0; i + 1 < line_drawing.size(); i += 2)
                if (line_drawing[i] == letter)
                    return line_drawing[i + 1];
        return std::nullopt;
    };
    glyph_table table;
    for (int b = 0; b < 256; ++b) {
        const char32_t glyph = pc::cp437_glyph(static_cast<uint8_t>(b));
        std::optional<std::string> bytes = in_set.convert(glyph);
        const substitute* s = substitute_for(glyph);
        // Each try overwrites bytes, so it is still empty if no look-alike fits. In ISO-8859-2, å
        // is missing and its first look-alike ą is found, which ends the search.
        if (!bytes && s)
            for (char32_t alike : s->look_alikes)
                if ((bytes = in_set.convert(alike)))
                    break;
        if (bytes) {
            table[b] = encoded(*bytes, false);
        } else if (auto drawn = s ? drawn_as(s->line_drawing) : std::nullopt) {
            // Marked alternate because the byte is a line-drawing code, which would show as an
            // ordinary character in the normal set.
            table[b] = encoded(std::string(1, *drawn), true);
        } else {
            // A character with neither an encoding nor a row in the table becomes a question mark.
            table[b] = encoded(std::string(1, s ? s->ascii : '?'), false);
        }
    }
    return table;
}
