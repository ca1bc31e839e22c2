// What painting the title screen costs on the terminal: bytes sent and time.
#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/terminal_painter.h"
#include "platform/console/text_console.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Paints every shown state, as the terminal host does, and counts the bytes.
class painting_host : public console_host {
public:
    explicit painting_host(color_mode colours)
        : painter(colours)
    {
    }
    terminal_painter painter;
    std::string out;

    void mode_set() override { painter.clear(out); }
    void show(const text_screen& screen) override { painter.paint(screen, out); }
    void bell() override { }
    std::vector<key_entry> take_keys(key_wait) override { return {}; }
    void sleep_ms(uint16_t) override { }
    void end_program(uint8_t) override { }
};

text_screen title_screen()
{
    painting_host host(color_mode::ansi16);
    text_console console(host, 0x07);
    crt::use_console(console);
    crt::set_text_mode(3);
    draw_title_screen();
    return console.screen();
}

// One paint of the finished title screen onto a cleared terminal.
void full_paint(benchmark::State& state, color_mode colours)
{
    const text_screen screen = title_screen();
    size_t bytes = 0;
    for (auto _ : state) {
        terminal_painter painter(colours);
        std::string out;
        painter.clear(out);
        out.clear();
        painter.paint(screen, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The title screen drawn as the program draws it, each operation shown as it returns.
void drawn_as_the_program_does(benchmark::State& state, color_mode colours)
{
    size_t bytes = 0;
    for (auto _ : state) {
        painting_host host(colours);
        text_console console(host, 0x07);
        crt::use_console(console);
        crt::set_text_mode(3);
        draw_title_screen();
        bytes = host.out.size();
        benchmark::DoNotOptimize(host.out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One cell changed on the painted title screen, the cursor back where it was.
void one_cell(benchmark::State& state, color_mode colours)
{
    const text_screen screen = title_screen();
    text_screen changed = screen;
    changed.at(40, 15) = {'A', 0x4A};
    terminal_painter painter(colours);
    std::string out;
    painter.clear(out);
    painter.paint(screen, out);
    size_t bytes = 0;
    bool flip = false;
    for (auto _ : state) {
        out.clear();
        painter.paint(flip ? screen : changed, out);
        flip = !flip;
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(full_paint, colors_16, color_mode::ansi16);
BENCHMARK_CAPTURE(full_paint, truecolor, color_mode::truecolor);
BENCHMARK_CAPTURE(drawn_as_the_program_does, colors_16, color_mode::ansi16);
BENCHMARK_CAPTURE(drawn_as_the_program_does, truecolor, color_mode::truecolor);
BENCHMARK_CAPTURE(one_cell, colors_16, color_mode::ansi16);
BENCHMARK_CAPTURE(one_cell, truecolor, color_mode::truecolor);

} // namespace

BENCHMARK_MAIN();
