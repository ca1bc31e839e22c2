// install against an ncurses program that paints the same start-up screen, on the same 80 x 25
// pseudo terminal in the same run: bytes sent and time from exec to the complete screen, with the two
// programs started in turn so that both see the same machine load.
#include "bench/menu_screen.h"
#include "tests/support/pty_session.h"
#include "platform/console/terminfo_caps.h"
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

// Bytes written until the output has been quiet for a while: for terminals whose screen the emulator
// cannot be compared with (no colours, another family).
size_t settled_bytes(const char* program, const std::vector<std::string>& environment)
{
    pty_options options;
    options.program = program;
    options.working_dir = std::filesystem::temp_directory_path();
    options.environment = environment;
    pty_session session(options);
    session.wait_until([&] { return !session.output().empty(); }, 10s);
    for (size_t before = 0; before != session.output().size();) {
        before = session.output().size();
        session.wait_until([] { return false; }, 300ms);
    }
    const size_t bytes = session.output().size();
    session.kill(SIGKILL);
    session.wait_exit(10s);
    return bytes;
}

// A rough estimate from the screen's runs alone, without erasing or skipping: each row's characters from
// its first to its last cell that differs from a terminal cleared in the commonest background, one cursor
// move per such row, and an SGR wherever the colours a cell shows change (a blank shows only its
// background).
size_t estimated_minimum(const text_screen& screen, bool eight_colours)
{
    std::array<int, 8> backgrounds{};
    for (const text_cell& cell : screen.cells)
        ++backgrounds[(cell.attr >> 4) & 7];
    const int cleared
        = static_cast<int>(std::max_element(backgrounds.begin(), backgrounds.end()) - backgrounds.begin());
    size_t bytes = 0;
    int fg = -1, bg = cleared, bold = 0;
    for (int y = 1; y <= screen_rows; ++y) {
        int first = 0, last = 0;
        for (int x = 1; x <= screen_columns; ++x) {
            const text_cell& cell = screen.at(x, y);
            if (cell.character != ' ' || ((cell.attr >> 4) & 7) != cleared) {
                first = first ? first : x;
                last = x;
            }
        }
        if (!first)
            continue;
        bytes += y < 10 ? 4 : 5;
        for (int x = first; x <= last; ++x) {
            const text_cell& cell = screen.at(x, y);
            std::string glyph;
            pc::append_cp437_utf8(glyph, cell.character);
            bytes += glyph.size();
            const int want_bg = (cell.attr >> 4) & 7;
            std::vector<int> codes;
            if (want_bg != bg)
                codes.push_back(40 + want_bg);
            if (cell.character != ' ') {
                const int want_fg = eight_colours ? cell.attr & 7 : cell.attr & 15;
                const int want_bold = eight_colours ? (cell.attr >> 3) & 1 : 0;
                if (want_fg != fg)
                    codes.push_back(want_fg >= 8 ? 90 : 30);
                if (want_bold != bold)
                    codes.push_back(want_bold ? 1 : 22);
                fg = want_fg;
                bold = want_bold;
            }
            bg = want_bg;
            if (!codes.empty())
                bytes += 3 + codes.size() * 3 - 1;
        }
    }
    return bytes;
}

struct term_case {
    const char* term;
    const char* colorterm;
};
constexpr term_case term_cases[] = {
    {"xterm-256color", ""},
    {"xterm-256color", "truecolor"},
    {"xterm", ""},
    {"xterm", "truecolor"},
    {"linux", ""},
    {"linux", "truecolor"},
    {"vt100", ""},
    {"vt100", "truecolor"},
    {"screen", ""},
    {"screen", "truecolor"},
    {"tmux-256color", ""},
    {"tmux-256color", "truecolor"},
};

// The start-up screen's bytes on each TERM, install against ncurses, with the floor from the runs.
void start_up_bytes_per_term(benchmark::State& state)
{
    const term_case& c = term_cases[state.range(0)];
    const std::vector<std::string> base = {std::string("TERM=") + c.term, "LANG=C.UTF-8"};
    std::vector<std::string> ours = base;
    ours.push_back(std::string("COLORTERM=") + c.colorterm);
    size_t install = 0, ncurses = 0;
    for (auto _ : state) {
        install = settled_bytes(INSTALL_PROGRAM, ours);
        ncurses = settled_bytes(NCURSES_MENU, base);
    }
    const terminal_caps caps = read_terminfo(c.term, -1);
    state.SetLabel(std::string(c.term) + (*c.colorterm ? " COLORTERM=" : "") + c.colorterm);
    state.counters["install_bytes"] = static_cast<double>(install);
    state.counters["ncurses_bytes"] = static_cast<double>(ncurses);
    // For the ANSI colours only, whose codes are two digits.
    const bool ansi = *c.colorterm == '\0' && caps.colors >= 8;
    state.counters["estimated_minimum"]
        = ansi ? static_cast<double>(estimated_minimum(menu_screen(), caps.colors < 16)) : 0;
}
BENCHMARK(start_up_bytes_per_term)->DenseRange(0, std::size(term_cases) - 1)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
