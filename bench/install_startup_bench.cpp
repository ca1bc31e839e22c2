// Whole-process start-up of install: from exec to the complete menu on a pseudo terminal.

#include "tests/support/pty_session.h"

#include <benchmark/benchmark.h>

#include <csignal>

#include <filesystem>
#include <string>

namespace {

// Output arrives in pieces, so the glyph alone could match a half-drawn menu; the cursor must also
// have come to row 18, column 10.
bool menu_complete(const vterm_screen& screen)
{
    return screen.cell(17, 43).glyph == U's' && screen.cursor_row() == 18 && screen.cursor_column() == 10;
}

void install_start_up(benchmark::State& state)
{
    pty_options options;
    options.program = INSTALL_PROGRAM;
    options.working_dir = std::filesystem::temp_directory_path();
    // Arg(1) gives COLORTERM=truecolor, Arg(0) an empty COLORTERM.
    options.environment = {"TERM=xterm-256color", std::string("COLORTERM=") + (state.range(0) ? "truecolor" : "")};
    size_t bytes = 0;
    for (auto _ : state) {
        pty_session session(options);
        if (!session.wait_until([&] { return menu_complete(session.screen()); }, std::chrono::seconds(10))) {
            state.SkipWithError("the menu did not appear");
            break;
        }
        bytes = session.output().size();
        // Ending install is not start-up, so the kill and the wait for its exit stay off the
        // clock.
        state.PauseTiming();
        session.kill(SIGKILL);
        session.wait_exit(std::chrono::seconds(10));
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// Real time, because the work happens in install's process, which this process's CPU time leaves
// out.
BENCHMARK(install_start_up)->Arg(1)->Arg(0)->ArgName("truecolor")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
