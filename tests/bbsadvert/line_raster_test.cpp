/*
 * Tests the clipped line drawing by reading back the pixels it sets in an empty frame. Fixed cases
 * cover straight lines, misses and a cut end; random lines are then held against the exact
 * geometry, against the same line drawn without a tight clip, and against their mirror image. The
 * draw helper does the drawing for all of them and returns pixels in screen order, so expected
 * lists must be in that order too.
 */
#include "bbsadvert/model/line_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace bbs {
namespace {

struct point {
    int x;
    int y;
    friend bool operator==(const point&, const point&) = default;
};

// Both corners belong to a clip_rect, hence the - 1.
constexpr clip_rect whole_screen{0, 0, screen_width - 1, screen_height - 1};
constexpr clip_rect advert_region{0, 0, 318, 185};

// Pixels come out row by row from the top, and from left to right within a row, whichever way the
// line was drawn.
std::vector<point> drawn_pixels(const vga_frame& frame)
{
    std::vector<point> pixels;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (frame[pixel_offset(x, y)] != 0)
                pixels.push_back({x, y});
        }
    }
    return pixels;
}

// Each call starts from a blank frame and draws in colour 1, so a pixel that is not 0 belongs to
// this line.
std::vector<point> draw(const clip_rect& clip, point from, point to, bool* any = nullptr)
{
    vga_frame frame{};
    const bool drawn = draw_clipped_line(frame, clip, from.x, from.y, to.x, to.y, 1);
    if (any != nullptr)
        *any = drawn;
    return drawn_pixels(frame);
}

// The part of the segment inside the region's pixel area, as parameters 0..1 along it (Liang-Barsky).
std::optional<std::pair<double, double>> visible_part(const clip_rect& clip, point from, point to)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double p[] = {-dx, dx, -dy, dy};
    // Pixels are squares around whole coordinates, so the region reaches half a pixel beyond its
    // outer ones. For 0,90 to 157,-1 in the advert region the top edge gives p = 91 and q = 90.5,
    // so the line leaves at t = 90.5 / 91, about 0.995.
    const double q[] = {from.x - (clip.left - 0.5), (clip.right + 0.5) - from.x, from.y - (clip.top - 0.5),
        (clip.bottom + 0.5) - from.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it lies wholly outside it or is never cut by it.
        // A single point takes this branch for all four edges, which also avoids a division by
        // zero.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment comes in across this edge, so it can only raise the
        // start; a positive one goes out and can only lower the end.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // It would leave across one edge before entering across another, so it passes the region by.
    if (t0 > t1)
        return std::nullopt;
    return std::pair{t0, t1};
}

