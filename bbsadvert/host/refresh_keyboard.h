#pragma once
// The advert's key test, paced by the display: each test shows what was drawn since the last one
// and waits for the next refresh of the mode's 70 Hz, so one animation frame shows per refresh.

#include <chrono>

#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/host/sdl_window.h"
#include "bbsadvert/host/stdin_keyboard.h"
#include "bbsadvert/model/vga_adapter.h"

namespace bbs {

class refresh_keyboard final : public keyboard {
public:
    refresh_keyboard(const vga_adapter& vga, sdl_window& window, const stdin_keyboard& terminal);

    bool key_pressed() override;

private:
    const vga_adapter& vga_;
    sdl_window& window_;
    const stdin_keyboard& terminal_;
    std::chrono::steady_clock::time_point next_refresh_;
    bool window_key_ = false;
};

} // namespace bbs
