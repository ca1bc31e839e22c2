#include "bbsadvert/host/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace bbs {

frame_changes changes_between(const vga_frame& before, const vga_frame& after)
{
    static_assert(screen_width % change_tile_width == 0);
    constexpr int columns = screen_width / change_tile_width;
    frame_changes changes;
    for (int top = 0; top < screen_height; top += change_tile_height) {
        const int bottom = std::min(top + change_tile_height, screen_height) - 1;
        bool changed[columns] = {};
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* old_row = &before[pixel_offset(0, y)];
            const std::uint8_t* new_row = &after[pixel_offset(0, y)];
            if (std::memcmp(old_row, new_row, screen_width) == 0)
                continue;
            for (int x = 0; x < screen_width; ++x) {
                // Unchanged pixels are passed over eight at a time.
                while (x % 8 == 0 && x < screen_width && std::memcmp(old_row + x, new_row + x, 8) == 0)
                    x += 8;
                if (x >= screen_width)
                    break;
                if (old_row[x] == new_row[x])
                    continue;
                const int first = x;
                while (x + 1 < screen_width && old_row[x + 1] != new_row[x + 1])
                    ++x;
                changes.runs.push_back({first, y, x, y});
                for (int c = first / change_tile_width; c <= x / change_tile_width; ++c)
                    changed[c] = true;
            }
        }
        for (int c = 0; c < columns; ++c) {
            if (!changed[c])
                continue;
            const int first = c;
            while (c + 1 < columns && changed[c + 1])
                ++c;
            changes.areas.push_back({first * change_tile_width, top, (c + 1) * change_tile_width - 1, bottom});
        }
    }
    return changes;
}

} // namespace bbs
