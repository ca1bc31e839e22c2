#pragma once
// SDL's video drivers for the displays the environment names, for SDL_HINT_VIDEODRIVER; "" for none.
// Left to itself SDL falls back quietly to an offscreen driver nobody sees, also when the display named
// cannot be reached. SDL_VIDEODRIVER only orders them: a driver it names that shows nothing (dummy,
// offscreen, set for the emulator's sake or a test's) would leave the window invisible, and with it
// the keys and the close that end the program, so the hint is to be set with SDL_HINT_OVERRIDE.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace sdl_host {

inline std::string visible_drivers()
{
    std::array<std::string_view, 2> visible;
    std::size_t count = 0;
    for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            visible[count++] = driver;
    }
    std::string drivers;
    const auto add = [&](std::string_view driver) {
        if (!drivers.empty())
            drivers += ',';
        drivers += driver;
    };
    // SDL matches driver names regardless of case.
    const auto same = [](std::string_view a, std::string_view b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
    };
    std::array<bool, 2> taken{};
    std::string_view asked = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
    while (!asked.empty()) {
        const std::size_t comma = std::min(asked.find(','), asked.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (!taken[i] && same(asked.substr(0, comma), visible[i])) {
                taken[i] = true;
                add(visible[i]);
            }
        }
        asked.remove_prefix(std::min(comma + 1, asked.size()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!taken[i])
            add(visible[i]);
    }
    return drivers;
}

} // namespace sdl_host
