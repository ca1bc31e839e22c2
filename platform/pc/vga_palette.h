#pragma once
// The VGA's colours: its DAC takes 6-bit levels, and the palette the BIOS loads when it sets the
// 256-colour mode begins with the 16 text colours.

#include <array>
#include <cstdint>

namespace pc {

// Bits 0-7 red, 8-15 green, 16-23 blue, each a DAC level 0-63; bits 24-31 zero.
using dac_color = std::uint32_t;
using dac_palette = std::array<dac_color, 256>;

constexpr dac_color rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red | green << 8 | blue << 16;
}

extern const dac_palette default_vga_palette;

// Text colour n, 0 black to 15 white, is palette entry n.
constexpr int text_color_count = 16;
dac_color text_color(int n);

// A colour as 8-bit components, for displays that take those.
struct rgb8 {
    std::uint8_t r, g, b;
    friend bool operator==(const rgb8&, const rgb8&) = default;
};

// Each 6-bit level as the nearest of 256 levels, so 0 stays black and 63 is full intensity.
constexpr std::uint8_t widen_dac_level(std::uint32_t level)
{
    return static_cast<std::uint8_t>((level * 255 + 31) / 63);
}

constexpr rgb8 widened(dac_color color)
{
    return {widen_dac_level(color & 0x3F), widen_dac_level(color >> 8 & 0x3F), widen_dac_level(color >> 16 & 0x3F)};
}

// The colour a display shows for a DAC colour, as 0xRRGGBB.
constexpr std::uint32_t shown_rgb(dac_color color)
{
    const rgb8 shown = widened(color);
    return std::uint32_t{shown.r} << 16 | std::uint32_t{shown.g} << 8 | shown.b;
}

// The colour a display shows for each entry of a palette, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 256> shown_colors(const dac_palette& palette)
{
    std::array<std::uint32_t, 256> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = shown_rgb(palette[i]);
    return shown;
}

} // namespace pc
