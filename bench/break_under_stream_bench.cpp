// A Ctrl-C in an endless stream of Esc bytes at install's menu: Esc bytes as fast as the pseudo
// terminal takes them, the Ctrl-C one second in, the stream going on until install ends (or 15 s).
// The time is from the Ctrl-C's write to install's end.
//   Run: build/bench/break_under_stream_bench
//   QV_BENCH_INSTALL=/path/to/install measures another build of install; QV_BENCH_BREAK_MS sets when
//   the Ctrl-C comes (default 1000), to see whether memory stays flat over a longer stream.
// Counters: "menu_rss_kb", install's peak resident size at the menu before the stream;
// "peak_rss_kb", its peak resident size under the stream; "exit_code" (-1 when it did not end).

#include "tests/support/pty_session.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

long peak_rss_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

void break_under_esc_stream(benchmark::State& state)
{
    const char* chosen = std::getenv("QV_BENCH_INSTALL");
    std::string pattern = (fs::temp_directory_path() / "qv-stream-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    const std::string chunk(1024, '\x1b');
    const char* break_ms = std::getenv("QV_BENCH_BREAK_MS");
    const std::chrono::milliseconds break_after(break_ms ? std::atoi(break_ms) : 1000);
    long menu_rss = 0, peak_rss = 0;
    int exit_code = -1;
    for (auto _ : state) {
        pty_options options;
        options.program = chosen ? chosen : INSTALL_PROGRAM;
        options.working_dir = dir;
        options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir.string()};
        pty_session session(options);
        session.wait_until([&] { return session.output().find("F6.") != std::string::npos; }, 20s);
        session.wait_until([] { return false; }, 200ms);
        menu_rss = peak_rss_kb(session.pid());
        const auto start = clock_type::now();
        std::optional<clock_type::time_point> broken;
        std::optional<process_end> end;
        while (!end && clock_type::now() - start < 15s) {
            if (!broken && clock_type::now() - start >= break_after && session.send_some("\x03") == 1)
                broken = clock_type::now();
            peak_rss = std::max(peak_rss, peak_rss_kb(session.pid()));
            // What the terminal takes, so a write never waits on an ended program.
            session.send_some(chunk);
            end = session.wait_exit(0ms);
        }
        const auto ended = clock_type::now();
        if (!end)
            end = session.wait_exit(20s);
        exit_code = end && end->exit_code ? *end->exit_code : -1;
        if (!broken) {
            state.SkipWithError("the Ctrl-C never went in");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - *broken).count());
    }
    state.counters["menu_rss_kb"] = static_cast<double>(menu_rss);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_rss);
    state.counters["exit_code"] = exit_code;
    fs::remove_all(dir);
}
BENCHMARK(break_under_esc_stream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
