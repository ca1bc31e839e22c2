// Key to screen on install's advice screen, where the program waits on key_pressed: from the key
// sent on the pseudo terminal to the menu shown again. QV_INSTALL names another install to time.

#include "tests/support/pty_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool row_starts(const vterm_screen& screen, int row, int column, std::u32string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (screen.cell(row, column + static_cast<int>(i)).glyph != text[i])
            return false;
    return true;
}

// The VGA advice's first line, and the menu's last entry with the cursor where the menu leaves it.
bool advice_shown(const vterm_screen& screen)
{
    return row_starts(screen, 12, 10, U"  A VGA részeket");
}
bool menu_shown(const vterm_screen& screen)
{
    return row_starts(screen, 17, 33, U"F6") && screen.cursor_row() == 18 && screen.cursor_column() == 10;
}

void advice_key_to_menu(benchmark::State& state)
{
    pty_options options;
    const char* chosen = std::getenv("QV_INSTALL");
    options.program = chosen ? chosen : INSTALL_PROGRAM;
    options.working_dir = std::filesystem::temp_directory_path();
    options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    pty_session session(options);
    constexpr auto patience = std::chrono::seconds(10);
    if (!session.wait_until([&] { return menu_shown(session.screen()); }, patience)) {
        state.SkipWithError("the menu did not appear");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        session.send(">");
        if (!session.wait_until([&] { return advice_shown(session.screen()); }, patience)) {
            state.SkipWithError("the advice did not appear");
            break;
        }
        // The key comes after the advice has waited this long: a waiting loop may pace itself by it.
        session.wait_until([] { return false; }, std::chrono::milliseconds(state.range(0)));
        state.ResumeTiming();
        session.send("x");
        if (!session.wait_until([&] { return menu_shown(session.screen()); }, patience)) {
            state.SkipWithError("the menu did not come back");
            break;
        }
    }
    session.kill(SIGKILL);
}
BENCHMARK(advice_key_to_menu)
    ->ArgName("waited_ms")
    ->Arg(20)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

} // namespace

BENCHMARK_MAIN();
