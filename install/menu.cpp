/*
 * Draws the menu inside the painted title screen and acts on function keys until one of them ends
 * the program. F1 to F3 pass an adapter and a list of reader programs to launch_reader and then go
 * to the exit screen, while F6 goes there directly. F4 and F5 show advice in the same small window
 * and come back to the menu. The texts are CP437 bytes written to the console unchanged.
 */
#include "install/menu.h"

#include "install/exit_screen.h"
#include "install/launch_reader.h"
#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/pc/keyboard.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

// CP437: é 0x82, ô 0x93, á 0xA0, ó 0xA2, ú 0xA3, ü 0x81, ö 0x94, û 0x96.
// A hex escape followed by a hex digit is split into two literals.
constexpr std::string_view header_line = "Quorvantile #08  Install Version 8.01";
static_assert(header_line.size() == 37);

constexpr std::array<std::string_view, 6> menu_lines = {
    "                       F1. Hercules ",
    "                       F2. CGA",
    "                       F3. EGA",
    "                       F4. VGA",
    "                       F5. Super-VGA",
    "                       F6. Kil\x82p\x82s",
};
// Lengths count CP437 bytes, one for each hex escape: the F6 line is 23 spaces, 4 for "F6. " and 7
// letters, 34 in all. An escape that swallowed a following letter would fail the build here.
static_assert(menu_lines[0].size() == 36 && menu_lines[1].size() == 30 && menu_lines[4].size() == 36
    && menu_lines[5].size() == 34);

constexpr std::array<std::string_view, 5> vga_advice = {
    "  A VGA r\x82szeket a ZELMORA.BAT file-al \x82rheted el.",
    "  El\x93tte azonban nem \xA0rt 600 kil\xA2"
    "byte tiszta mem\xA2ri\xA0t",
    "  csin\xA0lnod. P\x82ld\xA0ul az NC al\xA2l sem \xA0rt kil\x82pni, k\x81-",
    "  l\x94nben a nagyfelbont\xA0s\xA3 k\x82pek nem igaz\xA0n fognak ",
    "  m\x96k\x94"
    "dni! Ez nem vicc!! ",
};
static_assert(vga_advice[0].size() == 50 && vga_advice[1].size() == 53 && vga_advice[2].size() == 52
    && vga_advice[3].size() == 50 && vga_advice[4].size() == 25);

constexpr std::array<std::string_view, 2> super_vga_advice = {
    "  A programnak ez a r\x82sze m\x82g nincs k\x82szen, maradj",
    "  egyenl\x93re a VGA verzi\xA2 mellett!",
};
static_assert(super_vga_advice[0].size() == 50 && super_vga_advice[1].size() == 33);

// The order counts, as launch_reader runs the list from left to right and emu.com has to be
// resident before c.exe starts.
constexpr std::array<std::string_view, 2> hercules_readers = {"emu.com", "c.exe"};
constexpr std::array<std::string_view, 1> cga_readers = {"c.exe"};
constexpr std::array<std::string_view, 1> ega_readers = {"e.exe"};

void write_lines(std::span<const std::string_view> lines)
{
    for (std::string_view line : lines) {
        crt::write_text(line);
        crt::write_line();
    }
}

// The window is not cleared afterwards: the menu is written below the advice and scrolls it out.
void show_advice(std::span<const std::string_view> advice)
{
    crt::clear_window();
    write_lines(advice);
    // No key is read here; the one that ends the wait is left for run_menu's read_key.
    while (!crt::key_pressed()) {
    }
}

[[noreturn]] void launch_and_exit(dos::display_adapter adapter, std::span<const std::string_view> reader_programs)
{
    launch_reader(adapter, reader_programs);
    show_exit_screen();
}

} // namespace

void run_menu()
{
    crt::set_text_mode(3);
    draw_title_screen();
    // These are screen coordinates, because draw_title_screen leaves the window at the whole
    // screen; it also has to come first, since it paints over this row.
    crt::goto_xy(22, 11);
    crt::set_text_color(7);
    crt::write_text(header_line);
    crt::write_line();
    crt::set_text_color(10);
    // The window has seven rows, so six menu lines leave the cursor on the last one without
    // scrolling. After the five lines of VGA advice the same six lines scroll by five, which is
    // exactly the advice.
    crt::set_window(11, 13, 72, 19);

    for (;;) {
        write_lines(menu_lines);
        crt::goto_xy(11, 15);
        bool back_to_menu = false;
        while (!back_to_menu) {
            uint8_t menu_key = crt::read_key();
            if (menu_key == 0)
                menu_key = crt::read_key();
            // The scan codes of F1-F6 are also the characters ';' to '@', which so act the same.
            using enum pc::extended_key;
            using pc::scan_code;
            // The cases for F1, F2, F3 and F6 need no break, because the functions they call are
            // declared noreturn. Other keys reach default and wait for the next key without
            // drawing the menu again.
            switch (menu_key) {
            case scan_code(f1):
                launch_and_exit(dos::display_adapter::hercules, hercules_readers);
            case scan_code(f2):
                launch_and_exit(dos::display_adapter::cga, cga_readers);
            case scan_code(f3):
                launch_and_exit(dos::display_adapter::ega, ega_readers);
            case scan_code(f4):
                show_advice(vga_advice);
                // The break below leaves only the switch; this flag is what ends the key loop and
                // has the menu written again.
                back_to_menu = true;
                break;
            case scan_code(f5):
                show_advice(super_vga_advice);
                back_to_menu = true;
                break;
            case scan_code(f6):
                show_exit_screen();
            default:
                break;
            }
        }
    }
}
