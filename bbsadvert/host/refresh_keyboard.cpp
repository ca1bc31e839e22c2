/*
 * Each key test moves a deadline on, shows the frame, waits the deadline out and only then asks
 * for keys. The deadline carries over between calls, so time spent drawing comes out of the wait.
 */
#include "bbsadvert/host/refresh_keyboard.h"

#include <thread>

namespace bbs {
namespace {

constexpr auto refresh_period
    = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 70.0));

} // namespace

refresh_keyboard::refresh_keyboard(const vga_adapter& vga, sdl_window& window, const stdin_keyboard& terminal)
    : vga_(vga)
    , window_(window)
    , terminal_(terminal)
    , next_refresh_(std::chrono::steady_clock::now())
{
}

bool refresh_keyboard::key_pressed()
{
    // At about 14.3 ms a refresh, a test 5 ms after the last deadline has some 9.3 ms left; one 20
    // ms after it has none.
    const auto now = std::chrono::steady_clock::now();
    // After a stall, pace on from now rather than catching up with a burst of frames.
    next_refresh_ = std::max(next_refresh_ + refresh_period, now);
    if (window_.is_open()) {
        window_.show(vga_.frame(), vga_.palette());
        switch (window_.wait_until(next_refresh_)) {
        case window_input::break_key:
            stdin_keyboard::act_on_break();
        case window_input::key:
        case window_input::closed:
            // Never cleared, so every later test reports a key as well.
            window_key_ = true;
            break;
        case window_input::none:
            break;
        }
    } else {
        std::this_thread::sleep_until(next_refresh_);
    }
    return window_key_ || terminal_.key_waiting();
}

} // namespace bbs
