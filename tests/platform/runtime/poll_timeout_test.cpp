// A wait's timeout for poll: rounded up, so a wait ending before its deadline cannot spin on zero.

#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using std::chrono::steady_clock;

TEST(poll_timeout, rounds_up_is_zero_once_past_and_fits_an_int)
{
    const auto now = steady_clock::now();
    EXPECT_EQ(runtime::poll_timeout(now - std::chrono::seconds(1)), 0);
    // However late it is asked, the wait it gives does not end before the deadline.
    for (const auto ahead : {std::chrono::microseconds(300), std::chrono::microseconds(10'300)}) {
        const auto deadline = steady_clock::now() + ahead;
        const int timeout = runtime::poll_timeout(deadline);
        EXPECT_GE(steady_clock::now() + std::chrono::milliseconds(timeout), deadline);
    }
    const int minute = runtime::poll_timeout(steady_clock::now() + std::chrono::minutes(1));
    EXPECT_GE(minute, 59'990);
    EXPECT_LE(minute, 60'000);
    EXPECT_EQ(runtime::poll_timeout(steady_clock::time_point::max()), INT_MAX);
}

} // namespace
