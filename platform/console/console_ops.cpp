/*
 * Passes the operations here straight to the one console that use_console last named, held in a
 * file-local pointer.
 */
#include "platform/console/console.h"

#include "platform/console/text_console.h"

namespace crt {

namespace {

text_console* active = nullptr;

text_console& console()
{
    // A precondition of the operations below: use_console has run, as the pointer starts out null.
    return *active;
}

} // namespace

void use_console(text_console& c)
{
    // Only the address is kept, so the caller's console must outlive its use here.
    active = &c;
}

void set_text_mode(uint16_t mode)
{
    console().set_text_mode(mode);
}
void set_window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2)
{
    console().set_window(x1, y1, x2, y2);
}
void clear_window()
{
    console().clear_window();
}
void goto_xy(uint8_t x, uint8_t y)
{
    console().goto_xy(x, y);
}
void set_text_color(uint8_t c)
{
    console().set_text_color(c);
}
void set_text_background(uint8_t c)
{
    console().set_text_background(c);
}
void write_text(std::string_view cp437)
{
    console().write_text(cp437);
}
void write_line()
{
    console().write_line();
}
uint8_t read_key()
{
    return console().read_key();
}
bool key_pressed()
{
    return console().key_pressed();
}
void delay_ms(uint16_t n)
{
    console().delay_ms(n);
}

} // namespace crt
