/*
 * Turns SDL key presses and typed UTF-8 text into PC keyboard buffer entries, each a character
 * byte and a scan code. A press is matched in a fixed order: Ctrl-Break, cursor and function keys,
 * the keys with control codes, Alt keys, then Ctrl letters. Plain characters fall through that
 * path and are decoded from text into code page 437 instead. Both paths look at the held
 * modifiers, so that one press does not give two entries. Nothing is remembered between calls.
 */
#include "platform/console/window/window_keys.h"

#include "platform/console/key_decoder.h"
#include "platform/console/window/pc_tables.h"

namespace {

std::optional<named_key> named_key_of(SDL_Keycode key, uint16_t modifiers)
{
    // Relies on both enumerations numbering F1 to F12 without gaps: F3 becomes f1 + 2.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<named_key>(static_cast<int>(named_key::f1) + (key - SDLK_F1));
    switch (key) {
    case SDLK_UP:
        return named_key::up;
    case SDLK_DOWN:
        return named_key::down;
    case SDLK_LEFT:
        return named_key::left;
    case SDLK_RIGHT:
        return named_key::right;
    case SDLK_HOME:
        return named_key::home;
    case SDLK_END:
        return named_key::end;
    case SDLK_PAGEUP:
        return named_key::page_up;
    case SDLK_PAGEDOWN:
        return named_key::page_down;
    case SDLK_INSERT:
        return named_key::insert;
    case SDLK_DELETE:
        return named_key::del;
    default:
        break;
    }
    // Without Num Lock the keypad is the cursor block.
    if (modifiers & KMOD_NUM)
        return std::nullopt;
    switch (key) {
    case SDLK_KP_8:
        return named_key::up;
    case SDLK_KP_2:
        return named_key::down;
    case SDLK_KP_4:
        return named_key::left;
    case SDLK_KP_6:
        return named_key::right;
    case SDLK_KP_7:
        return named_key::home;
    case SDLK_KP_1:
        return named_key::end;
    case SDLK_KP_9:
        return named_key::page_up;
    case SDLK_KP_3:
        return named_key::page_down;
    case SDLK_KP_0:
        return named_key::insert;
    case SDLK_KP_PERIOD:
        return named_key::del;
    default:
        return std::nullopt;
    }
}

struct decoded {
    std::optional<char32_t> code_point; // nothing for a broken sequence
    size_t length;
};

// One UTF-8 sequence; a broken one (a stray or missing continuation byte, an overlong form, a surrogate)
// counts as its first byte alone.
decoded next_code_point(std::string_view bytes)
{
    // The caller passes at least one byte; an empty view has no lead to read.
    const auto lead = static_cast<uint8_t>(bytes[0]);
    if (lead < 0x80)
        return {lead, 1};
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past
    // 0x10FFFF, so they get length 0 like a stray continuation byte.
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF                 ? 3
        : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                       : 0;
    if (length == 0 || bytes.size() < length)
        return {std::nullopt, 1};
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3 A9
    // that leaves 3, and 3 << 6 | 0x29 gives 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(bytes[k]);
        if ((next & 0xC0) != 0x80)
            return {std::nullopt, 1};
        c = c << 6 | (next & 0x3F);
    }
    // Indexed by length, the least value that needs that many bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {std::nullopt, 1};
    return {c, length};
}

uint8_t pc_modifiers(uint16_t modifiers)
{
    uint8_t pc = 0;
    if (modifiers & KMOD_SHIFT)
        pc |= key_modifier::shift;
    if (modifiers & KMOD_CTRL)
        pc |= key_modifier::ctrl;
    // Either Alt counts here, so AltGr with a cursor key is an Alt combination, unlike with
    // character keys.
    if (modifiers & KMOD_ALT)
        pc |= key_modifier::alt;
    return pc;
}

} // namespace

std::optional<key_entry> entry_of_key(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers)
{
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    // Tested first, as Ctrl-C would otherwise end as the plain Ctrl letter with byte 3.
    if (ctrl && (key == SDLK_c || scancode == SDL_SCANCODE_PAUSE))
        return ctrl_break_entry;
    if (auto named = named_key_of(key, modifiers))
        return pc_named_key(*named, pc_modifiers(modifiers));
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return key_entry{static_cast<uint8_t>(ctrl ? 10 : 13), 0x1C};
    case SDLK_ESCAPE:
        return key_entry{27, 0x01};
    case SDLK_BACKSPACE:
        return key_entry{static_cast<uint8_t>(ctrl ? 127 : 8), 0x0E};
    case SDLK_TAB:
        if (shift || ctrl)
            return pc_named_key(named_key::back_tab, pc_modifiers(modifiers));
        return key_entry{9, 0x0F};
    default:
        break;
    }
    // Must come before the narrowing to char: SDL's keycodes for keys without a character lie far
    // above 0x7F and would be cut down to unrelated letters.
    if (key < 0 || key > 0x7F)
        return std::nullopt;
    const char c = static_cast<char>(key);
    // The left Alt only: the right one is AltGr on many layouts and brings characters.
    if (modifiers & KMOD_LALT)
        return pc_alt_key(c);
    // Ctrl-A gives 1 and Ctrl-Z 26. With the left Alt held as well, the Alt entry above has
    // already won.
    if (ctrl && c >= 'a' && c <= 'z')
        return key_entry{static_cast<uint8_t>(c - 'a' + 1), pc_letter_scan(c)};
    return std::nullopt;
}

std::vector<key_entry> entries_of_text(std::string_view utf8, uint16_t modifiers)
{
    std::vector<key_entry> entries;
    if (modifiers & (KMOD_CTRL | KMOD_LALT))
        return entries;
    for (size_t i = 0; i < utf8.size();) {
        // The length is at least 1 even for a broken sequence, so the loop always advances and
        // decoding resumes at the very next byte.
        const auto [c, length] = next_code_point(utf8.substr(i));
        i += length;
        if (!c)
            continue;
        // Enter, Tab, Escape and Backspace get their entries from the key press; taken here too
        // they would arrive twice.
        if (*c < 0x20 || *c == 0x7F)
            continue;
        // A character with no code page 437 byte is dropped; the others carry scan code 0.
        if (auto byte = cp437_byte_of(*c))
            entries.push_back({*byte, 0});
    }
    return entries;
}
