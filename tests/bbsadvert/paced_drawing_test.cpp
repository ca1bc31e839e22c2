/*
 * Checks that drawing the picture through the pacing wrapper shows it in stages and still ends
 * with the same result. Calls go from show_picture through paced_drawing to the adapter, which
 * presents frames to the fake host; a callback there notes how far the backdrop has come and which
 * palette is in force. An adapter driven directly gives the frame and palette to compare with.
 */
#include "bbsadvert/model/paced_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/vga_palette.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"
#include "tests/bbsadvert/fake_video_host.h"

namespace bbs {
namespace {

using testing::fake_video_host;

// What the display was given at each refresh.
struct shown {
    int furthest_diagonal; // the largest x + y drawn in the clip region, -1 when nothing is
    bool default_palette;
    palette_color entry_255;
};

// A machine that writes down what each presented frame held.
struct watched_host {
    watched_host(bool has_graphics)
        : host(has_graphics)
    {
        // The callback keeps this, so a watched_host must stay where it was built and not be
        // copied or moved.
        host.on_present = [this](const vga_frame& frame, const palette_colors& palette) {
            // Only the clip region is scanned, so the caption below it does not count. Diagonal 0
            // is drawn in colour 0 and cannot be seen here either.
            int furthest = -1;
            for (int y = 0; y <= 185; ++y)
                for (int x = 0; x <= 318; ++x)
                    if (frame[pixel_offset(x, y)] != 0 && x + y > furthest)
                        furthest = x + y;
            refreshes.push_back({furthest, palette == default_vga_palette, palette[255]});
        };
    }

    fake_video_host host;
    std::vector<shown> refreshes;
};

TEST(paced_drawing, the_backdrop_grows_refresh_by_refresh_before_the_palette_changes)
{
    watched_host display{true};
    vga_adapter vga{display.host};
    paced_drawing watched{vga};
    show_picture(watched);

    // Lines 0-503 reach the clip region; 504-520 draw nothing and take no time.
    const int backdrop_refreshes = 504 / paced_drawing::lines_per_refresh;
    // The two extra refreshes belong to the palette changes: the computed table, then entry 255.
    ASSERT_EQ(display.refreshes.size(), backdrop_refreshes + 2u);
    EXPECT_EQ(display.host.retraces, backdrop_refreshes + 2) << "every refresh waits for the retrace";
    for (int i = 0; i < backdrop_refreshes; ++i) {
        // Line i covers the pixels with x + y = i. After n lines the furthest is n - 1, and the
        // last backdrop refresh ends at 503, the corner 318,185.
        EXPECT_EQ(display.refreshes[i].furthest_diagonal, (i + 1) * paced_drawing::lines_per_refresh - 1) << i;
        EXPECT_TRUE(display.refreshes[i].default_palette) << i;
    }
    const shown& computed = display.refreshes[backdrop_refreshes];
    EXPECT_FALSE(computed.default_palette);
    EXPECT_EQ(computed.entry_255, 0u) << "the caption is still black";
    EXPECT_EQ(display.refreshes.back().entry_255, rgb(0, 42, 0));

    fake_video_host unpaced_host;
    vga_adapter unpaced{unpaced_host};
    show_picture(unpaced);
    EXPECT_EQ(vga.frame(), unpaced.frame());
    EXPECT_EQ(vga.palette(), unpaced.palette());
    // Without the wrapper the adapter presents nothing by itself.
    EXPECT_EQ(unpaced_host.presents, 0);
}

TEST(paced_drawing, without_the_graphics_mode_the_palette_changes_wait_but_show_nothing)
{
    watched_host display{false};
    vga_adapter vga{display.host};
    paced_drawing watched{vga};
    show_picture(watched);
    EXPECT_EQ(display.refreshes.size(), 0u);
    // One wait for each palette change; the backdrop lines add none.
    EXPECT_EQ(display.host.retraces, 2);
}

} // namespace
} // namespace bbs
