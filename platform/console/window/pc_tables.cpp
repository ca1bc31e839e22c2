#include "platform/console/window/pc_tables.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga_palette.h"

uint32_t text_color_rgb(int pc_color)
{
    const pc::rgb8 shown = pc::widened(pc::text_color(pc_color & 0x0F));
    return uint32_t{shown.r} << 16 | uint32_t{shown.g} << 8 | shown.b;
}

std::optional<uint8_t> cp437_byte_of(char32_t c)
{
    return pc::cp437_from_unicode(c);
}

key_entry pc_named_key(named_key key, uint8_t modifiers)
{
    const pc::shift_keys held{.shift = (modifiers & key_modifier::shift) != 0,
        .ctrl = (modifiers & key_modifier::ctrl) != 0,
        .alt = (modifiers & key_modifier::alt) != 0};
    return {0, pc::scan_code(key, held)};
}

std::optional<key_entry> pc_alt_key(char c)
{
    if (c >= 'A' && c <= 'Z')
        return std::nullopt; // Alt with a capital is not one of the BIOS's Alt keys
    if (const auto scan = pc::alt_scan_code(c))
        return key_entry{0, *scan};
    return std::nullopt;
}

// A letter key's scan code is the one its Alt combination gives.
uint8_t pc_letter_scan(char lower_case_letter)
{
    return *pc::alt_scan_code(lower_case_letter);
}
