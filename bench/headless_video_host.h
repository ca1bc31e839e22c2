#pragma once
// A machine for the adapter model that shows nothing, so a benchmark times the drawing alone.

#include "bbsadvert/model/video_host.h"

class headless_video_host final : public bbs::video_host {
public:
    bool start_graphics() override { return true; }
    void start_text() override { }
    void text_goto(int, int) override { }
    void text_write(std::uint8_t, std::string_view) override { }
    void present(const bbs::vga_frame&, const bbs::palette_colors&) override { }
    void wait_for_retrace() override { }
};
