// Where a showing of advlaunch spends its time: the whole process with a no-op player, its parts
// (the launcher's own start, the player's start, the file steps in this process), and the start-up
// of a DOS program through DOSBox. The advert lies in a fresh directory under TMPDIR: TMPDIR=/dev/shm
// measures on tmpfs, where flushing the record costs nothing; a directory on a disk shows the flush.
// Run: build/bench/qv_advlaunch_bench; QV_BENCH_ADVLAUNCH=PATH measures another build of the launcher.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "advlaunch/advert_sequence.h"
#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"
#include "platform/dos/posix_dos_host.h"
#include "platform/runtime/runtime.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string noop_player
    = "#!/bin/true\n# No-op player of the launcher's benchmark." + std::string(60, '#') + "\n";

// A private temporary current directory for one benchmark.
class scratch_dir {
public:
    scratch_dir()
        : before_(fs::current_path())
    {
        std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary directory");
        path_ = pattern;
        fs::current_path(path_);
    }
    ~scratch_dir()
    {
        fs::current_path(before_);
        fs::remove_all(path_);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }

private:
    fs::path before_;
    std::string path_;
};

// The seven files in their stored form; row 1 is the player.
void write_stored_advert()
{
    for (size_t row = 0; row < data_file_table.size(); ++row) {
        std::string bytes
            = row == 0 ? noop_player : std::string(static_cast<size_t>(data_file_table[row].count) + 5, 'm');
        for (size_t i = 0; i + 1 < static_cast<size_t>(data_file_table[row].count); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ prefix_key);
        std::ofstream(data_file_table[row].stored_name, std::ios::binary) << bytes;
    }
    ::chmod(data_file_table[0].stored_name, 0755);
}

const char* launcher()
{
    const char* chosen = std::getenv("QV_BENCH_ADVLAUNCH");
    return chosen && *chosen ? chosen : QV_ADVLAUNCH;
}

// Spawns the program in the current directory and waits; its exit code, or -1.
int run(const char* program)
{
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void spawn_each_time(benchmark::State& state, const char* program, int expected)
{
    for (auto _ : state) {
        if (run(program) != expected) {
            state.SkipWithError("unexpected exit code");
            break;
        }
    }
}

void advlaunch_sequence(benchmark::State& state)
{
    const scratch_dir dir;
    write_stored_advert();
    spawn_each_time(state, launcher(), 0);
}

// The same, with a player that cannot be run: the launcher's own share.
void advlaunch_without_player(benchmark::State& state)
{
    const scratch_dir dir;
    write_stored_advert();
    ::chmod(data_file_table[0].stored_name, 0644);
    spawn_each_time(state, launcher(), 0);
}

// Start and end of the launcher alone: in an empty directory it stops at the first rename.
void advlaunch_start_and_stop(benchmark::State& state)
{
    const scratch_dir dir;
    spawn_each_time(state, launcher(), 2);
}

void noop_player_alone(benchmark::State& state)
{
    const scratch_dir dir;
    std::ofstream("player", std::ios::binary) << noop_player;
    ::chmod("player", 0755);
    spawn_each_time(state, "./player", 0);
}

struct program_end {
    int code;
};

// The POSIX host with the player's run left out and the program's end thrown.
class in_process_host : public posix_dos_host, public runtime::process_host {
public:
    int run_child(const std::vector<std::string>&, const child_setup&) override { return 0; }
    void write_output(std::string_view) override { }
    [[noreturn]] void exit_program(uint8_t code) override { throw program_end{code}; }
};

// The file steps of a showing (record, renames, prefixes both ways) in this process.
void file_steps_in_process(benchmark::State& state)
{
    const scratch_dir dir;
    write_stored_advert();
    in_process_host host;
    use_dos_host(host);
    const runtime::scoped_process_host ends_here(host);
    for (auto _ : state) {
        try {
            show_advert();
        } catch (const program_end& end) {
            if (end.code != 0) {
                state.SkipWithError("the showing stopped");
                break;
            }
        }
    }
    use_dos_host(posix_host());
}

#define QV_REPEATED(name)                                                                                              \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)
QV_REPEATED(advlaunch_sequence);
QV_REPEATED(advlaunch_without_player);
QV_REPEATED(advlaunch_start_and_stop);
QV_REPEATED(noop_player_alone);
QV_REPEATED(file_steps_in_process);

#ifdef QV_TAILREC_COM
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
BENCHMARK(dosbox_start_up)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
#endif

} // namespace

BENCHMARK_MAIN();
