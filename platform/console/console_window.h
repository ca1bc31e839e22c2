#pragma once
// The console's window as the program sees it: a host it reaches through the display module.

#include "platform/console/console_host.h"

#include <cstdint>
#include <functional>
#include <string>

class console_window : public console_host {
public:
    // A child program has the screen: the window steps aside, telling the child where it was.
    virtual void give_back() = 0;
    // The child has ended: the window comes back in front, all of it drawn again.
    virtual void take_back() = 0;
    virtual void close() = 0;
};

// The module's entry point: a window opened on the display the environment names, or nullptr.
inline constexpr const char* open_console_window_entry = "qv_open_console_window";
using open_console_window_fn = console_window* (*)(const std::string& title, std::function<void(uint8_t)> end);
