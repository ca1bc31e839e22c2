#include "bbsadvert/host/retrace_clock.h"

#include <gtest/gtest.h>

namespace bbs {
namespace {

using namespace std::chrono_literals;
using clock = retrace_clock::clock;

TEST(retrace_clock, keeps_the_vgas_70_086_hz_and_makes_up_a_short_delay_on_the_schedule)
{
    const clock::time_point start{};
    retrace_clock retraces(start);
    clock::time_point last = start;
    for (int i = 0; i < 70086; ++i)
        last = retraces.next_retrace(start);
    // 70086 periods of a 70.0863 Hz refresh: 999.996 s.
    EXPECT_LE(std::chrono::abs(last - (start + 1000s)), 10ms) << "70086 periods make 1000 seconds";

    // Asked 20 ms late, the next retrace is still one period after the last one.
    EXPECT_EQ(retraces.next_retrace(last + 20ms), last + retrace_clock::period);
}

TEST(retrace_clock, after_a_stall_restarts_from_now_without_a_burst)
{
    const clock::time_point start{};
    retrace_clock retraces(start);
    const clock::time_point now = start + 1s;
    EXPECT_EQ(retraces.next_retrace(now), now);
    EXPECT_EQ(retraces.next_retrace(now), now + retrace_clock::period);
}

} // namespace
} // namespace bbs
