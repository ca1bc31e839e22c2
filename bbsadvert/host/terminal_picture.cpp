#include "bbsadvert/host/terminal_picture.h"

#include <algorithm>

#include "bbsadvert/model/dac.h"

namespace bbs {

int fitting_scale(pixel_size available)
{
    return std::max(0, std::min(available.width / 320, available.height / 240));
}

terminal_picture::terminal_picture(picture_layout layout)
    : layout_(layout)
    , shown_(screen_width * screen_height, unchanged_pixel)
    , wanted_(screen_width * screen_height)
{
}

void terminal_picture::forget()
{
    std::fill(shown_.begin(), shown_.end(), unchanged_pixel);
}

std::vector<screen_patch> terminal_picture::changes(const vga_frame& frame, const palette_colors& palette)
{
    // The DAC applies to every pixel, so a palette change is a change of every pixel it colours.
    std::uint32_t colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = shown_rgb(palette[i]);
    std::vector<std::uint8_t> changed(frame.size());
    int first_x = screen_width, last_x = -1, first_y = screen_height, last_y = -1;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const int offset = pixel_offset(x, y);
            wanted_[offset] = colors[frame[offset]];
            if (wanted_[offset] == shown_[offset])
                continue;
            changed[offset] = 1;
            first_x = std::min(first_x, x);
            last_x = std::max(last_x, x);
            first_y = std::min(first_y, y);
            last_y = std::max(last_y, y);
        }
    }
    if (last_x < 0)
        return {};
    if (layout_.cell.width <= 0 || layout_.cell.height <= 0) {
        // Without the cell size a patch can only be placed at the picture's own corner.
        first_x = first_y = 0;
        last_x = screen_width - 1;
        last_y = screen_height - 1;
        std::fill(changed.begin(), changed.end(), 1);
    }
    std::vector<screen_patch> patches;
    patches.push_back(patch(first_x, last_x, first_y, last_y, changed));
    shown_ = wanted_;
    return patches;
}

screen_patch terminal_picture::patch(
    int first_x, int last_x, int first_y, int last_y, const std::vector<std::uint8_t>& changed) const
{
    const int scale = layout_.scale;
    const int cell_width = std::max(1, layout_.cell.width);
    const int cell_height = std::max(1, layout_.cell.height);
    screen_patch patch;
    patch.x = first_x * scale / cell_width * cell_width;
    patch.y = layout_.first_row(first_y) / cell_height * cell_height;
    patch.width = (last_x + 1) * scale - patch.x;
    patch.height = layout_.first_row(last_y + 1) - patch.y;
    patch.pixels.resize(static_cast<std::size_t>(patch.width) * patch.height);
    auto out = patch.pixels.begin();
    for (int row = patch.y; row < patch.y + patch.height; ++row) {
        const int y = row * 5 / (6 * scale);
        for (int column = patch.x; column < patch.x + patch.width; ++column) {
            const int offset = pixel_offset(column / scale, y);
            *out++ = changed[offset] ? wanted_[offset] : unchanged_pixel;
        }
    }
    return patch;
}

} // namespace bbs
