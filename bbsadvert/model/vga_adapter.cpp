/*
 * Models the adapter in memory: drawing calls change an indexed frame, a palette and the current
 * position and colours, and the host sees them when wait_for_retrace presents them. A mode flag
 * decides the path, since in text mode line drawing does nothing and text goes straight to the
 * host. Setting a mode resets the palette and text state, so it has to come before any drawing.
 */
#include "bbsadvert/model/vga_adapter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/pc/fonts.h"
#include "platform/pc/vga_palette.h"
#include "bbsadvert/model/line_raster.h"

namespace bbs {
namespace {

constexpr int text_rows = 25;
constexpr int glyph_size = 8;

// Each channel is limited to 6 bits and the top byte must be clear: 0x002A00 (green 42) passes,
// 0x000040 (red 64) does not.
bool valid_color(palette_color color)
{
    return (color & 0xFF000000u) == 0 && (color & 0xFF) <= 63 && (color >> 8 & 0xFF) <= 63
        && (color >> 16 & 0xFF) <= 63;
}

} // namespace

vga_adapter::vga_adapter(video_host& host)
    : host_(host)
    , palette_(default_vga_palette)
{
}

std::int16_t vga_adapter::set_video_mode(std::int16_t mode)
{
    if (mode == graphics_mode) {
        // A refusal returns before anything is changed, so the previous mode and its state stay in
        // force.
        if (!host_.start_graphics())
            return 0;
        graphics_ = true;
        frame_.fill(0);
        color_ = 15;
        position_x_ = 160;
        position_y_ = 100;
        clip_ = {0, 0, screen_width - 1, screen_height - 1};
    } else if (mode == text_mode) {
        host_.start_text();
        graphics_ = false;
    } else {
        return 0;
    }
    palette_ = default_vga_palette;
    // Also needed for memory safety: text mode allows columns up to 80, and a glyph drawn there
    // would fall outside the 40-column graphics frame.
    text_row_ = 1;
    text_column_ = 1;
    text_color_ = 15;
    return mode;
}

void vga_adapter::set_clip_region(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    if (!graphics_)
        return;
    const auto clamp_x = [](int x) { return std::clamp(x, 0, screen_width - 1); };
    const auto clamp_y = [](int y) { return std::clamp(y, 0, screen_height - 1); };
    // Corners may come in any order. Clamping keeps the rectangle on the screen, which
    // draw_clipped_line requires because it writes to the frame without further checks.
    clip_
        = {clamp_x(std::min(x1, x2)), clamp_y(std::min(y1, y2)), clamp_x(std::max(x1, x2)), clamp_y(std::max(y1, y2))};
}

std::int16_t vga_adapter::set_color(std::uint16_t index)
{
    if (!graphics_)
        return -1;
    const std::int16_t previous = color_;
    // Indices above 255 become 255 rather than wrapping round, so 256 does not turn into 0.
    color_ = static_cast<std::uint8_t>(std::min<std::uint16_t>(index, 255));
    return previous;
}

void vga_adapter::move_to(std::int16_t x, std::int16_t y)
{
    if (!graphics_)
        return;
    position_x_ = x;
    position_y_ = y;
}

std::int16_t vga_adapter::line_to(std::int16_t x, std::int16_t y)
{
    if (!graphics_)
        return 0;
    // Drawing coordinates count from the clip region's top-left corner.
    const bool drawn = draw_clipped_line(
        frame_, clip_, clip_.left + position_x_, clip_.top + position_y_, clip_.left + x, clip_.top + y, color_);
    // The position moves to the end point even when the line was clipped away entirely, so a
    // following line_to continues from there.
    position_x_ = x;
    position_y_ = y;
    return drawn ? 1 : 0;
}

void vga_adapter::set_text_position(std::int16_t row, std::int16_t column)
{
    text_row_ = std::clamp<int>(row, 1, text_rows);
    text_column_ = std::clamp<int>(column, 1, text_columns());
    if (!graphics_)
        host_.text_goto(text_row_, text_column_);
}

void vga_adapter::set_text_color_index(std::uint16_t index)
{
    if (graphics_) {
        text_color_ = static_cast<std::uint8_t>(std::min<std::uint16_t>(index, 255));
    } else {
        // Text mode takes colours 0 to 31 and turns anything higher into 15, while graphics mode
        // caps at 255: index 40 stays 40 there but becomes 15 here.
        text_color_ = static_cast<std::uint8_t>(index > 31 ? 15 : index);
    }
}

void vga_adapter::put_text(const char* text)
{
    if (!graphics_) {
        // The text screen keeps its own cursor and applies the same line rules.
        host_.text_write(text_color_, text);
        return;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        // Made unsigned because the value indexes the font; a plain char may be negative from 0x80
        // up.
        const auto character = static_cast<std::uint8_t>(*p);
        if (character == '\r') {
            text_column_ = 1;
        } else if (character == '\n') {
            text_column_ = 1;
            next_text_row();
        } else {
            draw_glyph(character);
            // Wrapping happens as soon as the last column is filled, not when the next character
            // arrives, so a character in column 40 of row 25 scrolls the screen at once.
            if (++text_column_ > text_columns()) {
                text_column_ = 1;
                next_text_row();
            }
        }
    }
}

// Writes a whole cell straight into the frame, ignoring the clip region and setting the paper to
// colour 0. Row and column must be in range: row 25, column 40 starts at (312, 192) and just fits.
void vga_adapter::draw_glyph(std::uint8_t character)
{
    const auto& glyph = pc::font_8x8[character];
    const int left = glyph_size * (text_column_ - 1);
    const int top = glyph_size * (text_row_ - 1);
    for (int row = 0; row < glyph_size; ++row) {
        for (int column = 0; column < glyph_size; ++column) {
            const bool ink = (glyph[row] & (0x80 >> column)) != 0;
            frame_[pixel_offset(left + column, top + row)] = ink ? text_color_ : 0;
        }
    }
}

void vga_adapter::next_text_row()
{
    if (text_row_ < text_rows) {
        ++text_row_;
        return;
    }
    // The text window is the whole screen: everything moves up one cell row.
    constexpr int row_bytes = glyph_size * screen_width;
    // The two ranges overlap, so this has to be memmove. The row number stays at 25, and the freed
    // bottom 8 pixel rows are cleared below.
    std::memmove(frame_.data(), frame_.data() + row_bytes, frame_.size() - row_bytes);
    std::fill(frame_.end() - row_bytes, frame_.end(), 0);
}

std::int16_t vga_adapter::load_palette(const palette_colors& table)
{
    // All or nothing: one invalid entry leaves the current palette untouched.
    if (!std::all_of(table.begin(), table.end(), valid_color))
        return 0;
    palette_ = table;
    return 1;
}

palette_color vga_adapter::set_palette_entry(std::uint16_t index, palette_color color)
{
    // The failure value has its top byte set, which no valid colour has, so it cannot be mistaken
    // for a previous entry.
    if (index > 255 || !valid_color(color))
        return 0xFFFFFFFFu;
    return std::exchange(palette_[index], color);
}

void vga_adapter::wait_for_retrace()
{
    // Presenting before the wait gives the host the current frame and palette in time for the
    // retrace; in text mode only the wait remains.
    if (graphics_)
        host_.present(frame_, palette_);
    host_.wait_for_retrace();
}

} // namespace bbs
