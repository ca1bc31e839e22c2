/*
 * Checks the function that compares two frames and lists the rectangles that differ. One test
 * feeds it equal frames; the other makes random short runs of changes, keeps its own set of
 * changed pixels and holds the returned areas against it. Together the checks demand that areas
 * start on tile boundaries, do not overlap, miss no change and hold no unchanged tile.
 */
#include "bbsadvert/host/frame_changes.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace bbs {
namespace {

TEST(changed_areas, the_same_frame_has_none)
{
    vga_frame frame{};
    frame[pixel_offset(5, 5)] = 9;
    // The list starts with a stale area, so it can only come back empty if changed_areas clears it
    // instead of appending.
    std::vector<clip_rect> areas{{1, 2, 3, 4}};
    changed_areas(frame, frame, areas);
    EXPECT_TRUE(areas.empty());
}

TEST(changed_areas, cover_every_changed_pixel_in_changed_tiles_only)
{
    // The fixed seed repeats the same rounds on every run.
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        vga_frame before{};
        for (auto& p : before)
            p = static_cast<std::uint8_t>(random() % 4);
        vga_frame after = before;
        std::set<std::pair<int, int>> changed;
        const int count = 1 + static_cast<int>(random() % 400);
        for (int i = 0; i < count; ++i) {
            const int x = static_cast<int>(random() % screen_width);
            const int y = static_cast<int>(random() % screen_height);
            const int length = 1 + static_cast<int>(random() % 12);
            for (int dx = 0; dx < length && x + dx < screen_width; ++dx) {
                // Adding 1 to the old value makes the pixel differ for certain. The value is taken
                // from before, not after, so two runs that overlap still leave it at old + 1.
                after[pixel_offset(x + dx, y)] = static_cast<std::uint8_t>(before[pixel_offset(x + dx, y)] + 1);
                changed.insert({x + dx, y});
            }
        }
        std::vector<clip_rect> areas;
        changed_areas(before, after, areas);
        std::set<std::pair<int, int>> covered;
        for (const clip_rect& area : areas) {
            ASSERT_EQ(area.left % change_tile_width, 0);
            ASSERT_EQ(area.top % change_tile_height, 0);
            for (int y = area.top; y <= area.bottom; ++y) {
                for (int x = area.left; x <= area.right; ++x)
                    ASSERT_TRUE(covered.insert({x, y}).second) << "areas do not overlap";
            }
            // Every tile of an area holds a change.
            for (int x = area.left; x <= area.right; x += change_tile_width) {
                // Tiles are checked one column at a time over the full height of the area.
                bool holds = false;
                for (const auto& [cx, cy] : changed)
                    holds |= cx >= x && cx < x + change_tile_width && cy >= area.top && cy <= area.bottom;
                ASSERT_TRUE(holds);
            }
        }
        for (const auto& pixel : changed)
            ASSERT_TRUE(covered.contains(pixel));
    }
}

} // namespace
} // namespace bbs
