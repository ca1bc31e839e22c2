#pragma once
// Whether a terminal's input holds a sixel image: DCS, its numeric parameters and q.

#include <string_view>

inline bool holds_sixel_image(std::string_view output)
{
    for (size_t at = output.find("\x1bP"); at != std::string_view::npos; at = output.find("\x1bP", at + 1)) {
        const size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end != std::string_view::npos && output[end] == 'q')
            return true;
    }
    return false;
}
