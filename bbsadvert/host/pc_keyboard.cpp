#include "bbsadvert/host/pc_keyboard.h"

namespace bbs {

bool pc_keyboard::key_pressed()
{
    if (window_.is_open()) {
        window_.handle_pending_events();
        if (window_.break_seen())
            stdin_keyboard::act_on_break();
        if (window_.key_seen())
            return true;
    }
    return terminal_.key_waiting();
}

} // namespace bbs
