#pragma once
// Whether the user's own terminal shows the 256-colour mode in pixels, sixel images or the kitty
// graphics protocol, and how: decided from what the terminal answers, never from TERM.

#include <chrono>
#include <optional>

#include "bbsadvert/host/picture_stream.h"
#include "bbsadvert/host/terminal_answers.h"

namespace bbs {

// QV_TERMINAL_GRAPHICS: "off" for the text path, "sixel" or "kitty" to use that one unasked.
inline constexpr const char* graphics_variable = "QV_TERMINAL_GRAPHICS";

// How long the terminal may take to answer a round of questions before it counts as silent.
inline constexpr std::chrono::milliseconds answer_timeout{300};

// Each side the smaller of the two.
pixel_size smaller(pixel_size a, pixel_size b);

// The decision from the answers, the forced choice and the terminal's size in cells and pixels
// (TIOCGWINSZ); nullopt for the text path.
std::optional<graphics_choice> choose_graphics(const terminal_answers& answers, std::optional<pixel_protocol> forced,
    int rows, int columns, pixel_size window_pixels);

} // namespace bbs
