#pragma once
// The 70 Hz of the 256-colour mode's vertical retrace, kept as a schedule on the steady clock.

#include <chrono>

namespace bbs {

class retrace_clock {
public:
    using clock = std::chrono::steady_clock;
    static constexpr clock::duration period
        = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / 70.0));

    explicit retrace_clock(clock::time_point start = clock::now())
        : next_(start)
    {
    }

    // The time of the retrace after the one last asked for. A short delay is made up on the
    // schedule; after a longer stall it restarts from `now` instead of catching up in a burst.
    clock::time_point next_retrace(clock::time_point now = clock::now());

private:
    clock::time_point next_;
};

} // namespace bbs
