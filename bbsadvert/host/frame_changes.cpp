/*
 * Finds the differing tiles of two frames one band of rows at a time, narrowing from whole rows to
 * eight-byte words to single tiles, so equal parts cost little. The marks gathered over a band's
 * rows then become rectangles, one for each run of marked neighbours. Runs in different bands stay
 * separate even where they touch.
 */
#include "bbsadvert/host/frame_changes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bbs {
namespace {

std::uint64_t word_at(const std::uint8_t* bytes)
{
    // Copied, since a row pointer need not be aligned for a 64-bit read.
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

void changed_areas(const vga_frame& before, const vga_frame& after, std::vector<clip_rect>& areas)
{
    // Otherwise the last word could read past the row, or a tile could straddle two words.
    static_assert(screen_width % 8 == 0 && 8 % change_tile_width == 0);
    constexpr int columns = screen_width / change_tile_width;
    areas.clear();
    for (int top = 0; top < screen_height; top += change_tile_height) {
        const int bottom = std::min(top + change_tile_height, screen_height) - 1;
        bool changed[columns] = {};
        bool any = false;
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* old_row = &before[pixel_offset(0, y)];
            const std::uint8_t* new_row = &after[pixel_offset(0, y)];
            if (std::memcmp(old_row, new_row, screen_width) == 0)
                continue;
            any = true;
            for (int x = 0; x < screen_width; x += 8) {
                // Unchanged pixels are passed over eight at a time.
                if (word_at(old_row + x) == word_at(new_row + x))
                    continue;
                for (int tile = x; tile < x + 8; tile += change_tile_width) {
                    if (std::memcmp(old_row + tile, new_row + tile, change_tile_width) != 0)
                        changed[tile / change_tile_width] = true;
                }
            }
        }
        if (!any)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (!changed[c])
                continue;
            const int first = c;
            while (c + 1 < columns && changed[c + 1])
                ++c;
            // Tiles 2 to 4 give x from 2 * 4 = 8 to 5 * 4 - 1 = 19.
            areas.push_back({first * change_tile_width, top, (c + 1) * change_tile_width - 1, bottom});
        }
    }
}

} // namespace bbs
