#include "platform/console/key_decoder.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

#include <array>
#include <optional>

namespace {

constexpr char esc = 0x1B;

// The shift keys held in a terminal's modifier bits.
pc::shift_keys held_keys(uint8_t modifiers)
{
    return {.shift = (modifiers & key_modifier::shift) != 0,
        .ctrl = (modifiers & key_modifier::ctrl) != 0,
        .alt = (modifiers & key_modifier::alt) != 0};
}

size_t utf8_length(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

std::optional<char32_t> decode_utf8(std::string_view unit)
{
    auto lead = static_cast<uint8_t>(unit[0]);
    // A lone byte, or a character cut off by a byte that cannot continue it.
    if (unit.size() == 1 || unit.size() != utf8_length(lead))
        return std::nullopt;
    char32_t c = lead & (0x7F >> unit.size());
    for (size_t i = 1; i < unit.size(); ++i) {
        auto b = static_cast<uint8_t>(unit[i]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

bool is_final(uint8_t b)
{
    return b >= 0x40 && b <= 0x7E;
}

} // namespace

key_decoder::key_decoder(std::span<const key_sequence> local_sequences)
{
    using enum pc::extended_key;
    struct tilde_key {
        int number;
        named_key key;
    };
    // VT220 numbering, with rxvt's and the Linux console's extra numbers for Home and End.
    constexpr std::array<tilde_key, 18> tilde_keys = {{
        {11, f1}, {12, f2}, {13, f3}, {14, f4}, {15, f5}, {17, f6}, {18, f7}, {19, f8}, {20, f9},
        {21, f10}, {23, f11}, {24, f12}, {1, home}, {7, home}, {2, insert}, {3, del}, {4, end},
        {8, end},
    }};
    struct letter_key {
        char letter;
        named_key key;
    };
    constexpr std::array<letter_key, 10> letter_keys = {{
        {'P', f1}, {'Q', f2}, {'R', f3}, {'S', f4}, {'A', up}, {'B', down}, {'C', right},
        {'D', left}, {'H', home}, {'F', end},
    }};
    const named_key pages[] = {page_up, page_down};

    for (auto [number, key] : tilde_keys) {
        std::string n = std::to_string(number);
        add("\x1b[" + n + "~", key, 0);
        add("\x1b[" + n + "$", key, key_modifier::shift);
        add("\x1b[" + n + "^", key, key_modifier::ctrl);
        add("\x1b[" + n + "@", key, key_modifier::ctrl | key_modifier::shift);
        for (uint8_t m = 2; m <= 8; ++m)
            add("\x1b[" + n + ";" + std::to_string(m) + "~", key, m - 1);
    }
    for (int i = 0; i < 2; ++i) {
        std::string n = std::to_string(5 + i);
        add("\x1b[" + n + "~", pages[i], 0);
        add("\x1b[" + n + "$", pages[i], key_modifier::shift);
        add("\x1b[" + n + "^", pages[i], key_modifier::ctrl);
        for (uint8_t m = 2; m <= 8; ++m)
            add("\x1b[" + n + ";" + std::to_string(m) + "~", pages[i], m - 1);
    }
    for (auto [letter, key] : letter_keys) {
        add(std::string("\x1bO") + letter, key, 0);
        if (key > f4)
            add(std::string("\x1b[") + letter, key, 0);
        for (uint8_t m = 2; m <= 8; ++m) {
            add("\x1b[1;" + std::to_string(m) + letter, key, m - 1);
            add("\x1bO" + std::to_string(m) + letter, key, m - 1);
        }
    }
    // The Linux console's F1 to F5.
    for (int i = 0; i < 5; ++i)
        add(std::string("\x1b[[") + static_cast<char>('A' + i), static_cast<named_key>(i), 0);
    // rxvt and the Linux keymap send Shift-F1 and Shift-F2 as F11 and F12, Shift-F3 on as F13 on.
    constexpr std::array<int, 8> shifted_numbers = {25, 26, 28, 29, 31, 32, 33, 34};
    for (size_t i = 0; i < shifted_numbers.size(); ++i)
        add("\x1b[" + std::to_string(shifted_numbers[i]) + "~", static_cast<named_key>(2 + i), key_modifier::shift);
    // rxvt's shifted and controlled arrows.
    constexpr std::string_view arrow_letters = "abcd";
    const named_key arrows[] = {up, down, right, left};
    for (size_t i = 0; i < 4; ++i) {
        add(std::string("\x1b[") + arrow_letters[i], arrows[i], key_modifier::shift);
        add(std::string("\x1bO") + arrow_letters[i], arrows[i], key_modifier::ctrl);
    }
    add("\x1b[Z", back_tab, key_modifier::shift);

    for (const key_sequence& local : local_sequences)
        add(local.bytes, local.key, local.modifiers);
}

void key_decoder::add(std::string bytes, named_key key, uint8_t modifiers)
{
    if (bytes.size() > 1 && bytes[0] == esc)
        sequences_[std::move(bytes)] = {key, modifiers};
}

void key_decoder::feed(std::string_view bytes, std::vector<key_entry>& out)
{
    partial_.append(bytes);
    std::string_view rest = partial_;
    while (!rest.empty()) {
        size_t length = unit_length(rest);
        if (length == 0)
            break;
        decode_unit(rest.substr(0, length), out);
        rest.remove_prefix(length);
    }
    partial_ = std::string(rest);
}

void key_decoder::flush(std::vector<key_entry>& out)
{
    if (partial_ == "\x1b")
        out.push_back({27, 0});
    else if (partial_ == "\x1b\x1b")
        out.push_back({0, 1});
    partial_.clear();
}

size_t key_decoder::unit_length(std::string_view bytes)
{
    auto first = static_cast<uint8_t>(bytes[0]);
    if (first >= 0x80) {
        size_t length = utf8_length(first);
        for (size_t i = 1; i < length && i < bytes.size(); ++i)
            if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80)
                return i;
        return bytes.size() < length ? 0 : length;
    }
    if (first != esc)
        return 1;
    if (bytes.size() < 2)
        return 0;
    char second = bytes[1];
    if (second == esc) {
        size_t inner = unit_length(bytes.substr(1));
        return inner == 0 ? 0 : 1 + inner;
    }
    if (second != '[' && second != 'O')
        return 2;
    if (bytes.size() < 3)
        return 0;
    if (second == '[' && bytes[2] == '[') {
        if (bytes.size() < 4)
            return 0;
        return is_final(static_cast<uint8_t>(bytes[3])) ? 4 : 3;
    }
    for (size_t i = 2; i < bytes.size(); ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b == '$' || is_final(b))
            return i + 1;
        if (b < 0x20 || b > 0x3F)
            return i; // broken off: drop what came so far, the byte starts the next unit
    }
    return 0;
}

void key_decoder::decode_unit(std::string_view unit, std::vector<key_entry>& out) const
{
    auto first = static_cast<uint8_t>(unit[0]);
    if (first == esc) {
        decode_escape(unit, out);
    } else if (first >= 0x80) {
        if (auto c = decode_utf8(unit))
            if (auto byte = pc::cp437_from_unicode(*c))
                out.push_back({*byte, 0});
    } else if (first == 0x03) {
        out.push_back(ctrl_break_entry);
    } else if (first == 0x7F) {
        out.push_back({8, 0});
    } else if (first == 0x00) {
        out.push_back({0, 3}); // Ctrl-@
    } else {
        out.push_back({first, 0});
    }
}

void key_decoder::decode_escape(std::string_view unit, std::vector<key_entry>& out) const
{
    uint8_t extra = 0;
    if (unit.size() > 2 && unit[1] == esc) {
        extra = key_modifier::alt;
        unit.remove_prefix(1);
    }
    if (auto found = sequences_.find(unit); found != sequences_.end()) {
        out.push_back({0, pc::scan_code(found->second.key, held_keys(found->second.modifiers | extra))});
        return;
    }
    if (unit.size() == 2 && extra == 0)
        if (auto scan = pc::alt_scan_code(unit[1]))
            out.push_back({0, *scan});
}
