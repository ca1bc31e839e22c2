// The PC's tables against values taken from the hardware's reference lists, not from the code.

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Checks each text colour twice: widened to 8 bits a channel against the listed values, and
// unwidened against the palette entry of the same number.
TEST(text_colors, widen_to_the_8_bit_values_displays_show)
{
    // Indexed by colour number, as 0xRRGGBB. Entry 6 breaks the pattern: its green is 0x55, where
    // the other dark colours have only 0x00 or 0xAA. Entries 9 to 13 and 15 are entries 1 to 5 and
    // 7 with 0x55 added to each channel.
    constexpr std::array<uint32_t, 16> shown = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
        0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int n = 0; n < pc::text_color_count; ++n) {
        const pc::rgb8 c = pc::widened(pc::text_color(n));
        // Packs the channels for one comparison: red 0xAA, green 0x55, blue 0x00 give 0xAA5500,
        // colour 6.
        EXPECT_EQ(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b, shown[n]) << "colour " << n;
        EXPECT_EQ(pc::text_color(n), pc::default_vga_palette[n]) << "colour " << n;
    }
}

TEST(text_colors, widening_keeps_black_and_full_and_never_falls)
{
    EXPECT_EQ(pc::widen_dac_level(0), 0);
    EXPECT_EQ(pc::widen_dac_level(63), 255);
    // Strictly greater, so no two of the 64 levels may widen to the same value. The loop starts at
    // 1 because each level is compared with the one below.
    for (uint32_t level = 1; level < 64; ++level)
        EXPECT_GT(pc::widen_dac_level(level), pc::widen_dac_level(level - 1)) << level;
}

// Function keys F1 to F10 run in four blocks of ten, so the first and last of a block pin it: F1
// is 0x3B plain, 0x54 with Shift, 0x5E with Ctrl and 0x68 with Alt, and F10 is 9 higher in each.
// F11 and F12 lie apart, in pairs from 0x85.
TEST(scan_codes, of_the_keys_with_character_code_0_by_the_shift_keys_held)
{
    using enum pc::extended_key;
    // Flags not named here stay unset, so each constant stands for one held key.
    const pc::shift_keys none, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true};
    const struct {
        pc::extended_key key;
        pc::shift_keys held;
        uint8_t code;
    } cases[] = {
        {f1, none, 0x3B},
        {f2, none, 0x3C},
        {f3, none, 0x3D},
        {f4, none, 0x3E},
        {f5, none, 0x3F},
        {f6, none, 0x40},
        {f10, none, 0x44},
        {f1, shift, 0x54},
        {f10, shift, 0x5D},
        {f1, ctrl, 0x5E},
        {f10, ctrl, 0x67},
        {f1, alt, 0x68},
        {f10, alt, 0x71},
        {f11, none, 0x85},
        {f12, none, 0x86},
        {f11, shift, 0x87},
        {f12, ctrl, 0x8A},
        {f12, alt, 0x8C},
        {up, none, 0x48},
        {up, shift, 0x48},
        {up, ctrl, 0x8D},
        {up, alt, 0x98},
        {down, none, 0x50},
        {left, ctrl, 0x73},
        {right, ctrl, 0x74},
        {left, alt, 0x9B},
        {home, none, 0x47},
        {home, ctrl, 0x77},
        {end, none, 0x4F},
        {end, ctrl, 0x75},
        {page_up, none, 0x49},
        {page_up, ctrl, 0x84},
        {page_down, none, 0x51},
        {page_down, ctrl, 0x76},
        {page_down, alt, 0xA1},
        {insert, none, 0x52},
        {insert, ctrl, 0x92},
        {del, none, 0x53},
        {del, alt, 0xA3},
        {back_tab, none, 0x0F},
        {back_tab, ctrl, 0x94},
        {back_tab, alt, 0xA5},
        // Alt counts before Ctrl, Ctrl before Shift.
        {f1, {.shift = true, .ctrl = true, .alt = true}, 0x68},
        {f1, {.shift = true, .ctrl = true}, 0x5E},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::scan_code(c.key, c.held), c.code)
            << "key " << int(c.key) << " shift " << c.held.shift << " ctrl " << c.held.ctrl << " alt " << c.held.alt;
}

