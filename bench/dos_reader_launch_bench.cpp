// From the menu key to a DOS reader running through DOSBox, with install on a pseudo terminal: F2
// runs c.exe, F1 the resident emu.com and then c.exe. The time is the key to c.exe's record in
// qv_data. With DISPLAY set (under xvfb-run, say) also the key to the emulator's first window
// ("window_ms"); without it, DOSBox runs on SDL's dummy video driver.
//   Run: build/bench/dos_reader_launch_bench
//   QV_BENCH_INSTALL=/path/to/install measures another build of install.
// Counters: "peak_rss_kb", the largest resident size of any process install started (the
// emulator); "key_to_reader_bytes", what the terminal got from the key until c.exe ran;
// "key_to_end_bytes", until install ended.

#include "tests/support/pty_session.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// A private magazine and home folder for one benchmark.
class magazine {
public:
    magazine()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-reader-bench-XXXXXX").string();
        base_ = ::mkdtemp(pattern.data());
        fs::create_directories(data());
        fs::create_directory(base_ / "home");
        fs::copy_file(fs::path(QV_DOS_PROGRAMS) / "RESIDENT.COM", data() / "emu.com");
        fs::copy_file(fs::path(QV_DOS_PROGRAMS) / "RECORDER.EXE", data() / "c.exe");
    }
    ~magazine() { fs::remove_all(base_); }
    magazine(const magazine&) = delete;
    magazine& operator=(const magazine&) = delete;

    fs::path folder() const { return base_ / "mag"; }
    fs::path data() const { return folder() / "qv_data"; }
    fs::path home() const { return base_ / "home"; }

private:
    fs::path base_;
};

// Notes when the first new top-level window is mapped on the display.
class window_watch {
public:
    window_watch()
        : display_(XOpenDisplay(nullptr))
    {
        if (display_)
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    }
    ~window_watch()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    window_watch(const window_watch&) = delete;
    window_watch& operator=(const window_watch&) = delete;

    void start()
    {
        if (display_)
            XSync(display_, True);
        mapped_.reset();
    }
    // Takes the events that have come.
    void look()
    {
        while (display_ && XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && !mapped_)
                mapped_ = clock_type::now();
        }
    }
    std::optional<clock_type::time_point> first_map() const { return mapped_; }

private:
    Display* display_;
    std::optional<clock_type::time_point> mapped_;
};

bool menu_shown(const vterm_screen& screen)
{
    return screen.cell(17, 43).glyph == U's' && screen.cursor_row() == 18 && screen.cursor_column() == 10;
}

void dos_reader_launch(benchmark::State& state, const char* key)
{
    const magazine mag;
    const char* chosen = std::getenv("QV_BENCH_INSTALL");
    pty_options options;
    options.program = chosen && *chosen ? chosen : INSTALL_PROGRAM;
    options.working_dir = mag.folder();
    options.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "PATH=/usr/bin:/bin",
        "HOME=" + mag.home().string(), "XDG_STATE_HOME=" + (mag.home() / "state").string()};
    std::optional<window_watch> windows;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        options.environment.push_back(std::string("DISPLAY=") + display);
        if (const char* authority = std::getenv("XAUTHORITY"))
            options.environment.push_back(std::string("XAUTHORITY=") + authority);
        windows.emplace();
    } else {
        options.environment.push_back("SDL_VIDEODRIVER=dummy");
    }
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, mag.data().c_str(), IN_CREATE);
    double window_ms = 0;
    size_t to_reader = 0, to_end = 0;
    for (auto _ : state) {
        fs::remove(mag.data() / "RECORD.TXT");
        pty_session session(options);
        if (!session.wait_until([&] { return menu_shown(session.screen()); }, std::chrono::seconds(10))) {
            state.SkipWithError("the menu did not appear");
            break;
        }
        if (windows)
            windows->start();
        const size_t before = session.output().size();
        const auto sent = clock_type::now();
        session.send(key);
        // The terminal is read meanwhile, so a program writing to it never waits on a full buffer.
        alignas(inotify_event) char events[4096];
        bool recorded = false;
        while (!recorded && clock_type::now() - sent < std::chrono::seconds(30)) {
            if (windows)
                windows->look();
            pollfd fd{watch, POLLIN, 0};
            if (::poll(&fd, 1, 0) == 1)
                recorded = ::read(watch, events, sizeof events) > 0 && fs::exists(mag.data() / "RECORD.TXT");
            else
                session.wait_until([] { return false; }, std::chrono::milliseconds(1));
        }
        const auto reader_ran = clock_type::now();
        if (!recorded) {
            state.SkipWithError("c.exe did not run");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(reader_ran - sent).count());
        session.wait_until([] { return false; }, std::chrono::milliseconds(5));
        to_reader = session.output().size() - before;
        if (windows)
            if (const auto mapped = windows->first_map())
                window_ms = std::chrono::duration<double, std::milli>(*mapped - sent).count();
        if (!session.wait_exit(std::chrono::seconds(30))) {
            state.SkipWithError("install did not end");
            break;
        }
        to_end = session.output().size() - before;
    }
    ::close(watch);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
    state.counters["key_to_reader_bytes"] = static_cast<double>(to_reader);
    state.counters["key_to_end_bytes"] = static_cast<double>(to_end);
    if (windows)
        state.counters["window_ms"] = window_ms;
}
BENCHMARK_CAPTURE(dos_reader_launch, f2_cga, "\x1bOQ")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(dos_reader_launch, f1_hercules, "\x1bOP")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
