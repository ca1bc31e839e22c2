// The least a window showing the advert can cost: the advert's own model draws its frames at the
// retrace rate, and each frame the window is told which of its areas changed, as the advert's
// window tells it, but no pixel of the window is ever written. What is left is the wake-up, the
// model, the event handling and the X server's copy of the same areas: what bench/ compares
// bbsadvert's window against. With QV_FLOOR_WRITE_ROWS=N it also writes every Nth row of each area
// it sends: what writing that many window rows costs, whatever draws them.
//
// Usage: bbsadvert_window_floor [WIDTHxHEIGHT]   (ended by SIGTERM or by closing its window)

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bbsadvert/host/retrace_clock.h"
#include "bench/window_floor_areas.h"
#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/paced_drawing.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"
#include "platform/display/visible_drivers.h"

namespace {

class floor_window final : public bbs::video_host, public bbs::keyboard {
public:
    floor_window(int width, int height)
    {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, sdl_host::visible_drivers().c_str(), SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            fail("SDL");
        window_ = SDL_CreateWindow("bbsadvert_window_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
            height, SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr)
            fail("the window");
        SDL_SysWMinfo system;
        SDL_VERSION(&system.version);
        if (SDL_GetWindowWMInfo(window_, &system) != SDL_TRUE || system.subsystem != SDL_SYSWM_X11)
            fail("an X window");
        display_ = system.info.x11.display;
        connection_ = ConnectionNumber(display_);
    }

    bool start_graphics() override { return true; }
    void start_text() override { }
    void text_goto(int, int) override { }
    void text_write(std::uint8_t, std::string_view) override { }
    void present(const bbs::vga_frame& frame, const bbs::palette_colors& palette) override
    {
        frame_ = &frame;
        palette_ = &palette;
    }
    void wait_for_retrace() override
    {
        send_changes();
        const auto retrace = retrace_.next_retrace();
        for (;;) {
            const auto left = retrace - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                break;
            pollfd connection{connection_, POLLIN, 0};
            if (poll(&connection, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())) == 1)
                handle_events();
        }
        if (XEventsQueued(display_, QueuedAlready) > 0)
            handle_events();
    }
    bool key_pressed() override { return false; }

private:
    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "bbsadvert_window_floor: no %s: %s\n", what, SDL_GetError());
        std::exit(1);
    }

    void handle_events()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT
                || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
                std::exit(0);
            if (event.type == SDL_WINDOWEVENT
                && (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED
                    || event.window.event == SDL_WINDOWEVENT_SHOWN))
                areas_.forget();
        }
    }

    void send_changes()
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (frame_ == nullptr || surface == nullptr
            || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0)
            return;
        if (surface->w != width_ || surface->h != height_) {
            width_ = surface->w;
            height_ = surface->h;
            areas_.lay_out(width_, height_);
        }
        sent_.clear();
        for (const floor_bench::area& a : areas_.update(*frame_, *palette_))
            sent_.push_back({a.x, a.y, a.width, a.height});
        if (write_rows_ > 0)
            write_rows();
        if (!sent_.empty())
            SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
    }

    // What writing alone costs: every write_rows_-th row of each area sent, in a new colour each
    // frame so that every line is written.
    void write_rows()
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        const std::uint32_t color = 0xFF000000u | (++frames_ * 0x010203u & 0xFFFFFFu);
        for (const SDL_Rect& r : sent_) {
            auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(r.y) * surface->pitch;
            for (int y = 0; y < r.h; y += write_rows_, row += static_cast<std::ptrdiff_t>(write_rows_) * surface->pitch)
                std::fill_n(reinterpret_cast<std::uint32_t*>(row) + r.x, r.w, color);
        }
    }

    SDL_Window* window_ = nullptr;
    Display* display_ = nullptr;
    int connection_ = -1;
    bbs::retrace_clock retrace_;
    const bbs::vga_frame* frame_ = nullptr;
    const bbs::palette_colors* palette_ = nullptr;
    floor_bench::window_floor_areas areas_;
    int width_ = 0;
    int height_ = 0;
    std::vector<SDL_Rect> sent_;
    const int write_rows_ = std::getenv("QV_FLOOR_WRITE_ROWS") != nullptr ? std::atoi(std::getenv("QV_FLOOR_WRITE_ROWS")) : 0;
    std::uint32_t frames_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int width = 960;
    int height = 720;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    floor_window window(width, height);
    bbs::vga_adapter vga(window);
    bbs::paced_drawing watched(vga);
    bbs::show_picture(watched);
    bbs::run_line_animation(vga, window);
}
