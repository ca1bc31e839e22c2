#include "menu.h"

#include "platform/console/console.h"
#include "platform/dos/dos.h"

#include <string_view>

namespace {

constexpr std::string_view credits_line = "     Install program by the Quorvantile crew, 1992.";
constexpr std::string_view slogan_line = "     Spread like aids or colera!";
static_assert(credits_line.size() == 51 && slogan_line.size() == 32);

} // namespace

void show_exit_screen()
{
    set_text_mode(3);
    set_text_background(0);
    set_text_color(14);
    clear_window();
    write_text(credits_line);
    write_line();
    write_text(slogan_line);
    write_line();
    delay_ms(1500);
    change_dir(saved_dir);
    terminate_program(0);
}
