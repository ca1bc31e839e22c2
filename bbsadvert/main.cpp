// bbsadvert: the BBS advert screen, shown until a key is waiting.

#include "line_animation.h"
#include "paced_drawing.h"
#include "pc_video_host.h"
#include "picture.h"
#include "refresh_keyboard.h"
#include "sdl_window.h"
#include "stdin_keyboard.h"
#include "vga_adapter.h"

int main()
{
    bbs::stdin_keyboard terminal;
    bbs::sdl_window window;
    bbs::pc_video_host host(window);
    bbs::vga_adapter vga(host);
    bbs::refresh_keyboard keys(vga, window, terminal);
    bbs::paced_drawing watched(vga, keys);
    bbs::show_picture(watched);
    bbs::run_line_animation(vga, keys);
    vga.set_video_mode(bbs::text_mode);
    return 0;
}
