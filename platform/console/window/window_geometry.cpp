/*
 * Converts a window's place to and from four comma-separated decimals, so that what is written can
 * be read back if the size is large enough.
 */
#include "platform/console/window/window_geometry.h"

#include <charconv>

std::optional<window_geometry> parse_window_geometry(std::string_view text)
{
    int values[4];
    for (int i = 0; i < 4; ++i) {
        // Accepts a minus sign, so positions may be negative, but no leading space or plus.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
        if (error != std::errc())
            return std::nullopt;
        text.remove_prefix(static_cast<size_t>(end - text.data()));
        if (i < 3) {
            if (text.empty() || text.front() != ',')
                return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // Text left after the fourth number rejects the whole.
    if (!text.empty() || values[2] < 64 || values[3] < 48)
        return std::nullopt;
    return window_geometry{values[0], values[1], values[2], values[3]};
}

std::string format_window_geometry(const window_geometry& g)
{
    return std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) + ","
        + std::to_string(g.height);
}
