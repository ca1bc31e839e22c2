// bbsadvert: the BBS advert screen, shown until a key is waiting.

#include "bbsadvert/host/advert_terminal.h"
#include "bbsadvert/host/advert_window.h"
#include "bbsadvert/host/pc_keyboard.h"
#include "bbsadvert/host/pc_video_host.h"
#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/paced_drawing.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"
#include "platform/runtime/runtime.h"

int main()
{
    runtime::start(runtime::signal_policy::break_ends);
    bbs::advert_terminal terminal;
    bbs::window_on_demand window;
    bbs::pc_video_host host(window, terminal);
    bbs::vga_adapter vga(host);
    bbs::pc_keyboard keys(window, terminal);
    bbs::paced_drawing watched(vga);
    try {
        bbs::show_picture(watched);
        bbs::run_line_animation(vga, keys);
    } catch (const bbs::window_closed&) {
        return 0; // the window is gone: there is no text mode to go back to
    }
    vga.set_video_mode(bbs::text_mode);
    // Through the runtime's end, so the text screen's colours are reset after its last output.
    runtime::end_program(0);
}
