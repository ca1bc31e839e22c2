#include "platform/console/window/pc_tables.h"

#include "platform/console/cp437.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<uint32_t, 16> text_colors = {
    0x000000,
    0x0000AA,
    0x00AA00,
    0x00AAAA,
    0xAA0000,
    0xAA00AA,
    0xAA5500,
    0xAAAAAA,
    0x555555,
    0x5555FF,
    0x55FF55,
    0x55FFFF,
    0xFF5555,
    0xFF55FF,
    0xFFFF55,
    0xFFFFFF,
};

struct scan_codes {
    uint8_t plain, shift, ctrl, alt;
};

// Indexed by named_key. Shift leaves the grey cursor keys unchanged on the PC.
constexpr std::array<scan_codes, 23> named_scan_codes = {{
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {133, 135, 137, 139},
    {134, 136, 138, 140},
    {72, 72, 141, 152},
    {80, 80, 145, 160},
    {75, 75, 115, 155},
    {77, 77, 116, 157},
    {71, 71, 119, 151},
    {79, 79, 117, 159},
    {73, 73, 132, 153},
    {81, 81, 118, 161},
    {82, 82, 146, 162},
    {83, 83, 147, 163},
    {15, 15, 148, 165},
}};

constexpr std::string_view letter_scans = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32"
                                          "\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";

} // namespace

uint32_t text_color_rgb(int pc_color)
{
    return text_colors[static_cast<size_t>(pc_color & 0x0F)];
}

std::optional<uint8_t> cp437_byte_of(char32_t c)
{
    return cp437_from_unicode(c);
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
key_entry pc_named_key(named_key key, uint8_t modifiers)
{
    const scan_codes& codes = named_scan_codes[static_cast<size_t>(key)];
    if (modifiers & key_modifier::alt)
        return {0, codes.alt};
    if (modifiers & key_modifier::ctrl)
        return {0, codes.ctrl};
    if (modifiers & key_modifier::shift)
        return {0, codes.shift};
    return {0, codes.plain};
}

std::optional<key_entry> pc_alt_key(char c)
{
    if (c >= 'a' && c <= 'z')
        return key_entry{0, pc_letter_scan(c)};
    if (c >= '1' && c <= '9')
        return key_entry{0, static_cast<uint8_t>(120 + (c - '1'))};
    if (c == '0')
        return key_entry{0, 129};
    if (c == '-')
        return key_entry{0, 130};
    if (c == '=')
        return key_entry{0, 131};
    return std::nullopt;
}

uint8_t pc_letter_scan(char lower_case_letter)
{
    return static_cast<uint8_t>(letter_scans[static_cast<size_t>(lower_case_letter - 'a')]);
}
