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
#include "platform/display/picture.h"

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
    // How many tiles without a change a patch may take in where that saves sending another one:
    // what one more command costs in the protocol against what a tile of nothing costs.
    int merged_tiles = 16;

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
    // changed pixels in a few rectangles around them, each beginning at a cell's corner; all of
    // the picture in one after forget(). Afterwards the screen counts as showing it.
    std::vector<screen_patch> changes(const vga_frame& frame, const palette_colors& palette);

    // Changes are gathered in tiles of this many frame pixels square.
    static constexpr int tile = 8;
    static constexpr int tile_columns = screen_width / tile;
    static constexpr int tile_rows = screen_height / tile;

private:
    void take_palette(const palette_colors& palette);
    bool mark_changes(const vga_frame& frame, bool every_pixel);
    // Rectangles of frame pixels.
    std::vector<display::rect> gathered() const;
    screen_patch patch(const display::rect& pixels) const;

    picture_layout layout_;
    bool whole_ = true; // the screen shows nothing of the picture
    std::optional<palette_colors> palette_;
    display::color_table rgb_{}; // of each palette entry
    std::uint16_t index_[256] = {}; // of each palette entry in colors_
    std::vector<std::uint32_t> colors_; // each colour of the palette once
    vga_frame last_frame_{};
    std::vector<std::uint32_t> shown_; // per frame pixel, 0xRRGGBB, or none after forget()
    std::vector<std::uint16_t> changed_; // per frame pixel: its colour's index, or unchanged
    std::vector<bool> row_changed_; // changed_ holds a change in that frame row
    std::vector<display::rect> areas_; // where the frame's indices changed
    // Per tile, the changed pixels' bounds; empty where none changed.
    std::vector<display::rect> tile_changes_;
};

} // namespace bbs
