/*
 * Draws the still picture as palette indices under the mode's default colours, then recolours it
 * by loading a computed table. The backdrop keeps to indices 0 to 254 and the caption uses 255, so
 * the caption's colour can be set alone.
 */
#include "bbsadvert/model/picture.h"

namespace bbs {

// Keep this to 36 characters: from column 4, a 37th would fill column 40 and make the adapter
// scroll the whole picture up.
const char caption_text[] = QV_CAPTION_TEXT;

std::uint16_t backdrop_color(int line)
{
    return line == 0 ? 0 : static_cast<std::uint16_t>(1 + (line - 1) % 254);
}

void draw_backdrop(graphics_device& graphics)
{
    // Lines past 503 miss the clip region but are issued all the same.
    for (int i = 0; i <= 520; ++i) {
        graphics.set_color(backdrop_color(i));
        graphics.move_to(static_cast<std::int16_t>(i), 0);
        graphics.line_to(0, static_cast<std::int16_t>(i));
    }
}

void show_caption(graphics_device& graphics)
{
    graphics.set_text_position(25, 4);
    graphics.set_text_color_index(255); // black until entry 255 is set
    graphics.put_text(caption_text);
}

void build_palette(palette_colors& table)
{
    // The segments fill entries 0 to 191, 64 each; entry 100 is segment 2 with i = 36, so blue 27
    // and green 36. The red fall fills 192 to 253, and the last two entries keep the caller's
    // values.
    int entry = -1;
    for (int segment = 1; segment <= 3; ++segment) {
        for (std::uint32_t i = 0; i <= 63; ++i) {
            std::uint32_t blue = 0;
            std::uint32_t green = 0;
            std::uint32_t red = 0;
            if (segment == 1) {
                blue = i;
            } else if (segment == 2) {
                blue = 63 - i;
                green = i;
            } else {
                green = 63 - i;
                red = i;
            }
            table[++entry] = (blue << 16) + (green << 8) + red;
        }
    }
    // The red fall has 62 entries, starting at 61 rather than 63.
    for (std::uint32_t red = 62; red-- != 0;)
        table[++entry] = red;
}

void show_picture(graphics_device& graphics)
{
    palette_colors palette_table{};
    graphics.set_video_mode(graphics_mode);
    graphics.set_clip_region(0, 0, 318, 185);
    draw_backdrop(graphics);
    show_caption(graphics);
    build_palette(palette_table);
    graphics.load_palette(palette_table);
    // Must follow the load, which replaces all the entries and would turn the caption black again.
    graphics.set_palette_entry(255, rgb(0, 42, 0));
}

} // namespace bbs
