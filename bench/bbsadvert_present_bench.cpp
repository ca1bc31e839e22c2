// The software path's cost per presented frame: the whole picture scaled sharply into a window
// of a given size, and the animation's frames sent as the areas they changed.

#include <benchmark/benchmark.h>

#include "bench/headless_video_host.h"

#include <vector>

#include "bbsadvert/host/frame_changes.h"
#include "bbsadvert/host/sharp_scaler.h"
#include "platform/pc/vga_palette.h"
#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"

namespace {

struct picture_in_window {
    explicit picture_in_window(int width, int height)
        : x_axis(bbs::screen_width, width)
        , y_axis(bbs::screen_height, height)
        , window(static_cast<std::size_t>(width) * height)
    {
        bbs::show_picture(vga);
        for (int i = 0; i < 256; ++i)
            colors[i] = pc::shown_rgb(vga.palette()[i]);
    }
    bbs::indexed_source source() const { return {vga.frame().data(), bbs::screen_width, colors}; }

    headless_video_host host;
    bbs::vga_adapter vga{host};
    std::uint32_t colors[256];
    bbs::sharp_axis x_axis;
    bbs::sharp_axis y_axis;
    std::vector<std::uint32_t> window;
};

void whole_picture(benchmark::State& state)
{
    picture_in_window p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        bbs::sharp_scale(p.source(), p.x_axis, p.y_axis, 0, 0, p.x_axis.target_size(), p.y_axis.target_size(),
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
    picture_in_window p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool cold = state.range(2) != 0;
    std::vector<std::uint8_t> elsewhere(cold ? 64 << 20 : 0);
    bbs::line_state lines;
    bbs::vga_frame shown = p.vga.frame();
    double pixels = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (std::size_t i = 0; i < elsewhere.size(); i += 64)
                ++elsewhere[i];
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        bbs::advance_line_state(lines);
        bbs::draw_line_frame(p.vga, lines);
        for (const bbs::clip_rect& run : bbs::changes_between(shown, p.vga.frame()).runs) {
            const auto [left, right] = p.x_axis.targets_of(run.left, run.right);
            const auto [top, bottom] = p.y_axis.targets_of(run.top, run.bottom);
            bbs::sharp_scale(p.source(), p.x_axis, p.y_axis, left, top, right + 1, bottom + 1, p.window.data(),
                p.x_axis.target_size());
            pixels += static_cast<double>(right - left + 1) * (bottom - top + 1);
        }
        shown = p.vga.frame();
        benchmark::DoNotOptimize(p.window.data());
    }
    state.counters["pixels/frame"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(animation_frame_changes)
    ->ArgNames({"width", "height", "cold"})
    ->Args({960, 720, 0})
    ->Args({960, 720, 1})
    ->Args({2880, 2160, 0})
    ->Args({2880, 2160, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
