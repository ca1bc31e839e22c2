// Whole-process time of a complete advlaunch sequence with a no-op player, and the start-up of
// a DOS program through DOSBox. Run: build/bench/qv_advlaunch_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/advlaunch/advert_files.h"
#include "tests/support/temp_dir.h"
#include "platform/dos/dos.h"

// Times two things by the wall clock: a full advlaunch process from spawn to exit, and a DOS
// program run through DOSBox. Each benchmark works in a temporary current directory, prepares its
// files before the timed loop and stops with an error if a run does not return 0.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A private temporary current directory for one benchmark.
class scratch_dir {
public:
    scratch_dir()
        : before_(fs::current_path())
    {
        fs::current_path(dir_.path());
    }
    // The body runs before the members are destroyed, so the process has left the temporary
    // directory by the time dir_ goes.
    ~scratch_dir() { fs::current_path(before_); }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string path() const { return dir_.path().string(); }

private:
    temp_dir dir_{"qv-bench"};
    fs::path before_;
};

void advlaunch_sequence(benchmark::State& state)
{
    const scratch_dir dir;
    // Written once, outside the timing: a complete run stores the advert again, ready for the next
    // iteration.
    write_stored_advert("#!/bin/true\n# No-op player of the launcher's benchmark." + std::string(60, '#') + "\n");
    char* argv[] = {const_cast<char*>(QV_ADVLAUNCH), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, QV_ADVLAUNCH, nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid
            || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("advlaunch failed");
            break;
        }
    }
}
// Real time is needed because the work happens in a child process, which this process's own CPU
// time would miss.
BENCHMARK(advlaunch_sequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void dosbox_start_up(benchmark::State& state)
{
    const scratch_dir dir;
    fs::copy_file(QV_TAILREC_COM, "TAILREC.COM");
    fs::create_directory("home");
    ::setenv("HOME", (dir.path() + "/home").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (auto _ : state) {
        if (dos::run_program("tailrec.com", "") != 0) {
            state.SkipWithError("DOSBox did not run");
            break;
        }
    }
}
// One iteration per repetition makes five start-ups in all, instead of letting the library choose
// the count.
BENCHMARK(dosbox_start_up)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
