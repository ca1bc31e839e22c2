#pragma once
// The PC keyboard as its BIOS buffers it: a character code and a scan code for each key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// One entry of the PC keyboard buffer. The Ctrl-Break entry is {0, 0}; no other key has both codes 0.
struct key_entry {
    uint8_t char_code;
    uint8_t scan_code;
    friend bool operator==(const key_entry&, const key_entry&) = default;
};

constexpr key_entry ctrl_break_entry{0, 0};

// The keys whose entries have character code 0. Shift-Tab stands for Tab, whose plain entry has code 9.
enum class extended_key : uint8_t {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    back_tab,
};

struct shift_keys {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

namespace detail {
struct scan_codes_by_shift {
    uint8_t plain, shift, ctrl, alt;
};

// Indexed by extended_key. Shift leaves the grey cursor keys unchanged.
// clang-format off
constexpr std::array<scan_codes_by_shift, 23> extended_scan_codes = {{
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155}, {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163}, {15, 15, 148, 165},
}};
// clang-format on
} // namespace detail

// The scan code of a key with character code 0. The BIOS looks at Alt first, then Ctrl, then Shift.
constexpr uint8_t scan_code(extended_key key, shift_keys held = {})
{
    const detail::scan_codes_by_shift& codes = detail::extended_scan_codes[static_cast<std::size_t>(key)];
    if (held.alt)
        return codes.alt;
    if (held.ctrl)
        return codes.ctrl;
    if (held.shift)
        return codes.shift;
    return codes.plain;
}

// Alt with a letter, a digit of the top row, '-' or '=' gives character code 0 and this scan code.
constexpr std::optional<uint8_t> alt_scan_code(char c)
{
    constexpr std::string_view letter_scan = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32"
                                             "\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(letter_scan[c - 'a']);
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(letter_scan[c - 'A']);
    if (c >= '1' && c <= '9')
        return static_cast<uint8_t>(120 + (c - '1'));
    if (c == '0')
        return 129;
    if (c == '-')
        return 130;
    if (c == '=')
        return 131;
    return std::nullopt;
}

} // namespace pc