TEST(scan_codes, of_alt_with_a_letter_or_a_top_row_key)
{
    // Ordered by keyboard row, not alphabet, because the codes follow key positions: 0x10 to 0x19
    // for q to p, 0x1E to 0x26 for a to l, 0x2C to 0x32 for z to m. The gaps between rows mean a
    // code cannot be computed from the letter's index alone.
    const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
    const std::array<uint8_t, 26> codes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
        0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(pc::alt_scan_code(letters[i]), codes[i]) << letters[i];
        // The capital must give the same code, as the key is the same: 'q' - 'a' + 'A' is 'Q',
        // also 0x10.
        EXPECT_EQ(pc::alt_scan_code(char(letters[i] - 'a' + 'A')), codes[i]) << letters[i];
    }
    EXPECT_EQ(pc::alt_scan_code('1'), 0x78);
    EXPECT_EQ(pc::alt_scan_code('9'), 0x80);
    // Zero follows nine, as on the top row, so its code is 0x81 and not 0x77.
    EXPECT_EQ(pc::alt_scan_code('0'), 0x81);
    EXPECT_EQ(pc::alt_scan_code('-'), 0x82);
    EXPECT_EQ(pc::alt_scan_code('='), 0x83);
    // Characters outside the letters, digits, '-' and '=' have no code here, not even '!'.
    for (char c : {'!', ' ', '[', '`', '\x1b'})
        EXPECT_EQ(pc::alt_scan_code(c), std::nullopt) << int(c);
}

TEST(cp437, glyphs_of_control_ascii_and_upper_bytes)
{
    // The UTF-8 is spelled out byte by byte, independent of the code's own encoder: U+2592 becomes
    // E2 96 92.
    const struct {
        uint8_t byte;
        char32_t glyph;
        const char* utf8;
    } cases[] = {
        {0x00, U' ', " "},
        {0x01, U'\u263A', "\xE2\x98\xBA"},
        {0x0D, U'\u266A', "\xE2\x99\xAA"},
        {0x41, U'A', "A"},
        {0x7F, U'\u2302', "\xE2\x8C\x82"},
        {0x80, U'\u00C7', "\xC3\x87"},
        {0x93, U'\u00F4', "\xC3\xB4"},
        {0x96, U'\u00FB', "\xC3\xBB"},
        {0xB1, U'\u2592', "\xE2\x96\x92"},
        {0xC9, U'\u2554', "\xE2\x95\x94"},
        {0xE1, U'\u00DF', "\xC3\x9F"},
        {0xFE, U'\u25A0', "\xE2\x96\xA0"},
        {0xFF, U'\u00A0', "\xC2\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::cp437_glyph(c.byte), c.glyph) << int(c.byte);
        // Starting from a non-empty string shows that the call appends and keeps what was there.
        std::string out = "x";
        pc::append_cp437_utf8(out, c.byte);
        EXPECT_EQ(out, std::string("x") + c.utf8) << int(c.byte);
    }
}

TEST(cp437, a_typed_glyph_gives_back_its_byte_for_printable_ascii_and_the_upper_half)
{
    // Byte 0 shows as the blank, which is typed as 0x20.
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        // The control bytes 0x01 to 0x1F and 0x7F have glyphs to show, but those glyphs must not
        // turn back into bytes.
        const bool typed = (b >= 0x20 && b < 0x7F) || b >= 0x80;
        EXPECT_EQ(pc::cp437_from_unicode(pc::cp437_glyph(byte)), typed ? std::optional(byte) : std::nullopt) << b;
    }
    // The loop only proves that the two directions agree with each other; this pins one byte to a
    // fixed value.
    EXPECT_EQ(pc::cp437_from_unicode(U'\u00E9'), 0x82); // é
    EXPECT_EQ(pc::cp437_from_unicode(U'\u0151'), std::nullopt) << "ő has no byte of its own";
    // Character 0 is not byte 0, whose glyph is the blank.
    EXPECT_EQ(pc::cp437_from_unicode(0), std::nullopt);
}

} // namespace
