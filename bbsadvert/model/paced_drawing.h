#pragma once
// The picture drawn at a pace the eye can follow: every few drawn lines, and at each palette
// change, the display is refreshed, so the backdrop visibly grows from the top-left corner and
// the switch to the computed palette shows at once, as on the PC, where the drawing itself
// took that long.

#include "bbsadvert/model/graphics_device.h"

namespace bbs {

class paced_drawing final : public graphics_device {
public:
    // A refresh is the target's wait for the retrace, which shows the picture so far.
    explicit paced_drawing(graphics_device& target);

    static constexpr int lines_per_refresh = 8;

    std::int16_t set_video_mode(std::int16_t mode) override;
    void set_clip_region(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) override;
    std::int16_t set_color(std::uint16_t index) override;
    void move_to(std::int16_t x, std::int16_t y) override;
    std::int16_t line_to(std::int16_t x, std::int16_t y) override;
    void set_text_position(std::int16_t row, std::int16_t column) override;
    void set_text_color_index(std::uint16_t index) override;
    void put_text(const char* text) override;
    std::int16_t load_palette(const palette_colors& table) override;
    palette_color set_palette_entry(std::uint16_t index, palette_color color) override;
    void wait_for_retrace() override;

private:
    graphics_device& target_;
    int lines_since_refresh_ = 0;
};

} // namespace bbs
