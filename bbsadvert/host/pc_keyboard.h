#pragma once
// The advert's key test on this machine: a key typed into the window, or one waiting on
// standard input. A break typed into the window is acted on here, as the system would.
// Closing the window is no key: it ends the program at once (window_closed).

#include "bbsadvert/host/advert_window.h"
#include "bbsadvert/host/advert_terminal.h"
#include "bbsadvert/model/keyboard.h"

namespace bbs {

class pc_keyboard final : public keyboard {
public:
    pc_keyboard(advert_window& window, const advert_terminal& terminal)
        : window_(window)
        , terminal_(terminal)
    {
    }

    bool key_pressed() override;

private:
    advert_window& window_;
    const advert_terminal& terminal_;
};

} // namespace bbs
