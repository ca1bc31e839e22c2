#include "bbsadvert/host/pc_keyboard.h"

namespace bbs {

bool pc_keyboard::key_pressed()
{
    // The window's events were handled up to the end of the last retrace wait.
    if (window_.is_open()) {
        if (window_.break_seen())
            advert_terminal::act_on_break();
        if (window_.key_seen())
            return true;
    }
    return terminal_.key_waiting();
}

} // namespace bbs
