#include "bbsadvert/host/terminal_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/display/picture_changes.h"
#include "platform/pc/vga_palette.h"

namespace bbs {
namespace {

// No colour a pixel can show.
constexpr std::uint32_t not_known = 0xFF000000u;

using display::joined;
using display::rect;

} // namespace

int fitting_scale(pixel_size available)
{
    return std::max(0, std::min(available.width / 320, available.height / 240));
}

terminal_picture::terminal_picture(picture_layout layout)
    : layout_(layout)
    , shown_(screen_width * screen_height, not_known)
    , changed_(screen_width * screen_height, screen_patch::unchanged)
    , row_changed_(screen_height, false)
    , tile_changes_(tile_columns * tile_rows)
{
}

void terminal_picture::forget()
{
    std::fill(shown_.begin(), shown_.end(), not_known);
    whole_ = true;
}

// The colour list only changes with the palette, which the animation leaves alone.
void terminal_picture::take_palette(const palette_colors& palette)
{
    palette_ = palette;
    rgb_ = pc::shown_colors(palette);
    colors_.clear();
    for (int i = 0; i < 256; ++i) {
        const auto found = std::find(colors_.begin(), colors_.end(), rgb_[i]);
        index_[i] = static_cast<std::uint16_t>(found - colors_.begin());
        if (found == colors_.end())
            colors_.push_back(rgb_[i]);
    }
}

// True when any pixel changed. Only where the frame's indices changed, unless `every_pixel`.
bool terminal_picture::mark_changes(const vga_frame& frame, bool every_pixel)
{
    std::fill(tile_changes_.begin(), tile_changes_.end(), rect{});
    for (int y = 0; y < screen_height; ++y) {
        if (row_changed_[y])
            std::fill_n(&changed_[static_cast<std::size_t>(pixel_offset(0, y))], screen_width, screen_patch::unchanged);
        row_changed_[y] = false;
    }
    if (every_pixel)
        areas_.assign(1, {0, 0, screen_width, screen_height});
    else
        display::changed_areas(last_frame_.data(), frame.data(), screen_width, screen_height, areas_);
    bool any = false;
    for (const rect& area : areas_) {
        for (int y = area.y; y < area.bottom(); ++y) {
            const int row = pixel_offset(0, y);
            rect* tiles = &tile_changes_[static_cast<std::size_t>(y / tile * tile_columns)];
            for (int x = area.x; x < area.right(); ++x) {
                const std::uint8_t value = frame[static_cast<std::size_t>(row + x)];
                std::uint32_t& shown = shown_[static_cast<std::size_t>(row + x)];
                if (rgb_[value] == shown)
                    continue;
                shown = rgb_[value];
                changed_[static_cast<std::size_t>(row + x)] = index_[value];
                row_changed_[y] = true;
                any = true;
                tiles[x / tile] = joined(tiles[x / tile], {x, y, 1, 1});
            }
        }
    }
    std::memcpy(last_frame_.data(), frame.data(), frame.size());
    return any;
}

std::vector<screen_patch> terminal_picture::changes(const vga_frame& frame, const palette_colors& palette)
{
    // The DAC applies to every pixel, so a palette change is a change of every pixel it colours.
    const bool new_palette = !palette_ || *palette_ != palette;
    if (new_palette)
        take_palette(palette);
    const bool whole = whole_ || layout_.cell.width <= 0 || layout_.cell.height <= 0;
    if (!mark_changes(frame, whole || new_palette) && !whole_)
        return {};
    std::vector<screen_patch> patches;
    if (whole) {
        // Without the cell size a patch can only be placed at the picture's own corner, and must
        // then cover all of it.
        for (std::size_t offset = 0; offset < changed_.size(); ++offset)
            changed_[offset] = index_[frame[offset]];
        std::fill(row_changed_.begin(), row_changed_.end(), true);
        whole_ = false;
        patches.push_back(patch({0, 0, screen_width, screen_height}));
        return patches;
    }
    for (const rect& pixels : gathered())
        patches.push_back(patch(pixels));
    return patches;
}

// Rectangles of tiles around the changed ones: a row's runs, joined across short gaps, grown
// downwards into the next row's runs, then joined wherever that takes in few unchanged tiles.
std::vector<rect> terminal_picture::gathered() const
{
    int sums[tile_rows + 1][tile_columns + 1] = {};
    const auto changed_tile
        = [&](int x, int y) { return !tile_changes_[static_cast<std::size_t>(y * tile_columns + x)].empty(); };
    for (int y = 0; y < tile_rows; ++y)
        for (int x = 0; x < tile_columns; ++x)
            sums[y + 1][x + 1] = sums[y][x + 1] + sums[y + 1][x] - sums[y][x] + (changed_tile(x, y) ? 1 : 0);
    // Rectangles here count tiles.
    const auto unchanged_in = [&](const rect& a) {
        const int changed = sums[a.bottom()][a.right()] - sums[a.y][a.right()] - sums[a.bottom()][a.x] + sums[a.y][a.x];
        return static_cast<int>(a.area()) - changed;
    };
    // How many more unchanged tiles one rectangle for both takes in than two.
    const auto cost
        = [&](const rect& a, const rect& b) { return unchanged_in(joined(a, b)) - unchanged_in(a) - unchanged_in(b); };
    const int limit = layout_.merged_tiles;

    std::vector<rect> rectangles;
    std::size_t open = 0; // rectangles from here on reach the row above
    for (int y = 0; y < tile_rows; ++y) {
        const std::size_t row_start = rectangles.size();
        for (int x = 0; x < tile_columns; ++x) {
            if (!changed_tile(x, y))
                continue;
            rect run{x, y, 1, 1};
            while (x + 1 < tile_columns && (changed_tile(x + 1, y) || x + 2 - run.right() <= limit)) {
                ++x;
                if (changed_tile(x, y))
                    run.width = x + 1 - run.x;
            }
            std::size_t best = rectangles.size();
            int best_cost = limit + 1;
            for (std::size_t i = open; i < row_start; ++i) {
                const int c = cost(rectangles[i], run);
                if (c < best_cost) {
                    best = i;
                    best_cost = c;
                }
            }
            if (best < rectangles.size())
                rectangles[best] = joined(rectangles[best], run);
            else
                rectangles.push_back(run);
        }
        // Those that did not grow into this row are finished: they go before the open ones.
        const auto finished = std::stable_partition(rectangles.begin() + static_cast<std::ptrdiff_t>(open),
            rectangles.end(), [y](const rect& a) { return a.bottom() <= y; });
        open = static_cast<std::size_t>(finished - rectangles.begin());
    }
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < rectangles.size(); ++i) {
            for (std::size_t j = i + 1; j < rectangles.size();) {
                if (cost(rectangles[i], rectangles[j]) > limit) {
                    ++j;
                    continue;
                }
                rectangles[i] = joined(rectangles[i], rectangles[j]);
                rectangles.erase(rectangles.begin() + static_cast<std::ptrdiff_t>(j));
                again = true;
            }
        }
    }
    // From tiles to the changed pixels' bounds within them.
    std::vector<rect> areas;
    for (const rect& r : rectangles) {
        rect pixels;
        for (int y = r.y; y < r.bottom(); ++y)
            for (int x = r.x; x < r.right(); ++x)
                pixels = joined(pixels, tile_changes_[static_cast<std::size_t>(y * tile_columns + x)]);
        areas.push_back(pixels);
    }
    return areas;
}

