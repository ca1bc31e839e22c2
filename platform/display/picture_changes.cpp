#include "platform/display/picture_changes.h"

#include <algorithm>
#include <cstring>

namespace display {
namespace {

std::uint64_t word_at(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

void changed_areas(
    const std::uint8_t* before, const std::uint8_t* after, int width, int height, std::vector<rect>& areas)
{
    static_assert(8 % change_tile_width == 0);
    const int columns = width / change_tile_width;
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(columns));
    areas.clear();
    for (int top = 0; top < height; top += change_tile_height) {
        const int bottom = std::min(top + change_tile_height, height);
        std::fill(changed.begin(), changed.end(), 0);
        bool any = false;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* old_row = before + static_cast<std::ptrdiff_t>(y) * width;
            const std::uint8_t* new_row = after + static_cast<std::ptrdiff_t>(y) * width;
            if (std::memcmp(old_row, new_row, static_cast<std::size_t>(width)) == 0)
                continue;
            any = true;
            for (int x = 0; x < width; x += 8) {
                // Unchanged pixels are passed over eight at a time.
                if (word_at(old_row + x) == word_at(new_row + x))
                    continue;
                for (int tile = x; tile < x + 8; tile += change_tile_width) {
                    if (std::memcmp(old_row + tile, new_row + tile, change_tile_width) != 0)
                        changed[static_cast<std::size_t>(tile / change_tile_width)] = 1;
                }
            }
        }
        if (!any)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (!changed[static_cast<std::size_t>(c)])
                continue;
            const int first = c;
            while (c + 1 < columns && changed[static_cast<std::size_t>(c + 1)])
                ++c;
            areas.push_back({first * change_tile_width, top, (c + 1 - first) * change_tile_width, bottom - top});
        }
    }
}

} // namespace display
