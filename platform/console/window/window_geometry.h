#pragma once
// Where a console window stands on the display, as handed to a program started from one:
// "x,y,width,height" in decimal.

#include <optional>
#include <string>
#include <string_view>

struct window_geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const window_geometry&, const window_geometry&) = default;
};

// Nothing for text of another form or a window smaller than 64 x 48.
std::optional<window_geometry> parse_window_geometry(std::string_view text);
std::string format_window_geometry(const window_geometry& geometry);