screen_patch terminal_picture::patch(const rect& pixels) const
{
    const int scale = layout_.scale;
    const int cell_width = std::max(1, layout_.cell.width);
    const int cell_height = std::max(1, layout_.cell.height);
    screen_patch patch;
    patch.colors = colors_;
    patch.x = pixels.x * scale / cell_width * cell_width;
    patch.y = layout_.first_row(pixels.y) / cell_height * cell_height;
    patch.width = pixels.right() * scale - patch.x;
    patch.height = layout_.first_row(pixels.bottom()) - patch.y;
    patch.pixels.assign(static_cast<std::size_t>(patch.width) * patch.height, screen_patch::unchanged);
    // Frame pixels are widened column by column; the columns before first_x stay unchanged.
    const int skipped = pixels.x * scale - patch.x;
    for (int row = 0; row < patch.height; ++row) {
        const int y = (patch.y + row) * 5 / (6 * scale);
        const std::uint16_t* source = &changed_[static_cast<std::size_t>(pixel_offset(pixels.x, y))];
        std::uint16_t* out = &patch.pixels[static_cast<std::size_t>(row) * patch.width + skipped];
        for (int x = pixels.x; x < pixels.right(); ++x, ++source)
            out = std::fill_n(out, scale, *source);
    }
    return patch;
}

} // namespace bbs
