#pragma once
// The VGA adapter as the advert sees it: mode 19's frame, palette and drawing state, and the
// text mode it starts and ends in. Host-free: showing the frame is the host's business.

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"
#include "bbsadvert/model/video_host.h"

namespace bbs {

class vga_adapter final : public graphics_device {
public:
    explicit vga_adapter(video_host& host);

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

    bool in_graphics_mode() const { return graphics_; }
    const vga_frame& frame() const { return frame_; }
    const palette_colors& palette() const { return palette_; }

private:
    int text_columns() const { return graphics_ ? 40 : 80; }
    void draw_glyph(std::uint8_t character);
    void next_text_row();

    video_host& host_;
    bool graphics_ = false;
    vga_frame frame_{};
    palette_colors palette_;
    std::uint8_t color_ = 15;
    std::int16_t position_x_ = 160;
    std::int16_t position_y_ = 100;
    clip_rect clip_{0, 0, screen_width - 1, screen_height - 1};
    int text_row_ = 1;
    int text_column_ = 1;
    std::uint8_t text_color_ = 15;
};

} // namespace bbs
