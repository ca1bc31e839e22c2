#pragma once
// The graphics operations the advert draws through, and the wait for the display's retrace that
// paces them: the VGA adapter model implements them, tests substitute a recording device.

#include "platform/pc/vga_palette.h"

#include <cstdint>

namespace bbs {

// Bits 0-7 red, 8-15 green, 16-23 blue, each 0-63; bits 24-31 zero.
using palette_color = pc::dac_color;
using palette_colors = pc::dac_palette;
using pc::rgb;
// What set_video_mode(graphics_mode) loads.
using pc::default_vga_palette;

constexpr std::int16_t graphics_mode = 19; // 320 x 200, 256 colours
constexpr std::int16_t text_mode = 3; // 80 x 25 colour text

class graphics_device {
public:
    virtual ~graphics_device() = default;

    virtual std::int16_t set_video_mode(std::int16_t mode) = 0;
    virtual void set_clip_region(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) = 0;
    virtual std::int16_t set_color(std::uint16_t index) = 0;
    virtual void move_to(std::int16_t x, std::int16_t y) = 0;
    virtual std::int16_t line_to(std::int16_t x, std::int16_t y) = 0;
    virtual void set_text_position(std::int16_t row, std::int16_t column) = 0;
    virtual void set_text_color_index(std::uint16_t index) = 0;
    virtual void put_text(const char* text) = 0;
    virtual std::int16_t load_palette(const palette_colors& table) = 0;
    virtual palette_color set_palette_entry(std::uint16_t index, palette_color color) = 0;
    // Lets the display show what was drawn so far and waits for its next vertical retrace.
    virtual void wait_for_retrace() = 0;
};

} // namespace bbs
