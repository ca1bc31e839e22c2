/*
 * Closes the installer with a short farewell on a cleared text screen, and is reached both after
 * the readers have run and straight from the menu.
 */
#include "install/exit_screen.h"

#include "install/launch_reader.h"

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
    crt::set_text_mode(3);
    crt::set_text_background(0);
    crt::set_text_color(14);
    crt::clear_window();
    crt::write_text(credits_line);
    crt::write_line();
    crt::write_text(slogan_line);
    crt::write_line();
    crt::delay_ms(1500);
    // Undoes launch_reader's change into qv_data; after F6 with no launch the string is still
    // empty.
    dos::change_dir(saved_dir);
    dos::terminate_program(0);
}
