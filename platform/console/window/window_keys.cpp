#include "platform/console/window/window_keys.h"

#include "platform/console/key_decoder.h"
#include "platform/console/window/pc_tables.h"

namespace {

std::optional<named_key> named_key_of(SDL_Keycode key, uint16_t modifiers)
{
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

uint8_t pc_modifiers(uint16_t modifiers)
{
    uint8_t pc = 0;
    if (modifiers & KMOD_SHIFT)
        pc |= key_modifier::shift;
    if (modifiers & KMOD_CTRL)
        pc |= key_modifier::ctrl;
    if (modifiers & KMOD_ALT)
        pc |= key_modifier::alt;
    return pc;
}

} // namespace

std::optional<key_entry> entry_of_key(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers)
{
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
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
    if (key < 0 || key > 0x7F)
        return std::nullopt;
    const char c = static_cast<char>(key);
    // The left Alt only: the right one is AltGr on many layouts and brings characters.
    if (modifiers & KMOD_LALT)
        return pc_alt_key(c);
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
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > utf8.size())
            break;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += length;
        if (c < 0x20 || c == 0x7F)
            continue;
        if (auto byte = cp437_byte_of(c))
            entries.push_back({*byte, 0});
    }
    return entries;
}
