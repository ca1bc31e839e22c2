/*
 * Stands in for the machine under the adapter model and logs what reaches it. Mode switches,
 * cursor moves and text writes become strings in one ordered list, which tests compare whole, so
 * the exact wording of an entry matters. Frames and retrace waits are only counted.
 */
#pragma once
// A machine for the adapter model that records what reaches it instead of showing it.

#include <functional>
#include <string>
#include <vector>

#include "bbsadvert/model/video_host.h"

namespace bbs::testing {

class fake_video_host final : public video_host {
public:
    explicit fake_video_host(bool has_graphics = true)
        : has_graphics_(has_graphics)
    {
    }

    bool start_graphics() override
    {
        events.push_back("graphics");
        // The attempt is logged even when the answer is false.
        return has_graphics_;
    }
    void start_text() override { events.push_back("text"); }
    void text_goto(int row, int column) override
    {
        events.push_back("goto " + std::to_string(row) + "," + std::to_string(column));
    }
    void text_write(std::uint8_t color, std::string_view bytes) override
    {
        events.push_back("write " + std::to_string(color) + " [" + std::string(bytes) + "]");
    }

    // Both references are handed straight to the callback, so a test that wants to keep a frame or
    // palette copies what it needs there.
    void present(const vga_frame& frame, const palette_colors& palette) override
    {
        ++presents;
        if (on_present)
            on_present(frame, palette);
    }
    void wait_for_retrace() override { ++retraces; }

    std::vector<std::string> events;
    int presents = 0;
    int retraces = 0;
    std::function<void(const vga_frame&, const palette_colors&)> on_present;

private:
    bool has_graphics_;
};

} // namespace bbs::testing
