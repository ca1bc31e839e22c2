/*
 * Runs the line animation against a recording device and a keyboard that reports a key after a set
 * number of frames, so the endless loop stops at a known place. The recorded calls are then cut
 * into frames of ten and compared with coordinates worked out by hand. A last test steps the line
 * state alone, without drawing, to check its limits and periods over far more frames.
 */
#include "bbsadvert/model/line_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/bbsadvert/recording_device.h"

namespace bbs {
namespace {

using testing::recording_device;

// Answers "no key" a given number of times, then "key".
class counted_keyboard final : public keyboard {
public:
    explicit counted_keyboard(int frames_before_key)
        : left_(frames_before_key)
    {
    }
    bool key_pressed() override
    {
        ++tests;
        // The count drops on each test. With 5 the answers are five times false, while left_ goes
        // from 5 to 1, and true on the sixth call, so n frames take n + 1 tests.
        return left_-- <= 0;
    }
    int tests = 0;

private:
    int left_;
};

// set_color, move_to and line_to for four lines, then the wait that shows the frame.
constexpr int calls_per_frame = 10;

// Frames count from 1: frame 2 is calls 10 to 19. The range is not checked, so the device must
// already hold that many calls.
std::vector<std::string> frame_calls(const recording_device& device, int frame)
{
    const auto begin = device.calls.begin() + (frame - 1) * calls_per_frame;
    return {begin, begin + calls_per_frame};
}

TEST(run_line_animation, a_key_waiting_before_the_first_frame_draws_nothing)
{
    recording_device device;
    counted_keyboard keys(0);
    run_line_animation(device, keys);
    // Not even a colour is set: the key test comes before any device call.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(keys.tests, 1);
}

TEST(run_line_animation, tests_for_a_key_before_every_frame)
{
    recording_device device;
    counted_keyboard keys(5);
    run_line_animation(device, keys);
    EXPECT_EQ(device.calls.size(), 5u * calls_per_frame);
    EXPECT_EQ(keys.tests, 6);
}

TEST(run_line_animation, draws_four_mirrored_lines_per_frame_in_the_next_colour_and_shows_each_frame)
{
    recording_device device;
    // 254 frames are just enough to see the colour wrap, since the first frame already uses 2.
    counted_keyboard keys(254);
    run_line_animation(device, keys);
    // Stops here on a short recording, as frame_calls would read past its end.
    ASSERT_EQ(device.calls.size(), 254u * calls_per_frame);

    struct frame_case {
        int frame;
        std::vector<std::string> calls;
    };
    // The lines mirror around (159, 92). In frame 1 both a_y and b_x have moved from 1 to 2, so
    // the upper left line runs from 159 - 159, 92 - 2 = 0,90 to 159 - 2, 92 - 93 = 157,-1. The
    // other three swap the signs: 318 is 159 + 159 and 185 is 92 + 93.
    const frame_case cases[] = {
        {1,
            {"set_color 2", "move_to 0,90", "line_to 157,-1", "move_to 318,90", "line_to 161,-1", "move_to 0,94",
                "line_to 157,185", "move_to 318,94", "line_to 161,185", "wait_for_retrace"}},
        {2,
            {"set_color 3", "move_to 0,89", "line_to 156,-1", "move_to 318,89", "line_to 162,-1", "move_to 0,95",
                "line_to 156,185", "move_to 318,95", "line_to 162,185", "wait_for_retrace"}},
        // a_y reaches 92 and turns; b_x = 92.
        {91,
            {"set_color 92", "move_to 0,0", "line_to 67,-1", "move_to 318,0", "line_to 251,-1", "move_to 0,184",
                "line_to 67,185", "move_to 318,184", "line_to 251,185", "wait_for_retrace"}},
        {92,
            {"set_color 93", "move_to 0,1", "line_to 66,-1", "move_to 318,1", "line_to 252,-1", "move_to 0,183",
                "line_to 66,185", "move_to 318,183", "line_to 252,185", "wait_for_retrace"}},
        // b_x reaches 157 and turns; a_y has come back down to 92 - 65 = 27.
        {156,
            {"set_color 157", "move_to 0,65", "line_to 2,-1", "move_to 318,65", "line_to 316,-1", "move_to 0,119",
                "line_to 2,185", "move_to 318,119", "line_to 316,185", "wait_for_retrace"}},
        {157,
            {"set_color 158", "move_to 0,66", "line_to 3,-1", "move_to 318,66", "line_to 315,-1", "move_to 0,118",
                "line_to 3,185", "move_to 318,118", "line_to 315,185", "wait_for_retrace"}},
        // a_y = -70, b_x = 60; the colour wraps from 254 to 1.
        {253,
            {"set_color 254", "move_to 0,162", "line_to 99,-1", "move_to 318,162", "line_to 219,-1", "move_to 0,22",
                "line_to 99,185", "move_to 318,22", "line_to 219,185", "wait_for_retrace"}},
        {254,
            {"set_color 1", "move_to 0,163", "line_to 100,-1", "move_to 318,163", "line_to 218,-1", "move_to 0,21",
                "line_to 100,185", "move_to 318,21", "line_to 218,185", "wait_for_retrace"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_calls(device, c.frame), c.calls) << "frame " << c.frame;
}

TEST(advance_line_state, offsets_turn_at_92_and_157_and_repeat_after_368_and_628_frames)
{
    line_state state;
    int a_y_min = 0, a_y_max = 0, b_x_min = 0, b_x_max = 0;
    line_state after_368, after_628;
    // An offset that swings between -92 and 92 in steps of 1 needs 4 * 92 = 368 frames to return,
    // and one between -157 and 157 needs 4 * 157 = 628. Their product is a multiple of both, so
    // the run ends on a whole number of swings of each.
    for (int frame = 1; frame <= 368 * 628; ++frame) {
        advance_line_state(state);
        a_y_min = std::min<int>(a_y_min, state.a_y);
        a_y_max = std::max<int>(a_y_max, state.a_y);
        b_x_min = std::min<int>(b_x_min, state.b_x);
        b_x_max = std::max<int>(b_x_max, state.b_x);
        ASSERT_EQ(state.a_x, 159);
        ASSERT_EQ(state.b_y, 93);
        ASSERT_TRUE(state.frame_color >= 1 && state.frame_color <= 254) << frame;
        if (frame == 368)
            after_368 = state;
        if (frame == 628)
            after_628 = state;
    }
    EXPECT_EQ(a_y_min, -92);
    EXPECT_EQ(a_y_max, 92);
    EXPECT_EQ(b_x_min, -157);
    EXPECT_EQ(b_x_max, 157);
    EXPECT_EQ(after_368.a_y, 1) << "a_y is back at its start after 368 frames";
    // The offset passes 1 twice in a swing, once rising and once falling. Only with the speed also
    // back at 1 has the motion really started over.
    EXPECT_EQ(after_368.a_vy, 1);
    EXPECT_EQ(after_628.b_x, 1);
    EXPECT_EQ(after_628.b_vx, 1);
}

} // namespace
} // namespace bbs
