#include "bbsadvert/host/terminal_picture.h"

#include <algorithm>

#include "platform/pc/vga_palette.h"

namespace bbs {
namespace {

// No colour a pixel can show.
constexpr std::uint32_t not_known = 0xFF000000u;

} // namespace

int fitting_scale(pixel_size available)
{
    return std::max(0, std::min(available.width / 320, available.height / 240));
}

terminal_picture::terminal_picture(picture_layout layout)
    : layout_(layout)
    , shown_(screen_width * screen_height, not_known)
    , changed_(screen_width * screen_height, screen_patch::unchanged)
{
}

void terminal_picture::forget()
{
    std::fill(shown_.begin(), shown_.end(), not_known);
}

std::vector<screen_patch> terminal_picture::changes(const vga_frame& frame, const palette_colors& palette)
{
    // The DAC applies to every pixel, so a palette change is a change of every pixel it colours.
    // Entries of one colour share its index.
    std::uint32_t rgb[256];
    std::uint16_t index[256];
    std::vector<std::uint32_t> colors;
    for (int i = 0; i < 256; ++i) {
        rgb[i] = pc::shown_rgb(palette[i]);
        const auto found = std::find(colors.begin(), colors.end(), rgb[i]);
        index[i] = static_cast<std::uint16_t>(found - colors.begin());
        if (found == colors.end())
            colors.push_back(rgb[i]);
    }
    int first_x = screen_width, last_x = -1, first_y = screen_height, last_y = -1;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const int offset = pixel_offset(x, y);
            const std::uint8_t value = frame[offset];
            if (rgb[value] == shown_[offset]) {
                changed_[offset] = screen_patch::unchanged;
                continue;
            }
            shown_[offset] = rgb[value];
            changed_[offset] = index[value];
            first_x = std::min(first_x, x);
            last_x = std::max(last_x, x);
            first_y = std::min(first_y, y);
            last_y = std::max(last_y, y);
        }
    }
    if (last_x < 0)
        return {};
    if (layout_.cell.width <= 0 || layout_.cell.height <= 0) {
        // Without the cell size a patch can only be placed at the picture's own corner, and must
        // then cover all of it.
        for (int offset = 0; offset < screen_width * screen_height; ++offset)
            changed_[offset] = index[frame[offset]];
        first_x = first_y = 0;
        last_x = screen_width - 1;
        last_y = screen_height - 1;
    }
    std::vector<screen_patch> patches;
    patches.push_back(patch(first_x, last_x, first_y, last_y, std::move(colors)));
    return patches;
}

screen_patch terminal_picture::patch(
    int first_x, int last_x, int first_y, int last_y, std::vector<std::uint32_t> colors) const
{
    const int scale = layout_.scale;
    const int cell_width = std::max(1, layout_.cell.width);
    const int cell_height = std::max(1, layout_.cell.height);
    screen_patch patch;
    patch.colors = std::move(colors);
    patch.x = first_x * scale / cell_width * cell_width;
    patch.y = layout_.first_row(first_y) / cell_height * cell_height;
    patch.width = (last_x + 1) * scale - patch.x;
    patch.height = layout_.first_row(last_y + 1) - patch.y;
    patch.pixels.assign(static_cast<std::size_t>(patch.width) * patch.height, screen_patch::unchanged);
    // Frame pixels are widened column by column; the columns before first_x stay unchanged.
    const int skipped = first_x * scale - patch.x;
    for (int row = 0; row < patch.height; ++row) {
        const int y = (patch.y + row) * 5 / (6 * scale);
        const std::uint16_t* source = &changed_[pixel_offset(first_x, y)];
        std::uint16_t* out = &patch.pixels[static_cast<std::size_t>(row) * patch.width + skipped];
        for (int x = first_x; x <= last_x; ++x, ++source)
            out = std::fill_n(out, scale, *source);
    }
    return patch;
}

} // namespace bbs
