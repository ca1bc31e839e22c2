#pragma once
// The 256-colour mode's vertical retrace, kept as a schedule on the steady clock.

#include <chrono>

#include "platform/pc/vga_timing.h"

namespace bbs {

class retrace_clock {
public:
    using clock = std::chrono::steady_clock;
    static constexpr clock::duration period
        = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / pc::vga_refresh_hz));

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
