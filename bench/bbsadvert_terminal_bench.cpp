// What showing the advert as terminal graphics costs per presentation, and what it sends: the
// first full picture, the palette switch, and animation presentations of two frames each.

#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/headless_video_host.h"

#include "bbsadvert/host/graphics_stream.h"
#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"

namespace {

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bbs::graphics_choice choice_of(const benchmark::State& state)
{
    bbs::graphics_choice choice;
    choice.protocol = state.range(0) == 0 ? bbs::pixel_protocol::sixel : bbs::pixel_protocol::kitty;
    choice.cell = {8, 16};
    choice.layout = {static_cast<int>(state.range(1)),
        choice.protocol == bbs::pixel_protocol::kitty ? bbs::pixel_size{1, 1} : choice.cell};
    return choice;
}

// The finished picture, sent whole (as after the palette switch or a continue).
void whole_picture(benchmark::State& state)
{
    headless_video_host host;
    bbs::vga_adapter vga(host);
    bbs::show_picture(vga);
    bbs::graphics_stream stream(choice_of(state));
    std::string out;
    for (auto _ : state) {
        out.clear();
        stream.begin(out);
        stream.present(vga.frame(), vga.palette(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(whole_picture)->ArgsProduct({{0, 1}, {1, 2, 3}})->ArgNames({"kitty", "scale"})->Unit(benchmark::kMillisecond);

// Animation presentations of two frames each, as the host sends them at 35 a second.
void animation(benchmark::State& state)
{
    headless_video_host host;
    bbs::vga_adapter vga(host);
    bbs::show_picture(vga);
    bbs::graphics_stream stream(choice_of(state));
    std::string out;
    stream.begin(out);
    stream.present(vga.frame(), vga.palette(), out);
    bbs::line_state lines;
    std::size_t bytes = 0;
    const double cpu_at_start = cpu_seconds();
    for (auto _ : state) {
        for (int frame = 0; frame < 2; ++frame) {
            bbs::advance_line_state(lines);
            bbs::draw_line_frame(vga, lines);
        }
        out.clear();
        stream.present(vga.frame(), vga.palette(), out);
        bytes += out.size();
    }
    const double presentations = static_cast<double>(state.iterations());
    state.counters["bytes/presentation"] = static_cast<double>(bytes) / presentations;
    state.counters["KB/s at 35/s"] = 35.0 * static_cast<double>(bytes) / presentations / 1000;
    // The share of a core 35 presentations a second take: 35 times the CPU time of one, in percent.
    state.counters["core % at 35/s"] = 35.0 * 100 * (cpu_seconds() - cpu_at_start) / presentations;
}
BENCHMARK(animation)->ArgsProduct({{0, 1}, {1, 2, 3}})->ArgNames({"kitty", "scale"})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
