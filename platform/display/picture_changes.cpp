/*
 * Finds where two index pictures of one size differ, either as rectangles built from small tiles
 * or as the exact span within one row. Both searches compare eight pixels at once and look closer
 * only where such a word differs. No state is kept between calls, so the caller holds both the old
 * and the new pixels.
 */
#include "platform/display/picture_changes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace display {
namespace {

// Copied rather than cast, since a row may start at any alignment. All eight bytes must be
// readable.
std::uint64_t word_at(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

// Areas are joined sideways only, never down. With width 16 and changes at (5, 2) and (9, 3),
// tiles 1 and 2 are marked and give one area {4, 0, 8, 4}.
void changed_areas(
    const std::uint8_t* before, const std::uint8_t* after, int width, int height, std::vector<rect>& areas)
{
    static_assert(change_tile_width == sizeof(std::uint32_t)); // a tile compared as one word
    const int columns = width / change_tile_width;
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(columns));
    areas.clear();
    for (int top = 0; top < height; top += change_tile_height) {
        // The last row of tiles may be lower: height 10 ends with an area 2 pixels high.
        const int bottom = std::min(top + change_tile_height, height);
        std::fill(changed.begin(), changed.end(), 0);
        bool any = false;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* old_row = before + static_cast<std::ptrdiff_t>(y) * width;
            const std::uint8_t* new_row = after + static_cast<std::ptrdiff_t>(y) * width;
            if (std::memcmp(old_row, new_row, static_cast<std::size_t>(width)) == 0)
                continue;
            any = true;
            // A width that is no multiple of 8 would make the last word read past the row's end.
            for (int x = 0; x < width; x += 8) {
                // Unchanged pixels are passed over eight at a time.
                if (word_at(old_row + x) == word_at(new_row + x))
                    continue;
                for (int tile = x; tile < x + 8; tile += change_tile_width) {
                    std::uint32_t old_tile;
                    std::uint32_t new_tile;
                    std::memcpy(&old_tile, old_row + tile, sizeof old_tile);
                    std::memcpy(&new_tile, new_row + tile, sizeof new_tile);
                    // Or-ed in, so a later equal pixel row does not clear a tile marked by an
                    // earlier one.
                    changed[static_cast<std::size_t>(tile / change_tile_width)] |= old_tile != new_tile;
                }
            }
        }
        if (!any)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (!changed[static_cast<std::size_t>(c)])
                continue;
            const int first = c;
            // Stops on the run's last tile; the outer loop's increment then moves past it.
            while (c + 1 < columns && changed[static_cast<std::size_t>(c + 1)])
                ++c;
            areas.push_back({first * change_tile_width, top, (c + 1 - first) * change_tile_width, bottom - top});
        }
    }
}

// Eight pixels at a time, the differing byte found from the bits of the difference.
std::pair<int, int> changed_span(const std::uint8_t* was, const std::uint8_t* now, int begin, int end)
{
    constexpr bool little = std::endian::native == std::endian::little;
    int from = begin;
    for (;;) {
        if (from + 8 <= end) {
            const std::uint64_t difference = word_at(was + from) ^ word_at(now + from);
            if (difference == 0) {
                from += 8;
                continue;
            }
            if constexpr (little) {
                // On little-endian the lowest byte is the leftmost pixel. If pixel 3 is the first
                // to differ, 24 to 31 zero bits precede the lowest set bit, and the division gives
                // 3.
                from += std::countr_zero(difference) / 8;
                break;
            }
        }
        // Takes the tail of under eight pixels and, on a big-endian machine, the differing word
        // too.
        while (from < end && was[from] == now[from])
            ++from;
        break;
    }
    // Also the answer for an empty range.
    if (from >= end)
        return {end, end - 1};
    // The pixel at from is known to differ, so the backward search cannot run past it.
    int to = end - 1;
    for (;;) {
        if (to - 7 >= from) {
            const std::uint64_t difference = word_at(was + to - 7) ^ word_at(now + to - 7);
            if (difference == 0) {
                to -= 8;
                continue;
            }
            if constexpr (little) {
                // The highest byte is the rightmost pixel: 16 to 23 leading zero bits mean two
                // equal pixels at the end, so to drops by 2.
                to -= std::countl_zero(difference) / 8;
                break;
            }
        }
        while (to > from && was[to] == now[to])
            --to;
        break;
    }
    return {from, to};
}

} // namespace display