TEST(line_raster, horizontal_vertical_and_diagonal_lines_are_exactly_the_pixels_between_their_ends)
{
    struct line_case {
        point from, to;
    };
    const line_case cases[] = {
        {{10, 20}, {30, 20}},
        {{30, 20}, {10, 20}},
        {{5, 5}, {5, 60}},
        {{5, 60}, {5, 5}},
        {{0, 0}, {185, 185}},
        {{185, 0}, {0, 185}},
        {{50, 40}, {10, 0}},
        {{10, 40}, {50, 0}},
        {{7, 7}, {7, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << "(" << c.from.x << "," << c.from.y << ") to (" << c.to.x << "," << c.to.y << ")");
        // One step moves a whole pixel in each direction that changes, which is exact only for the
        // level, upright and 45 degree lines above. The point 7,7 gives 0 steps and so one pixel.
        const int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        const int sx = (c.to.x > c.from.x) - (c.to.x < c.from.x);
        const int sy = (c.to.y > c.from.y) - (c.to.y < c.from.y);
        std::vector<point> expected;
        for (int t = 0; t <= steps; ++t)
            expected.push_back({c.from.x + sx * t, c.from.y + sy * t});
        // Lines drawn upwards or to the left are listed from their start, so they must be put in
        // the order of drawn_pixels.
        std::sort(expected.begin(), expected.end(), [](point a, point b) {
            return std::pair{a.y, a.x} < std::pair{b.y, b.x};
        });
        EXPECT_EQ(draw(whole_screen, c.from, c.to), expected);
    }
}

TEST(line_raster, a_line_that_misses_the_region_draws_nothing)
{
    // Starts as true, so a false shows that draw_clipped_line reported the miss.
    bool any = true;
    EXPECT_TRUE(draw(advert_region, {-5, -1}, {400, -1}, &any).empty());
    EXPECT_FALSE(any);
    EXPECT_TRUE(draw(advert_region, {319, 0}, {319, 199}, &any).empty());
    // Along this line x + y is -5, so it never meets the region, although its bounding box
    // overlaps it. Comparing the ends with the edges is not enough to reject it.
    EXPECT_TRUE(draw(advert_region, {-10, 5}, {5, -10}, &any).empty()) << "passes the corner outside";
    EXPECT_FALSE(any);
}

TEST(line_raster, a_cut_end_stops_on_the_edge_it_crosses)
{
    // The animation's lines end one row above the region; they stop on row 0.
    const auto pixels = draw(advert_region, {0, 90}, {157, -1});
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.front().y, 0);
    // The exact line crosses row 0 at x = 157 * 90 / 91, about 155.3.
    EXPECT_GE(pixels.front().x, 155);
    EXPECT_EQ(pixels.back(), (point{0, 90}));
}

