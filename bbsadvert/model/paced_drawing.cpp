/*
 * Wraps another graphics device, forwards each call to it and adds retrace waits after visible
 * lines and palette changes. Text adds no wait, so a caption appears with the next refresh. The
 * target is held by reference and must outlive the wrapper.
 */
#include "bbsadvert/model/paced_drawing.h"

namespace bbs {

paced_drawing::paced_drawing(graphics_device& target)
    : target_(target)
{
}

std::int16_t paced_drawing::set_video_mode(std::int16_t mode)
{
    return target_.set_video_mode(mode);
}

void paced_drawing::set_clip_region(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    target_.set_clip_region(x1, y1, x2, y2);
}

std::int16_t paced_drawing::set_color(std::uint16_t index)
{
    return target_.set_color(index);
}

void paced_drawing::move_to(std::int16_t x, std::int16_t y)
{
    target_.move_to(x, y);
}

// Only lines that changed a pixel take time to watch; without the graphics mode none do.
std::int16_t paced_drawing::line_to(std::int16_t x, std::int16_t y)
{
    const std::int16_t drawn = target_.line_to(x, y);
    if (drawn != 0 && ++lines_since_refresh_ == lines_per_refresh) {
        lines_since_refresh_ = 0;
        target_.wait_for_retrace();
    }
    return drawn;
}

void paced_drawing::set_text_position(std::int16_t row, std::int16_t column)
{
    target_.set_text_position(row, column);
}

void paced_drawing::set_text_color_index(std::uint16_t index)
{
    target_.set_text_color_index(index);
}

void paced_drawing::put_text(const char* text)
{
    target_.put_text(text);
}

std::int16_t paced_drawing::load_palette(const palette_colors& table)
{
    // Loading comes first so that the refresh shows the new colours; the wait follows even if the
    // target rejects the table.
    const std::int16_t loaded = target_.load_palette(table);
    target_.wait_for_retrace();
    return loaded;
}

palette_color paced_drawing::set_palette_entry(std::uint16_t index, palette_color color)
{
    const palette_color previous = target_.set_palette_entry(index, color);
    target_.wait_for_retrace();
    return previous;
}

void paced_drawing::wait_for_retrace()
{
    // The caller's own wait shows the pending lines too, so the next automatic refresh is a full
    // group away.
    lines_since_refresh_ = 0;
    target_.wait_for_retrace();
}

} // namespace bbs
