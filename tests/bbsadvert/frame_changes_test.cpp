#include "bbsadvert/host/frame_changes.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

namespace bbs {
namespace {

TEST(changes_between, the_same_frame_has_none)
{
    vga_frame frame{};
    frame[pixel_offset(5, 5)] = 9;
    const frame_changes changes = changes_between(frame, frame);
    EXPECT_TRUE(changes.runs.empty());
    EXPECT_TRUE(changes.areas.empty());
}

TEST(changes_between, runs_are_exactly_the_changed_pixels_and_areas_cover_them_in_changed_tiles)
{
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
                after[pixel_offset(x + dx, y)] = static_cast<std::uint8_t>(before[pixel_offset(x + dx, y)] + 1);
                changed.insert({x + dx, y});
            }
        }
        const frame_changes changes = changes_between(before, after);
        std::set<std::pair<int, int>> in_runs;
        for (const clip_rect& run : changes.runs) {
            ASSERT_EQ(run.top, run.bottom);
            for (int x = run.left; x <= run.right; ++x)
                ASSERT_TRUE(in_runs.insert({x, run.top}).second) << "runs do not overlap";
            ASSERT_TRUE(run.left == 0 || !changed.contains({run.left - 1, run.top})) << "runs are whole";
            ASSERT_TRUE(run.right == screen_width - 1 || !changed.contains({run.right + 1, run.top}));
        }
        EXPECT_EQ(in_runs, changed);

        std::set<std::pair<int, int>> covered;
        for (const clip_rect& area : changes.areas) {
            ASSERT_EQ(area.left % change_tile_width, 0);
            ASSERT_EQ(area.top % change_tile_height, 0);
            for (int y = area.top; y <= area.bottom; ++y) {
                for (int x = area.left; x <= area.right; ++x)
                    ASSERT_TRUE(covered.insert({x, y}).second) << "areas do not overlap";
            }
            // Every tile of an area holds a change.
            for (int x = area.left; x <= area.right; x += change_tile_width) {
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
