/*
 * Lets a test check which drawing calls were made, in what order and with which arguments, without
 * drawing anything. Every override turns its arguments into text and appends it to one public
 * list, which grows until the test clears it. No answer depends on earlier calls: the return
 * values are constants, apart from the video mode, which is handed back as requested.
 */
#pragma once
// A graphics device that only writes down each call, one line per call, e.g. "line_to 157,-1".

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bbsadvert/model/graphics_device.h"

namespace bbs::testing {

class recording_device final : public graphics_device {
public:
    std::int16_t set_video_mode(std::int16_t mode) override
    {
        record("set_video_mode " + std::to_string(mode));
        return mode;
    }
    void set_clip_region(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) override
    {
        record("set_clip_region " + pair(x1, y1) + " " + pair(x2, y2));
    }
    std::int16_t set_color(std::uint16_t index) override
    {
        record("set_color " + std::to_string(index));
        return 0;
    }
    void move_to(std::int16_t x, std::int16_t y) override { record("move_to " + pair(x, y)); }
    std::int16_t line_to(std::int16_t x, std::int16_t y) override
    {
        record("line_to " + pair(x, y));
        return 1;
    }
    void set_text_position(std::int16_t row, std::int16_t column) override
    {
        // Row first, so the order is the reverse of the x,y in the drawing calls.
        record("set_text_position " + pair(row, column));
    }
    void set_text_color_index(std::uint16_t index) override { record("set_text_color_index " + std::to_string(index)); }
    void put_text(const char* text) override { record(std::string("put_text ") + text); }
    std::int16_t load_palette(const palette_colors& table) override
    {
        // The line in calls has no colours; they are kept here, and a later load replaces them.
        loaded_palette = table;
        record("load_palette");
        return 1;
    }
    palette_color set_palette_entry(std::uint16_t index, palette_color color) override
    {
        char hex[16];
        // Hexadecimal in lower case, e.g. "0x2a00", but a zero is written as plain "0".
        std::snprintf(hex, sizeof hex, "%#x", color);
        record("set_palette_entry " + std::to_string(index) + " " + hex);
        return 0;
    }

    void wait_for_retrace() override { record("wait_for_retrace"); }

    std::vector<std::string> calls;
    palette_colors loaded_palette{};

private:
    static std::string pair(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
    void record(std::string call) { calls.push_back(std::move(call)); }
};

} // namespace bbs::testing
