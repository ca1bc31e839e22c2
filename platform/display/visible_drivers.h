#pragma once
// SDL's video drivers for the displays the environment names, for SDL_HINT_VIDEODRIVER; "" for none.
// Left to itself SDL falls back quietly to an offscreen driver nobody sees, also when the display named
// cannot be reached.

#include <cstdlib>
#include <string>
#include <utility>

namespace sdl_host {

inline std::string visible_drivers()
{
    std::string drivers;
    for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += driver;
    }
    return drivers;
}

} // namespace sdl_host
