/*
 * Checks sharp scaling first along one axis and then on a whole picture. tap_of reduces a target
 * pixel's weights to one or two source pixels, and the tests compare these with values worked out
 * by hand, with the evenness expected at many sizes and with a brute-force search for targets_of.
 * The last test uses the same taps to judge the colours scale_rect writes, then takes that full
 * drawing as the reference for many partial ones in a second buffer.
 */
#include "platform/display/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace display {
namespace {

// A target pixel's mix on the sharp axis as the two source pixels it takes and the weight of the
// second, out of 256.
struct scale_tap {
    int first;
    int second;
    int weight;
};

// With one source pixel both places name it and the weight is 0, so callers can treat pure and
// blended pixels alike. With two, the weights must add up to 256, so the second alone describes
// the mix.
scale_tap tap_of(const scale_axis& axis, int t)
{
    if (axis.count(t) == 1)
        return {axis.first(t), axis.first(t), 0};
    // EXPECT and not ASSERT, since a failed ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(axis.count(t), 2);
    EXPECT_EQ(axis.weights(t)[0] + axis.weights(t)[1], 256u);
    return {axis.first(t), axis.first(t) + 1, static_cast<int>(axis.weights(t)[1])};
}

// Two source pixels, worked out by hand: factor 2 to 4 pixels, then smoothly to 5; factor 1, then to 3.
TEST(sharp_scaling, small_cases_worked_by_hand)
{
    struct expected_tap {
        int first, second, weight;
    };
    // Doubled, the source is 0 0 1 1. The middle one of five targets has its centre at 2.5 * 4 / 5
    // = 2, the border between the two source pixels, hence the even mix of 128. The targets beside
    // it fall between two copies of the same pixel and stay pure.
    const std::vector<expected_tap> two_to_five = {{0, 0, 0}, {0, 0, 0}, {0, 1, 128}, {1, 1, 0}, {1, 1, 0}};
    const std::vector<expected_tap> two_to_three = {{0, 0, 0}, {0, 1, 128}, {1, 1, 0}};
    for (const auto& [target, taps] : {std::pair{5, two_to_five}, std::pair{3, two_to_three}}) {
        const scale_axis axis(scale_mode::sharp, 2, target);
        ASSERT_EQ(axis.target_size(), target);
        for (int t = 0; t < target; ++t) {
            EXPECT_EQ(tap_of(axis, t).first, taps[t].first) << target << " " << t;
            EXPECT_EQ(tap_of(axis, t).second, taps[t].second) << target << " " << t;
            EXPECT_EQ(tap_of(axis, t).weight, taps[t].weight) << target << " " << t;
        }
    }
}

// Rows and columns of the picture at window sizes of every kind: near 1x, whole multiples, and between.
TEST(sharp_scaling, every_source_pixel_gets_the_same_size_within_one_target_pixel)
{
    const std::pair<int, int> sizes[] = {{200, 250}, {320, 333}, {200, 720}, {320, 960}, {200, 768}, {320, 1024},
        {200, 1200}, {320, 1600}, {200, 2160}, {320, 2880}, {320, 320}, {320, 250}};
    for (const auto& [source, target] : sizes) {
        const scale_axis axis(scale_mode::sharp, source, target);
        std::vector<int> pure(static_cast<std::size_t>(source));
        int blended = 0;
        for (int t = 0; t < target; ++t) {
            const scale_tap tap = tap_of(axis, t);
            ASSERT_TRUE(tap.second == tap.first || tap.second == tap.first + 1) << source << "->" << target;
            ASSERT_EQ(tap.weight == 0, tap.first == tap.second) << source << "->" << target << " at " << t;
            ASSERT_TRUE(tap.weight >= 0 && tap.weight < 256);
            if (t > 0) {
                ASSERT_GE(tap.first, tap_of(axis, t - 1).first) << "in order";
            }
            if (tap.weight == 0) {
                ++pure[static_cast<std::size_t>(tap.first)];
            } else {
                ++blended;
            }
        }
        // The first and last source pixels have a neighbour on one side only, so their counts are
        // left out of the comparison.
        const auto [fewest, most] = std::minmax_element(pure.begin() + 1, pure.end() - 1);
        EXPECT_LE(*most - *fewest, 1) << source << "->" << target;
        // At a whole multiple nothing is blended: 200 to 1200 gives each inner source pixel
        // exactly 6 targets.
        if (target % source == 0) {
            EXPECT_EQ(blended, 0) << source << "->" << target;
            EXPECT_EQ(*fewest, target / source);
            EXPECT_EQ(*most, target / source);
        }
        for (int s = 0; s < source; ++s) {
            // Both ends are inclusive. The start values lie outside the axis, so a source pixel
            // that no target takes would be expected as (target, -1).
            int from = target;
            int to = -1;
            for (int t = 0; t < target; ++t) {
                if (tap_of(axis, t).first == s || tap_of(axis, t).second == s) {
                    from = std::min(from, t);
                    to = std::max(to, t);
                }
            }
            EXPECT_EQ(axis.targets_of(s, s), std::pair(from, to)) << source << "->" << target << " source " << s;
        }
        // A range's targets are those of all its pixels.
        for (int s = 0; s + 2 < source; s += 7) {
            const auto [a_from, a_to] = axis.targets_of(s, s);
            const auto [b_from, b_to] = axis.targets_of(s + 1, s + 1);
            const auto [c_from, c_to] = axis.targets_of(s + 2, s + 2);
            EXPECT_EQ(
                axis.targets_of(s, s + 2), std::pair(std::min({a_from, b_from, c_from}), std::max({a_to, b_to, c_to})))
                << source << "->" << target << " from " << s;
        }
    }
}

TEST(sharp_scaling, a_rectangle_scaled_again_is_the_same_as_in_the_whole_picture)
{
    std::mt19937 random(12);
    constexpr int width = 320;
    constexpr int height = 200;
    std::vector<std::uint8_t> pixels(width * height);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(random());
    std::uint32_t colors[256];
    for (auto& c : colors)
        c = static_cast<std::uint32_t>(random());
    const indexed_source source{pixels.data(), width, colors};
    // 320 to 1000 is a factor of 3.125 and 200 to 750 one of 3.75, neither whole, so blended
    // columns and blended rows both occur.
    const scale_axis x_axis(scale_mode::sharp, width, 1000);
    const scale_axis y_axis(scale_mode::sharp, height, 750);
    std::vector<std::uint32_t> whole(1000 * 750);
    scale_rect(source, x_axis, y_axis, 0, 0, 1000, 750, whole.data(), 1000);

    // Pure pixels are the source's colours; blended ones lie between their two, channel by channel.
    for (int y = 0; y < 750; y += 7) {
        for (int x = 0; x < 1000; x += 3) {
            const scale_tap column = tap_of(x_axis, x);
            const scale_tap row = tap_of(y_axis, y);
            const std::uint32_t got = whole[y * 1000 + x];
            if (column.weight == 0 && row.weight == 0) {
                ASSERT_EQ(got, colors[pixels[row.first * width + column.first]]) << x << "," << y;
                continue;
            }
            for (int shift = 0; shift < 32; shift += 8) {
                // Up to four source pixels meet in a blended one; where one axis is pure, its two
                // entries are the same pixel and only two remain.
                int low = 255;
                int high = 0;
                for (const int sy : {row.first, row.second}) {
                    for (const int sx : {column.first, column.second}) {
                        const int channel = static_cast<int>(colors[pixels[sy * width + sx]] >> shift & 0xFF);
                        low = std::min(low, channel);
                        high = std::max(high, channel);
                    }
                }
                const int channel = static_cast<int>(got >> shift & 0xFF);
                ASSERT_TRUE(channel >= low && channel <= high) << x << "," << y;
            }
        }
    }

    std::vector<std::uint32_t> parts(whole.size(), 0);
    for (int i = 0; i < 40; ++i) {
        // Right and bottom are exclusive and cut to the target, so a rectangle is at least one
        // pixel and at most 300 x 300.
        const int left = static_cast<int>(random() % 1000);
        const int top = static_cast<int>(random() % 750);
        const int right = std::min(1000, left + 1 + static_cast<int>(random() % 300));
        const int bottom = std::min(750, top + 1 + static_cast<int>(random() % 300));
        scale_rect(source, x_axis, y_axis, left, top, right, bottom, parts.data(), 1000);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x)
                ASSERT_EQ(parts[y * 1000 + x], whole[y * 1000 + x]) << x << "," << y;
        }
        // Earlier rectangles may have filled the row above this one, so a pixel there may hold
        // either its colour from the whole picture or the 0 it started with.
        for (int x = std::max(0, left - 1); x <= std::min(999, right); ++x) {
            if (top > 0 && parts[(top - 1) * 1000 + x] != whole[(top - 1) * 1000 + x]) {
                ASSERT_EQ(parts[(top - 1) * 1000 + x], 0u) << "nothing outside the rectangle is written";
            }
        }
    }
}

} // namespace
} // namespace display
