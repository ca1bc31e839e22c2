// The software path's cost per presented frame: the whole picture scaled sharply into a window
// of a given size, and the animation's frames sent as the areas they changed.

#include <benchmark/benchmark.h>

#include "bench/headless_video_host.h"

#include <vector>

#include "platform/display/picture_scaler.h"
#include "platform/display/shown_picture.h"
#include "platform/pc/vga_palette.h"
#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"

namespace {

struct picture_in_window {
    // host and vga are constructed before this body runs, so the picture can be drawn here. colors
    // is computed after show_picture, from the palette as it then stands, and is not refreshed
    // later.
    explicit picture_in_window(int width, int height)
        : x_axis(display::scale_mode::sharp, bbs::screen_width, width)
        , y_axis(display::scale_mode::sharp, bbs::screen_height, height)
        , window(static_cast<std::size_t>(width) * height)
    {
        bbs::show_picture(vga);
        colors = pc::shown_colors(vga.palette());
    }
    display::indexed_source source() const { return {vga.frame().data(), bbs::screen_width, colors.data()}; }
    display::indexed_picture picture() const
    {
        return {vga.frame().data(), bbs::screen_width, bbs::screen_height, &colors};
    }

    headless_video_host host;
    // Built from host, so it has to stay declared below it: members are constructed in declaration
    // order.
    bbs::vga_adapter vga{host};
    display::color_table colors;
    display::scale_axis x_axis;
    display::scale_axis y_axis;
    std::vector<std::uint32_t> window;
};

void whole_picture(benchmark::State& state)
{
    picture_in_window p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The rectangle starts at 0, 0 and spans the full target size, so each pass rewrites the
        // whole window. Rows lie without gaps, so the row step is the width itself.
        display::scale_rect(p.source(), p.x_axis, p.y_axis, 0, 0, p.x_axis.target_size(), p.y_axis.target_size(),
            p.window.data(), p.x_axis.target_size());
        benchmark::DoNotOptimize(p.window.data());
    }
    state.counters["pixels/frame"] = static_cast<double>(p.window.size());
}
BENCHMARK(whole_picture)->Args({960, 720})->Args({2880, 2160})->Unit(benchmark::kMicrosecond);

// Between frames the program sleeps and other processes run; `cold` empties the caches between
// frames (outside the timing), as a loaded machine does.
void animation_frame_changes(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    picture_in_window p(width, height);
    const bool cold = state.range(2) != 0;
    std::vector<std::uint8_t> elsewhere(cold ? 64 << 20 : 0);
    bbs::line_state lines;
    // Remembers what it last showed and so can tell what changed; the pixels themselves go to
    // p.window. The axes in p are not used here.
    display::shown_picture window(display::scale_mode::sharp);
    window.lay_out(width, height, bbs::screen_width, bbs::screen_height);
    // Done before timing and with its result dropped, so the first full picture enters neither the
    // time nor the two counters.
    window.update(p.picture(), {}, p.window.data(), width);
    double pixels = 0;
    double rects = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            // One write in every 64 bytes is enough to pull the whole buffer through the caches:
            // 1,048,576 increments for its 64 << 20 bytes.
            for (std::size_t i = 0; i < elsewhere.size(); i += 64)
                ++elsewhere[i];
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        bbs::advance_line_state(lines);
        bbs::draw_line_frame(p.vga, lines);
        // update both brings p.window up to date and returns the areas it changed. Rectangles of
        // 100 x 10 and 20 x 5 would add 1100 to pixels and 2 to rects.
        for (const display::rect& r : window.update(p.picture(), {}, p.window.data(), width)) {
            pixels += static_cast<double>(r.width) * r.height;
            ++rects;
        }
        benchmark::DoNotOptimize(p.window.data());
    }
    // kAvgIterations divides the total by the iterations: 1,100,000 pixels over 1000 frames show
    // as 1100.
    state.counters["sent pixels/frame"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
    state.counters["rects/frame"] = benchmark::Counter(rects, benchmark::Counter::kAvgIterations);
}
BENCHMARK(animation_frame_changes)
    ->ArgNames({"width", "height", "cold"})
    ->Args({960, 720, 0})
    ->Args({960, 720, 1})
    ->Args({2880, 2160, 0})
    ->Args({2880, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
