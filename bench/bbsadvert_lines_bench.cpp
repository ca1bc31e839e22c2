// Frames per second of the advert's four-line frame, unpaced: our line_to on the VGA model
// against SDL2's software renderer drawing the same clipped lines into a 320 x 200 surface.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/headless_video_host.h"

#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"

namespace {

// The picture is drawn once, before timing starts, so only advancing the line state and drawing
// the lines over it are timed.
void four_line_frame_vga_model(benchmark::State& state)
{
    headless_video_host host;
    bbs::vga_adapter vga(host);
    bbs::show_picture(vga);
    bbs::line_state lines;
    for (auto _ : state) {
        bbs::advance_line_state(lines);
        bbs::draw_line_frame(vga, lines);
        benchmark::DoNotOptimize(vga.frame().data());
    }
    // kIsRate divides the count by the measured time: 1000 iterations in half a second show as
    // 2000 frames/s.
    state.counters["frames/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(four_line_frame_vga_model);

// The same lines through SDL_RenderDrawLine, clipped to the 319 x 186 region.
class sdl_lines final : public bbs::graphics_device {
public:
    // The renderer is borrowed: whoever created it keeps it alive while this device draws and
    // destroys it afterwards.
    explicit sdl_lines(SDL_Renderer* renderer)
        : renderer_(renderer)
    {
    }
    std::int16_t set_video_mode(std::int16_t) override { return 0; }
    // Left empty because the benchmark sets the clip once on the renderer; a region asked for here
    // is ignored.
    void set_clip_region(std::int16_t, std::int16_t, std::int16_t, std::int16_t) override { }
    std::int16_t set_color(std::uint16_t index) override
    {
        // The index goes straight into the red channel, with no palette lookup: index 4 becomes
        // red 4, green 0, blue 0.
        SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(index), 0, 0, 255);
        return 0;
    }
    void move_to(std::int16_t x, std::int16_t y) override
    {
        x_ = x;
        y_ = y;
    }
    // Draws from the kept position, then moves it to the end point, so successive calls join up:
    // after move_to(10, 20), line_to(50, 60) and line_to(70, 60), the second line starts at (50,
    // 60).
    std::int16_t line_to(std::int16_t x, std::int16_t y) override
    {
        SDL_RenderDrawLine(renderer_, x_, y_, x, y);
        x_ = x;
        y_ = y;
        return 1;
    }
    void set_text_position(std::int16_t, std::int16_t) override { }
    void set_text_color_index(std::uint16_t) override { }
    void put_text(const char*) override { }
    std::int16_t load_palette(const bbs::palette_colors&) override { return 0; }
    bbs::palette_color set_palette_entry(std::uint16_t, bbs::palette_color) override { return 0; }
    void wait_for_retrace() override { }

private:
    SDL_Renderer* renderer_;
    int x_ = 0;
    int y_ = 0;
};

void four_line_frame_sdl_software_renderer(benchmark::State& state)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // Width and height, not end points: columns 0 to 318 and rows 0 to 185 can be drawn.
    const SDL_Rect region{0, 0, 319, 186};
    SDL_RenderSetClipRect(renderer, &region);
    sdl_lines device(renderer);
    bbs::line_state lines;
    for (auto _ : state) {
        bbs::advance_line_state(lines);
        bbs::draw_line_frame(device, lines);
        SDL_RenderFlush(renderer); // SDL batches draw calls; make it draw them now
        benchmark::DoNotOptimize(surface->pixels);
    }
    state.counters["frames/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The software renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(four_line_frame_sdl_software_renderer);

} // namespace
