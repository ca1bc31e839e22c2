// The floor's areas for frames whose changes are known, worked out by hand from the window's
// geometry: 320 frame pixels across the picture's width, 200 down its height, letterboxed at 4:3.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "bench/window_floor_areas.h"

namespace floor_bench {

void PrintTo(const area& a, std::ostream* out)
{
    *out << "{" << a.x << ", " << a.y << ", " << a.width << ", " << a.height << "}";
}

namespace {

struct pixel {
    int x;
    int y;
};

TEST(window_floor_areas, are_the_window_pixels_that_show_the_changed_frame_pixels)
{
    struct areas_case {
        const char* name;
        int width;
        int height;
        std::vector<pixel> changed;
        std::vector<area> sent;
    };
    // Across 960 a frame pixel is 3 window pixels; down 720 it is 3.6, so the row before it blends in.
    const areas_case cases[] = {
        {"one pixel", 960, 720, {{200, 10}}, {{600, 35, 3, 5}}},
        {"one pixel, letterboxed", 1280, 720, {{200, 10}}, {{760, 35, 3, 5}}},
        {"one pixel at 2 x 2.4", 640, 480, {{200, 10}}, {{400, 23, 2, 4}}},
        {"the top-left corner", 960, 720, {{0, 0}}, {{0, 0, 3, 4}}},
        {"the bottom-right corner", 960, 720, {{319, 199}}, {{957, 715, 3, 5}}},
        {"both ends of a row", 960, 720, {{0, 10}, {319, 10}}, {{0, 35, 3, 5}, {957, 35, 3, 5}}},
        {"two tiles side by side", 960, 720, {{3, 10}, {4, 10}}, {{9, 35, 6, 5}}},
        {"neighbours across a tile row, joined", 960, 720, {{100, 11}, {100, 12}}, {{300, 38, 3, 9}}},
    };
    for (const areas_case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs::vga_frame frame{};
        bbs::palette_colors palette{};
        window_floor_areas areas;
        areas.lay_out(c.width, c.height);
        ASSERT_EQ(areas.update(frame, palette), (std::vector<area>{{0, 0, c.width, c.height}})) << "the first frame";
        for (const pixel& p : c.changed)
            frame[bbs::pixel_offset(p.x, p.y)] = 7;
        EXPECT_EQ(areas.update(frame, palette), c.sent);
        EXPECT_TRUE(areas.update(frame, palette).empty()) << "nothing changed since";
    }
}

TEST(window_floor_areas, a_new_palette_or_a_forgotten_window_is_sent_whole)
{
    bbs::vga_frame frame{};
    bbs::palette_colors palette{};
    window_floor_areas areas;
    areas.lay_out(800, 600);
    areas.update(frame, palette);
    const std::vector<area> whole{{0, 0, 800, 600}};
    palette[3] = 0x3F;
    EXPECT_EQ(areas.update(frame, palette), whole);
    areas.forget();
    EXPECT_EQ(areas.update(frame, palette), whole);
    EXPECT_TRUE(areas.update(frame, palette).empty());
}

} // namespace
} // namespace floor_bench
