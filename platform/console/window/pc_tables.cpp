#include "platform/console/window/pc_tables.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga_palette.h"

uint32_t text_color_rgb(int pc_color)
{
    return pc::shown_rgb(pc::text_color(pc_color & 0x0F));
}

std::optional<uint8_t> cp437_byte_of(char32_t c)
{
    return pc::cp437_from_unicode(c);
}

key_entry pc_named_key(named_key key, uint8_t modifiers)
{
    return {0, pc::scan_code(key, key_modifier::held_keys(modifiers))};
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
