/*
 * Checks the two searches for differences between a picture and its successor against simple
 * reference searches. For changed_areas, random runs of pixels are altered and kept in a set, and
 * the returned rectangles are compared with that set in both directions. For changed_span, a byte
 * loop supplies the expected first and last position within a range. The random numbers come from
 * a fixed seed, so a failure repeats on the next run.
 */
#include "platform/display/picture_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace display {
namespace {

TEST(changed_areas, the_same_picture_has_none)
{
    std::vector<std::uint8_t> picture(320 * 200);
    picture[5 * 320 + 5] = 9;
    // The list starts with a leftover rectangle: an empty result shows that old entries are
    // dropped, not only that none are added.
    std::vector<rect> areas{{1, 2, 3, 4}};
    changed_areas(picture.data(), picture.data(), 320, 200, areas);
    EXPECT_TRUE(areas.empty());
}

// The advert's and the text mode's pictures.
TEST(changed_areas, cover_every_changed_pixel_in_changed_tiles_only)
{
    for (const auto& [width, height] : {std::pair{320, 200}, std::pair{720, 400}}) {
        std::mt19937 random(3);
        for (int round = 0; round < 10; ++round) {
            std::vector<std::uint8_t> before(static_cast<std::size_t>(width) * height);
            for (auto& p : before)
                p = static_cast<std::uint8_t>(random() % 4);
            std::vector<std::uint8_t> after = before;
            std::set<std::pair<int, int>> changed;
            const int count = 1 + static_cast<int>(random() % 400);
            for (int i = 0; i < count; ++i) {
                const int x = static_cast<int>(random() % width);
                const int y = static_cast<int>(random() % height);
                const int length = 1 + static_cast<int>(random() % 12);
                // A run is cut at the right edge and does not wrap into the next row: at width
                // 320, x = 318 with length 12 changes only 318 and 319.
                for (int dx = 0; dx < length && x + dx < width; ++dx) {
                    const auto at = static_cast<std::size_t>(y) * width + x + dx;
                    // Taken from before, not from after: a pixel hit by two runs still ends one
                    // above its old value of 0 to 3, so each pixel in the set really differs.
                    after[at] = static_cast<std::uint8_t>(before[at] + 1);
                    changed.insert({x + dx, y});
                }
            }
            std::vector<rect> areas;
            changed_areas(before.data(), after.data(), width, height, areas);
            std::set<std::pair<int, int>> covered;
            for (const rect& area : areas) {
                ASSERT_EQ(area.x % change_tile_width, 0);
                ASSERT_EQ(area.y % change_tile_height, 0);
                ASSERT_LE(area.right(), width);
                ASSERT_LE(area.bottom(), height);
                for (int y = area.y; y < area.bottom(); ++y) {
                    // insert reports false for a pixel already present, which is how an overlap
                    // with an earlier area shows.
                    for (int x = area.x; x < area.right(); ++x)
                        ASSERT_TRUE(covered.insert({x, y}).second) << "areas do not overlap";
                }
                // Every tile of an area holds a change.
                for (int x = area.x; x < area.right(); x += change_tile_width) {
                    bool holds = false;
                    for (const auto& [cx, cy] : changed)
                        holds |= cx >= x && cx < x + change_tile_width && cy >= area.y && cy < area.bottom();
                    ASSERT_TRUE(holds);
                }
            }
            for (const auto& pixel : changed)
                ASSERT_TRUE(covered.contains(pixel)) << width << " x " << height;
        }
    }
}

// Against a byte-by-byte search, for changes at every place a word-wise search can get wrong: at
// either end, on and beside word boundaries, a range not starting on a word, one byte long, none.
TEST(changed_span, finds_the_first_and_last_differing_byte)
{
    // Both ends of the result are inclusive. Without a difference first stays at end and last at
    // end - 1, so first > last means none: the range 9..9 gives {9, 8}.
    const auto by_bytes = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int begin, int end) {
        int first = end;
        int last = end - 1;
        for (int i = begin; i < end; ++i) {
            if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) {
                first = std::min(first, i);
                last = i;
            }
        }
        return std::pair{first, last};
    };
    const std::vector<std::vector<int>> changes
        = {{}, {0}, {39}, {7}, {8}, {7, 8}, {15, 16}, {1, 38}, {20}, {3, 4, 5}, {31, 32, 33}, {0, 39}};
    const std::vector<std::pair<int, int>> ranges = {{0, 40}, {3, 40}, {0, 37}, {5, 29}, {8, 16}, {20, 21}, {9, 9}};
    for (const auto& changed : changes) {
        std::vector<std::uint8_t> before(40, 7);
        std::vector<std::uint8_t> after = before;
        for (int at : changed)
            after[static_cast<std::size_t>(at)] = 9;
        for (const auto& [begin, end] : ranges) {
            const auto [first, last] = changed_span(before.data(), after.data(), begin, end);
            const auto [want_first, want_last] = by_bytes(before, after, begin, end);
            // With no difference only the order of the two is compared; their exact values are
            // left open.
            if (want_first > want_last) {
                EXPECT_GT(first, last) << begin << ".." << end;
            } else {
                EXPECT_EQ(first, want_first) << begin << ".." << end;
                EXPECT_EQ(last, want_last) << begin << ".." << end;
            }
        }
    }
}

} // namespace
} // namespace display
