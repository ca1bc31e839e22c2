#include "bbsadvert/host/graphics_stream.h"

#include <string_view>

namespace bbs {
namespace {

constexpr std::string_view string_terminator = "\x1b\\";
constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view clear_screen = "\x1b[H\x1b[2J";

// What one more image or command costs against what an unchanged tile costs in it, as measured
// by bench/bbsadvert_terminal_bench and bench/bbsadvert_terminal_share.sh: a sixel image defines
// each of its colours again and the terminal takes each image on its own, so fewer and larger.
constexpr int sixel_merged_tiles = 32;
constexpr int kitty_merged_tiles = 16;

picture_layout with_merging(picture_layout layout, pixel_protocol protocol)
{
    layout.merged_tiles = protocol == pixel_protocol::sixel ? sixel_merged_tiles : kitty_merged_tiles;
    return layout;
}

} // namespace

std::string cursor_to(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

graphics_stream::graphics_stream(const graphics_choice& choice)
    : choice_(choice)
    , picture_(std::make_unique<terminal_picture>(with_merging(choice.layout, choice.protocol)))
    , sixels_(choice.color_registers)
{
}

void graphics_stream::set_scale(int scale)
{
    if (scale == choice_.layout.scale)
        return;
    choice_.layout.scale = scale;
    picture_ = std::make_unique<terminal_picture>(with_merging(choice_.layout, choice_.protocol));
}

void graphics_stream::begin(std::string& out)
{
    // The terminator first: a string cut short before (by a stop) must not swallow what follows.
    out += string_terminator;
    out += clear_screen;
    out += hide_cursor;
    picture_->forget();
    whole_next_ = true;
}

void graphics_stream::present(const vga_frame& frame, const palette_colors& palette, std::string& out)
{
    const std::size_t before = out.size();
    for (const screen_patch& patch : picture_->changes(frame, palette)) {
        if (choice_.protocol == pixel_protocol::sixel) {
            const pixel_size cell = choice_.layout.cell;
            const std::string place
                = cell.width > 0 ? cursor_to(patch.y / cell.height + 1, patch.x / cell.width + 1) : cursor_to(1, 1);
            sixels_.encode(patch, place, out);
        } else {
            if (whole_next_)
                out += cursor_to(1, 1);
            kitty_.encode(patch, whole_next_, out);
            whole_next_ = false;
        }
    }
    if (park_row() > 0 && out.size() != before)
        out += cursor_to(park_row(), 1);
}

void graphics_stream::end(std::string& out) const
{
    out += string_terminator;
    if (choice_.protocol == pixel_protocol::kitty)
        kitty_encoder::remove(out);
    out += show_cursor;
}

std::string graphics_stream::leave() const
{
    std::string leave(string_terminator);
    if (park_row() > 0)
        leave += cursor_to(park_row(), 1);
    leave += show_cursor;
    return leave;
}

// The text row below the picture.
int graphics_stream::park_row() const
{
    const int cell_height = choice_.cell.height;
    if (cell_height <= 0)
        return 0;
    return (choice_.layout.height() + cell_height - 1) / cell_height + 1;
}

} // namespace bbs
