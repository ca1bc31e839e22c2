/*
 * Deadlines advance by whole periods, so small delays in calling add no drift.
 */
#include "bbsadvert/host/retrace_clock.h"

namespace bbs {

retrace_clock::clock::time_point retrace_clock::next_retrace(clock::time_point now)
{
    next_ += period;
    if (now - next_ > 2 * period)
        next_ = now;
    return next_;
}

} // namespace bbs
