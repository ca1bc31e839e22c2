#pragma once
// The 320 x 200 picture as a terminal shows it in pixels: at the screen's top-left, at 4:3, each
// frame pixel widened by a whole factor, and kept up to date by sending only what changed.
// Host-free: what it produces are patches of screen pixels for a graphics protocol to encode.

#include <cstdint>
#include <optional>
#include <vector>

#include "bbsadvert/host/terminal_answers.h"
#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

namespace bbs {

// A rectangle of screen pixels whose top-left corner is that of a character cell.
struct screen_patch {
    // A pixel the patch leaves as the screen shows it.
    static constexpr std::uint16_t unchanged = 0xFFFF;

    int x = 0; // screen pixels from the left and the top
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> colors; // 0xRRGGBB, each once
    std::vector<std::uint16_t> pixels; // row by row: an index into colors, or unchanged
};

struct picture_layout {
    int scale = 1; // the picture is 320 * scale x 240 * scale screen pixels
    // The character cell in pixels; 0 when unknown, and then every patch is the whole picture.
    pixel_size cell;

    int width() const { return 320 * scale; }
    int height() const { return 240 * scale; }
    // The first screen row showing frame row y (rows are widened by 6/5 * scale, nearest neighbour).
    int first_row(int y) const { return (y * 6 * scale + 4) / 5; }
};

// The largest whole factor at which the picture fits in `available` pixels; 0 when it does not fit.
int fitting_scale(pixel_size available);

class terminal_picture {
public:
    explicit terminal_picture(picture_layout layout);

    const picture_layout& layout() const { return layout_; }
    // The screen no longer shows the picture: the next patches bring all of it back.
    void forget();
    // The patches that make the screen show `frame` through `palette`, as the window would: the
    // changed pixels within the smallest rectangle of whole cells around them. Afterwards the
    // screen counts as showing it.
    std::vector<screen_patch> changes(const vga_frame& frame, const palette_colors& palette);

private:
    screen_patch patch(int first_x, int last_x, int first_y, int last_y, std::vector<std::uint32_t> colors) const;

    picture_layout layout_;
    std::vector<std::uint32_t> shown_; // per frame pixel, 0xRRGGBB, or none after forget()
    std::vector<std::uint16_t> changed_; // per frame pixel: its colour's index, or unchanged
};

} // namespace bbs
