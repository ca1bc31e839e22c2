// install against an ncurses program that paints the same start-up screen, on the same 80 x 25
// pseudo terminal in the same run: bytes sent and time from exec to the complete screen, with the two
// programs started in turn so that both see the same machine load.
#include "bench/menu_screen.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_comparison.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct start_up {
    double ms;
    size_t bytes;
    size_t one_cell_bytes; // ncurses only: what changing one cell then costs
};

start_up run(const char* program, std::vector<std::string> environment, color_mode colours, bool change_a_cell)
{
    static const text_screen expected = menu_screen();
    pty_options options;
    options.program = program;
    options.working_dir = std::filesystem::temp_directory_path();
    options.environment = std::move(environment);
    const auto started = std::chrono::steady_clock::now();
    pty_session session(options);
    if (!session.wait_until([&] { return screen_differences(expected, session.screen(), colours).empty(); }, 10s))
        return {-1, 0, 0};
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    start_up result{took.count(), session.output().size(), 0};
    if (change_a_cell) {
        text_screen changed = expected;
        changed.at(60, 15) = {'A', 0x4A};
        session.send("c");
        session.wait_until([&] { return screen_differences(changed, session.screen(), colours).empty(); }, 10s);
        result.one_cell_bytes = session.output().size() - result.bytes;
    }
    session.kill(SIGKILL);
    session.wait_exit(10s);
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Time is install's; the counters hold both programs' medians.
void start_up_side_by_side(benchmark::State& state)
{
    const bool truecolor = state.range(0) != 0;
    const std::vector<std::string> base = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    std::vector<std::string> ours = base;
    ours.push_back(truecolor ? "COLORTERM=truecolor" : "COLORTERM=");
    std::vector<double> install_ms, ncurses_ms;
    start_up install{}, ncurses{};
    bool install_first = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == install_first) {
                install = run(INSTALL_PROGRAM, ours, truecolor ? color_mode::truecolor : color_mode::ansi16, false);
                install_ms.push_back(install.ms);
            } else {
                ncurses = run(NCURSES_MENU, base, color_mode::ansi16, true);
                ncurses_ms.push_back(ncurses.ms);
            }
        }
        install_first = !install_first;
        if (install.ms < 0 || ncurses.ms < 0) {
            state.SkipWithError("a screen did not appear");
            break;
        }
        state.SetIterationTime(install.ms / 1000);
    }
    state.counters["install_bytes"] = static_cast<double>(install.bytes);
    state.counters["install_ms_median"] = median(install_ms);
    state.counters["ncurses_bytes"] = static_cast<double>(ncurses.bytes);
    state.counters["ncurses_ms_median"] = median(ncurses_ms);
    state.counters["ncurses_one_cell_bytes"] = static_cast<double>(ncurses.one_cell_bytes);
}
BENCHMARK(start_up_side_by_side)
    ->ArgName("truecolor")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
