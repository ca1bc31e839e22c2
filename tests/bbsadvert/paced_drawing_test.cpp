#include "bbsadvert/model/paced_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/vga_palette.h"
#include "tests/bbsadvert/fake_video_host.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"

namespace bbs {
namespace {

using testing::fake_video_host;

// What the display showed at each refresh.
struct shown {
    int furthest_diagonal; // the largest x + y drawn in the clip region, -1 when nothing is
    bool default_palette;
    palette_color entry_255;
};

class watching_keyboard final : public keyboard {
public:
    explicit watching_keyboard(const vga_adapter& vga)
        : vga_(vga)
    {
    }
    bool key_pressed() override
    {
        int furthest = -1;
        for (int y = 0; y <= 185; ++y)
            for (int x = 0; x <= 318; ++x)
                if (vga_.frame()[pixel_offset(x, y)] != 0 && x + y > furthest)
                    furthest = x + y;
        refreshes.push_back({furthest, vga_.palette() == default_vga_palette, vga_.palette()[255]});
        return false;
    }
    std::vector<shown> refreshes;

private:
    const vga_adapter& vga_;
};

TEST(paced_drawing, the_backdrop_grows_refresh_by_refresh_before_the_palette_changes)
{
    fake_video_host host;
    vga_adapter vga{host};
    watching_keyboard display{vga};
    paced_drawing watched{vga, display};
    show_picture(watched);

    // Lines 0-503 reach the clip region; 504-520 draw nothing and take no time.
    const int backdrop_refreshes = 504 / paced_drawing::lines_per_refresh;
    ASSERT_EQ(display.refreshes.size(), backdrop_refreshes + 2u);
    for (int i = 0; i < backdrop_refreshes; ++i) {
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
}

TEST(paced_drawing, without_the_graphics_mode_only_the_palette_changes_refresh)
{
    fake_video_host host{false};
    vga_adapter vga{host};
    watching_keyboard display{vga};
    paced_drawing watched{vga, display};
    show_picture(watched);
    EXPECT_EQ(display.refreshes.size(), 2u);
}

} // namespace
} // namespace bbs
