#pragma once
// The PC's own tables (platform/pc) in the forms the window console uses: colours as 0xRRGGBB,
// typed characters as CP437, keys as keyboard buffer entries.

#include "platform/console/console_host.h"
#include "platform/console/key_decoder.h"

#include <cstdint>
#include <optional>

// 0xRRGGBB of text colour 0-15 as the VGA shows it.
uint32_t text_color_rgb(int pc_color);

// The CP437 byte a typed character stands for.
std::optional<uint8_t> cp437_byte_of(char32_t c);

// The keyboard buffer entry of a function, cursor or editing key with the given key_modifier bits.
key_entry pc_named_key(named_key key, uint8_t modifiers);

// Alt with a letter, a digit, '-' or '='.
std::optional<key_entry> pc_alt_key(char c);

// The scan code of a letter key, for the entries of Ctrl with a letter.
uint8_t pc_letter_scan(char lower_case_letter);
