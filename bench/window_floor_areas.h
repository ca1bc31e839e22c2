#pragma once
// The window areas a frame of the advert changes, found from the frames alone: what the floor
// program sends, written apart from SDL so it can be checked on plain frames.

#include <vector>

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

namespace floor_bench {

struct area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const area&) const = default;
};

class window_floor_areas {
public:
    // The window's size; the next frame changes all of it.
    void lay_out(int width, int height);
    // What the window would show is not known any more.
    void forget() { valid_ = false; }
    // The areas of the window that showing `frame` through `palette` changes since the last call.
    const std::vector<area>& update(const bbs::vga_frame& frame, const bbs::palette_colors& palette);

private:
    struct span {
        int first;
        int last; // inclusive; first > last when empty
    };
    static span shown_on(span frame_pixels, int frame_size, int picture_size);
    void find_changes(const bbs::vga_frame& frame);
    void send_box(span across, span down);

    int width_ = 0;
    int height_ = 0;
    area picture_;
    bool valid_ = false;
    bbs::vga_frame shown_{};
    bbs::palette_colors shown_palette_{};
    std::vector<area> sent_;
};

} // namespace floor_bench
