/*
 * Paints the menu's backdrop from strings built beforehand, going from back to front: the
 * patterned field, the title box with its shadow, then the large menu box with its shadow. Later
 * writes cover earlier ones, so the order of the blocks decides what stays visible. Coordinates
 * are absolute because the window is first set to the whole screen.
 */
#include "install/title_screen.h"

#include "platform/console/console.h"

#include <string>
#include <string_view>

namespace {

// first, then middle up to the given length, then last.
std::string framed(char first, char middle, char last, size_t length)
{
    // The length must be at least 1, since front() and back() need a character; at exactly 1 the
    // last character would win.
    std::string line(length, middle);
    line.front() = first;
    line.back() = last;
    return line;
}

std::string title_line()
{
    std::string line = framed('\xBA', ' ', '\xBA', 51);
    // The text is 29 characters and replaces 29 spaces, so the line stays 51 wide with 11 columns
    // on either side, frame included.
    line.replace(11, 29, "Q U O R V A N T I L E   # 0 8");
    return line;
}

void write_at(uint8_t x, uint8_t y, std::string_view text)
{
    crt::goto_xy(x, y);
    crt::write_text(text);
    crt::write_line();
}

void write_lines(std::string_view text)
{
    crt::write_text(text);
    crt::write_line();
}

} // namespace

void draw_title_screen()
{
    // CP437 box and shade characters.
    const std::string blank_line(79, ' ');
    const std::string field_line = framed(' ', '\xB1', '\xB1', 79);
    const std::string title_top = framed('\xD6', '\xC4', '\xB7', 51);
    const std::string title_middle = title_line();
    const std::string title_bottom = framed('\xD3', '\xC4', '\xBD', 51);
    const std::string short_light_shade(2, '\xB0');
    const std::string long_light_shade(51, '\xB0');
    const std::string box_top = framed('\xC9', '\xCD', '\xBB', 64);
    const std::string box_side = framed('\xBA', ' ', '\xBA', 64);
    const std::string box_bottom = framed('\xC8', '\xCD', '\xBC', 64);
    const std::string short_dark_shade(2, '\xB2');
    const std::string long_dark_shade(64, '\xB2');

    crt::clear_window();
    crt::set_window(1, 1, 80, 25);
    crt::set_text_background(12);
    crt::set_text_color(14);
    // Lines of 79 characters do not reach column 80, where the text would wrap before the line end
    // adds its own new row. With this line and rows 2 to 24, row 25 is never written and the
    // screen does not scroll.
    write_lines(blank_line);
    for (int row = 2; row <= 24; ++row)
        write_lines(field_line);

    crt::set_text_color(15);
    write_at(15, 3, title_top);
    write_at(15, 4, title_middle);
    write_at(15, 5, title_bottom);

    // The title box covers columns 15 to 65, so its shadow lies two columns right and one row
    // down: columns 66 and 67 beside it, 17 to 67 below.
    crt::set_text_color(0);
    write_at(66, 5, short_light_shade);
    write_at(66, 4, short_light_shade);
    write_at(17, 6, long_light_shade);

    crt::set_text_color(8);
    write_at(10, 10, box_top);
    for (uint8_t row = 11; row <= 19; ++row)
        write_at(10, row, box_side);
    write_at(10, 20, box_bottom);

    // The same offset for the menu box in columns 10 to 73: the shadow takes columns 74 and 75,
    // and 12 to 75 in row 21.
    crt::set_text_color(0);
    for (uint8_t row = 11; row <= 20; ++row)
        write_at(74, row, short_dark_shade);
    write_at(12, 21, long_dark_shade);
}
