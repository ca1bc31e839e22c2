/*
 * Renders the text screen into a frame of colour indices, one cell at a time. Each cell's look,
 * with blinking and cursor already resolved, is compared with the one last drawn, and only
 * differing cells are painted and joined into the returned rectangle.
 */
#include "platform/console/window/text_mode_frame.h"

#include "platform/pc/fonts.h"

#include <algorithm>

text_mode_frame::text_mode_frame()
    : pixels_(static_cast<size_t>(frame_width) * frame_height, 0)
{
}

void text_mode_frame::forget()
{
    // The stored looks stay, but the next update ignores them.
    known_ = false;
}

display::rect text_mode_frame::update(const text_screen& screen, blink_phase phase)
{
    display::rect changed;
    for (int y = 1; y <= screen_rows; ++y) {
        for (int x = 1; x <= screen_columns; ++x) {
            const text_cell& cell = screen.at(x, y);
            const bool blinks = (cell.attr & 0x80) != 0;
            // The phase enters the look only for blinking cells and the cursor's cell, so a phase
            // change leaves other cells alone.
            const cell_look look{cell.character, cell.attr,
                x == screen.cursor_x && y == screen.cursor_y && phase.cursor_on, blinks && !phase.text_on};
            cell_look& drawn = drawn_[static_cast<size_t>((y - 1) * screen_columns + (x - 1))];
            if (known_ && drawn == look)
                continue;
            drawn = look;
            draw(x, y, look);
            const int left = (x - 1) * cell_width;
            const int top = (y - 1) * cell_height;
            changed = display::joined(changed, {left, top, cell_width, cell_height});
        }
    }
    known_ = true;
    return changed;
}

// The ninth column repeats the eighth for the line-drawing characters, so their lines join; for every
// other character it is background. The cursor's lines are set in the glyph before that rule applies.
void text_mode_frame::draw(int x, int y, const cell_look& look)
{
    const pc::glyph_8x16& glyph = pc::font_8x16[look.character];
    const uint8_t foreground = look.attr & 0x0F;
    // Bit 7 is blink, not a bright background: attribute 0x9E gives foreground 14 on background 1.
    const uint8_t background = (look.attr >> 4) & 0x07;
    const bool line_graphics = look.character >= 0xC0 && look.character <= 0xDF;
    for (int line = 0; line < cell_height; ++line) {
        unsigned bits = look.hidden ? 0 : glyph[static_cast<size_t>(line)];
        if (look.cursor && line >= cursor_first_line && line <= cursor_last_line)
            bits = 0xFF;
        // Eight bits become nine: a full row 0xFF turns into 0x1FF for character 0xC4 but 0x1FE
        // for 'A'.
        bits = bits << 1 | (line_graphics ? bits & 1 : 0);
        uint8_t* row
            = &pixels_[static_cast<size_t>(((y - 1) * cell_height + line) * frame_width + (x - 1) * cell_width)];
        for (int column = 0; column < cell_width; ++column)
            row[column] = (bits >> (cell_width - 1 - column)) & 1 ? foreground : background;
    }
}
