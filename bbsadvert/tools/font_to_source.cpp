// Writes the C++ source of the 8 x 8 code page 437 character set from two unpacked PSF1 console
// fonts with Unicode tables: each character is taken from the 8 x 8 font when it has it, otherwise
// reduced from the 8 x 16 font by merging each pair of glyph rows.
//
// usage: font_to_source <8x8 font.psf> <8x16 font.psf> <output.cpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Unicode code point of each CP437 byte, the control range shown as its graphic symbols.
// NUL is an empty cell on the PC; a blank stands in for it.
constexpr std::array<std::uint16_t, 256> cp437_unicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct psf_font {
    unsigned height = 0;
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::map<std::uint16_t, std::size_t> glyph_of;  // code point -> glyph
};

// PSF1: magic 36 04, mode (bit 0: 512 glyphs, bit 1: Unicode table), glyph height; glyphs of one
// byte per row; then per glyph its code points as little-endian 16-bit values, sequences after
// FFFE, ended by FFFF.
psf_font read_psf1(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) throw std::runtime_error(path + ": not a PSF1 font");
    const unsigned mode = data[2];
    if ((mode & 2) == 0) throw std::runtime_error(path + ": no Unicode table");
    psf_font font;
    font.height = data[3];
    const std::size_t count = (mode & 1) ? 512 : 256;
    std::size_t at = 4;
    if (data.size() < at + count * font.height) throw std::runtime_error(path + ": truncated glyphs");
    for (std::size_t g = 0; g < count; ++g, at += font.height) {
        font.glyphs.emplace_back(data.begin() + at, data.begin() + at + font.height);
    }
    bool in_sequence = false;
    for (std::size_t g = 0; g < count && at + 1 < data.size(); at += 2) {
        const std::uint16_t code = data[at] | data[at + 1] << 8;
        if (code == 0xFFFF) {
            ++g;
            in_sequence = false;
        } else if (code == 0xFFFE) {
            in_sequence = true;
        } else if (!in_sequence) {
            font.glyph_of.emplace(code, g);
        }
    }
    return font;
}

std::array<std::uint8_t, 8> glyph_for(std::uint16_t code, const psf_font& small, const psf_font& tall) {
    std::array<std::uint8_t, 8> rows{};
    if (auto it = small.glyph_of.find(code); it != small.glyph_of.end()) {
        for (unsigned r = 0; r < 8; ++r) rows[r] = small.glyphs[it->second][r];
    } else if (auto tall_it = tall.glyph_of.find(code); tall_it != tall.glyph_of.end()) {
        const auto& glyph = tall.glyphs[tall_it->second];
        for (unsigned r = 0; r < 8; ++r) rows[r] = glyph[2 * r] | glyph[2 * r + 1];
    } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", code);
        throw std::runtime_error(std::string("no glyph for U+") + hex);
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <8x8 font.psf> <8x16 font.psf> <output.cpp>\n", argv[0]);
        return 2;
    }
    try {
        const psf_font small = read_psf1(argv[1]);
        const psf_font tall = read_psf1(argv[2]);
        if (small.height != 8 || tall.height != 16) throw std::runtime_error("expected an 8 x 8 and an 8 x 16 font");
        std::ofstream out(argv[3]);
        out << "// Generated by font_to_source; do not edit.\n#include \"cp437_font.h\"\n\nnamespace bbs {\n\n"
               "const std::array<glyph_8x8, 256> cp437_font = {{\n";
        for (std::size_t c = 0; c < 256; ++c) {
            const auto rows = glyph_for(cp437_unicode[c], small, tall);
            char line[96];
            std::snprintf(line, sizeof line, "    {{0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}},  // %02zX\n",
                          rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7], c);
            out << line;
        }
        out << "}};\n\n}  // namespace bbs\n";
        if (!out) throw std::runtime_error(std::string(argv[3]) + ": cannot write");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "font_to_source: %s\n", e.what());
        return 1;
    }
    return 0;
}
