#include "bbsadvert/host/terminal_graphics.h"

#include <algorithm>

namespace bbs {
namespace {

// Past 640 x 480 what changes in each animation frame costs more output and CPU than a terminal over
// a normal connection should take (see bench/bbsadvert_terminal_bench).
constexpr int largest_scale = 2;

bool valid(const std::optional<pixel_size>& size)
{
    return size && size->width > 0 && size->height > 0;
}

} // namespace

pixel_size smaller(pixel_size a, pixel_size b)
{
    return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

std::optional<graphics_choice> choose_graphics(const terminal_answers& answers, std::optional<pixel_protocol> forced,
    int rows, int columns, pixel_size window_pixels)
{
    std::optional<pixel_protocol> protocol = forced;
    if (!protocol && answers.shows_sixel())
        protocol = pixel_protocol::sixel;
    if (!protocol && answers.kitty_graphics.value_or(false))
        protocol = pixel_protocol::kitty;
    if (!protocol)
        return std::nullopt;

    graphics_choice choice;
    choice.protocol = *protocol;
    const bool grid = rows > 0 && columns > 0;
    // A cell from the window's pixels is rounded down: some terminals count their border in.
    if (valid(answers.cell)) {
        choice.cell = *answers.cell;
    } else if (grid && window_pixels.width >= columns && window_pixels.height >= rows) {
        choice.cell = {window_pixels.width / columns, window_pixels.height / rows};
    } else if (grid && valid(answers.text_area)) {
        choice.cell = {answers.text_area->width / columns, answers.text_area->height / rows};
    }
    if (choice.cell.width <= 0 || choice.cell.height <= 0)
        choice.cell = {};

    // Every size the terminal gave bounds the picture; none is guessed.
    std::optional<pixel_size> available;
    const auto bound = [&](pixel_size size) { available = available ? smaller(*available, size) : size; };
    if (valid(answers.text_area))
        bound(*answers.text_area);
    if (grid && choice.cell.width > 0)
        bound({choice.cell.width * columns, choice.cell.height * rows});
    if (choice.protocol == pixel_protocol::sixel && valid(answers.sixel_geometry))
        bound(*answers.sixel_geometry);
    // The bottom row stays free: an image reaching it would scroll the screen.
    if (available && grid)
        available->height -= choice.cell.height > 0 ? choice.cell.height : available->height / rows;

    int scale = available ? std::min(fitting_scale(*available), largest_scale) : 0;
    if (scale == 0 && !forced)
        return std::nullopt;
    choice.layout.scale = std::max(scale, 1);
    choice.available = available.value_or(pixel_size{});
    choice.layout.cell = choice.protocol == pixel_protocol::kitty ? pixel_size{1, 1} : choice.cell;
    if (answers.color_registers && *answers.color_registers > 0)
        choice.color_registers = *answers.color_registers;
    return choice;
}

} // namespace bbs
