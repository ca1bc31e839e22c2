// What painting install's start-up screen costs on xterm: bytes sent and time.
#include "bench/menu_screen.h"
#include "platform/console/terminal_painter.h"
#include "platform/console/terminfo_caps.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

output_caps xterm(const char* colorterm)
{
    return choose_output(read_terminfo("xterm-256color", -1), {.term = "xterm-256color", .colorterm = colorterm});
}

// One paint of the start-up screen onto a cleared terminal.
void full_paint(benchmark::State& state, const char* colorterm)
{
    const text_screen screen = menu_screen();
    const output_caps caps = xterm(colorterm);
    size_t bytes = 0;
    for (auto _ : state) {
        terminal_painter painter(caps);
        std::string out;
        painter.paint(screen, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One character typed into the menu window in its colour, then taken away again; the cursor stays.
void one_cell(benchmark::State& state, const char* colorterm)
{
    const text_screen screen = menu_screen();
    text_screen changed = screen;
    changed.at(60, 15) = {'A', 0x4A};
    terminal_painter painter(xterm(colorterm));
    std::string out;
    painter.paint(screen, out);
    out.clear();
    painter.paint(changed, out);
    const size_t to_changed = out.size();
    out.clear();
    painter.paint(screen, out);
    const size_t back = out.size();
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        painter.paint(flip ? screen : changed, out);
        flip = !flip;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(to_changed);
    state.counters["bytes_back"] = static_cast<double>(back);
}

BENCHMARK_CAPTURE(full_paint, colors_16, "");
BENCHMARK_CAPTURE(full_paint, truecolor, "truecolor");
BENCHMARK_CAPTURE(one_cell, colors_16, "");
BENCHMARK_CAPTURE(one_cell, truecolor, "truecolor");

} // namespace

BENCHMARK_MAIN();