// Source of repeatable random points and regions. The test framework builds a new fixture for each
// test, so every test starts from the same seed, whichever others run.
class random_lines : public ::testing::Test {
protected:
    std::mt19937 random{20240511};

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    // Reaches far beyond the screen on all sides, so many lines have both ends cut or miss
    // altogether.
    point any_point() { return {uniform(-700, 1000), uniform(-500, 700)}; }
    point screen_point() { return {uniform(0, screen_width - 1), uniform(0, screen_height - 1)}; }
    // Sorting the two corners keeps left <= right and top <= bottom. The region can be as small as
    // one pixel.
    clip_rect any_region()
    {
        const point a = screen_point();
        const point b = screen_point();
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
};

TEST_F(random_lines, stay_inside_the_region_without_gaps_and_reach_its_edges)
{
    for (int i = 0; i < 3000; ++i) {
        const clip_rect region = i % 2 == 0 ? advert_region : any_region();
        // Mostly long lines crossing the screen, some short ones inside it.
        const point from = i % 3 == 0 ? screen_point() : any_point();
        const point to = i % 5 == 0 ? point{from.x + uniform(-6, 6), from.y + uniform(-6, 6)} : any_point();
        SCOPED_TRACE(::testing::Message()
            << "(" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ") in " << region.left << ","
            << region.top << " - " << region.right << "," << region.bottom);
        bool any = false;
        auto pixels = draw(region, from, to, &any);
        ASSERT_EQ(any, !pixels.empty());

        for (const point p : pixels)
            ASSERT_TRUE(region.contains(p.x, p.y)) << p.x << "," << p.y;
        for (const point end : {from, to}) {
            if (region.contains(end.x, end.y)) {
                ASSERT_EQ(std::count(pixels.begin(), pixels.end(), end), 1) << "end " << end.x << "," << end.y;
            }
        }

        // One pixel per step along the longer axis, each within half a pixel of the true line.
        const bool x_major = std::abs(to.x - from.x) >= std::abs(to.y - from.y);
        // The longer axis is the one with exactly one pixel per step, and a 45 degree line counts
        // as x. All checks below use this pair, so they read the same for flat and steep lines.
        const auto major = [&](point p) { return x_major ? p.x : p.y; };
        const auto minor = [&](point p) { return x_major ? p.y : p.x; };
        // Screen order does not follow the line along its longer axis. The gap check needs
        // neighbours side by side, and front and back must be the two ends of the drawn part.
        std::sort(pixels.begin(), pixels.end(), [&](point a, point b) { return major(a) < major(b); });
        for (std::size_t k = 1; k < pixels.size(); ++k) {
            ASSERT_EQ(major(pixels[k]), major(pixels[k - 1]) + 1) << "gap or double at step " << k;
            ASSERT_LE(std::abs(minor(pixels[k]) - minor(pixels[k - 1])), 1);
        }
        // Equal major coordinates mean both ends are the same point, as the other axis is no
        // longer; 0 avoids dividing by zero.
        const double slope
            = major(to) == major(from) ? 0.0 : static_cast<double>(minor(to) - minor(from)) / (major(to) - major(from));
        for (const point p : pixels) {
            // An exact half may round either way, and the 1e-9 absorbs floating point error.
            ASSERT_LE(std::abs(minor(from) + slope * (major(p) - major(from)) - minor(p)), 0.5 + 1e-9);
        }

        // The drawn part reaches where the true line enters and leaves the region, to the nearest pixel.
        const auto part = visible_part(region, from, to);
        if (!part) {
            ASSERT_TRUE(pixels.empty());
            continue;
        }
        const auto along = [&](double t) {
            return std::pair{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
        };
        const auto [x_in, y_in] = along(part->first);
        const auto [x_out, y_out] = along(part->second);
        // So short a stretch may lie only in the outer half-pixel rim, where the line need not set
        // a pixel inside.
        if (std::max(std::abs(x_out - x_in), std::abs(y_out - y_in)) < 2.0)
            continue; // grazes a corner
        ASSERT_FALSE(pixels.empty());
        const auto near
            = [](point p, double x, double y) { return std::abs(p.x - x) <= 1.0 && std::abs(p.y - y) <= 1.0; };
        const point first = pixels.front();
        const point last = pixels.back();
        // The sort follows the axis, not the drawing direction, so the first pixel may belong to
        // either crossing.
        ASSERT_TRUE((near(first, x_in, y_in) && near(last, x_out, y_out))
            || (near(first, x_out, y_out) && near(last, x_in, y_in)))
            << "ends " << first.x << "," << first.y << " and " << last.x << "," << last.y << " for crossings " << x_in
            << "," << y_in << " and " << x_out << "," << y_out;
    }
}

TEST_F(random_lines, clipping_keeps_exactly_the_unclipped_pixels_inside_the_region)
{
    for (int i = 0; i < 1500; ++i) {
        const clip_rect region = any_region();
        const point from = screen_point();
        const point to = screen_point();
        auto expected = draw(whole_screen, from, to);
        // Clipping must not alter the rounding: a line restarted at the region's edge with a slope
        // fitted to the cut ends could step at other places than the full line does.
        std::erase_if(expected, [&](point p) { return !region.contains(p.x, p.y); });
        ASSERT_EQ(draw(region, from, to), expected)
            << "(" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ")";
    }
}

TEST_F(random_lines, mirrored_lines_come_out_mirrored)
{
    for (int i = 0; i < 1500; ++i) {
        const point from = screen_point();
        const point to = screen_point();
        // Column x becomes 319 - x. This pins down how ties round: from 0,0 to 1,2 the middle lies
        // at x = 0.5, and always rounding to the right would give 1 here but 0 after mirroring
        // back.
        auto mirrored = draw(whole_screen, {screen_width - 1 - from.x, from.y}, {screen_width - 1 - to.x, to.y});
        for (point& p : mirrored)
            p.x = screen_width - 1 - p.x;
        // Mirroring reverses the order within a row, and the vectors are compared in order.
        std::sort(mirrored.begin(), mirrored.end(), [](point a, point b) {
            return std::pair{a.y, a.x} < std::pair{b.y, b.x};
        });
        ASSERT_EQ(draw(whole_screen, from, to), mirrored)
            << "(" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ")";
    }
}

} // namespace
} // namespace bbs
