// advlaunch run as a process in a temporary directory, with small shell players.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "tests/advlaunch/advert_files.h"
#include "advlaunch/advert_journal.h"
#include "advlaunch/data_files.h"
#include "tests/platform/dos/dos_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string recording_player
    = "#!/bin/sh\n"
      "# Recording player of the launcher's tests: notes its arguments and the files it found.\n"
      "printf '%s\\n' \"$#\" \"$@\" > player.args\n"
      "cat pramuzet.act clssnd.voc magic.voc close.fli pro.fli pro1.fli > player.saw\n"
      "exit 3\n";

const std::string waiting_player
    = "#!/bin/sh\n"
      "# Waiting player of the launcher's tests: tells it has started, then waits to be ended.\n"
      "echo started > player.started\n"
      "exec sleep 30\n";

// The error number of the single error line in text, or a note that there is none.
std::string error_number(const std::string& text)
{
    const auto line = parse_error_line(text);
    return line ? line->number : "no error line in \"" + text + "\"";
}

class advlaunch_process : public posix_dos_test {
protected:
    // Starts advlaunch, or a command that runs it, in its own process group with its output in a file
    // and the given standard descriptors closed.
    pid_t start(std::vector<std::string> command = {QV_ADVLAUNCH}, const std::vector<int>& closed = {},
        const char* out = "../advlaunch.out")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : closed)
            posix_spawn_file_actions_addclose(&actions, fd);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        return pid;
    }

    // The exit code, or -1 after the launcher had to be killed.
    int wait_for(pid_t pid, const char* out = "../advlaunch.out")
    {
        int status = 0;
        for (auto waited = 0ms; waited < 20s; waited += 10ms) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                output = read_file(out);
                fs::remove(out);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "advlaunch did not end";
        return -1;
    }

    // advlaunch runs in a subdirectory so its output file stays out of the advert's directory.
    void SetUp() override
    {
        posix_dos_test::SetUp();
        fs::create_directory("advert");
        fs::current_path("advert");
    }

    int run(const std::string& player)
    {
        player_ = player;
        return wait_for(start());
    }

    void expect_file(const char* name, const std::string& content) { EXPECT_EQ(read_file(name), content) << name; }
    std::string stored(size_t row) const { return stored_content(row, player_); }
    std::string plain(size_t row) const { return plain_content(row, player_); }

    void expect_all_stored()
    {
        for (size_t row = 0; row < data_file_table.size(); ++row)
            expect_file(data_file_table[row].stored_name, stored(row));
    }

    std::string output;
    std::string player_;
};

TEST_F(advlaunch_process, round_trip_restores_every_byte)
{
    write_stored_advert(recording_player);
    EXPECT_EQ(run(recording_player), 0) << "the player's own code 3 is not looked at";
    EXPECT_EQ(output, "");
    EXPECT_EQ(read_file("player.args"), "1\npramuzet.act\n");
    std::string plain_media;
    for (size_t row = 1; row < data_file_table.size(); ++row)
        plain_media += plain(row);
    EXPECT_EQ(read_file("player.saw"), plain_media);
    expect_all_stored();
    EXPECT_EQ(dir_names().size(), 9u);
}

TEST_F(advlaunch_process, player_that_cannot_run_still_ends_with_0)
{
    write_stored_advert(recording_player);
    ::chmod("1.dat", 0644);
    EXPECT_EQ(run(recording_player), 0);
    EXPECT_FALSE(fs::exists("player.args"));
    expect_all_stored();
}

TEST_F(advlaunch_process, missing_3_dat_stops_with_2)
{
    write_stored_advert(recording_player);
    fs::remove("3.dat");
    EXPECT_EQ(run(recording_player), 2);
    EXPECT_EQ(error_number(output), "002");
    expect_file("pramuzet.exe", stored(0));
    expect_file("pramuzet.act", stored(1));
    for (size_t row = 3; row < data_file_table.size(); ++row)
        expect_file(data_file_table[row].stored_name, stored(row));
    EXPECT_EQ(dir_names().size(), 6u + 1) << "the record of the showing stays";
    EXPECT_TRUE(fs::exists(journal_name));
}

TEST_F(advlaunch_process, existing_working_name_stops_with_5)
{
    write_stored_advert(recording_player);
    write_file("pramuzet.exe", "a plain player");
    EXPECT_EQ(run(recording_player), 5);
    EXPECT_EQ(error_number(output), "005");
    EXPECT_EQ(read_file("pramuzet.exe"), "a plain player");
    expect_all_stored();
}

TEST_F(advlaunch_process, read_only_file_stops_with_5)
{
    write_stored_advert(recording_player);
    ::chmod("4.dat", 0444);
    EXPECT_EQ(run(recording_player), 5);
    EXPECT_EQ(error_number(output), "005");
    for (size_t row = 0; row < data_file_table.size(); ++row)
        expect_file(data_file_table[row].working_name, row < 3 ? plain(row) : stored(row));
}

TEST_F(advlaunch_process, short_file_stops_with_100_and_keeps_its_length)
{
    write_stored_advert(recording_player);
    const std::string short_plain = "0123456789";
    write_file("5.dat", flipped(short_plain, 0, short_plain.size()));
    EXPECT_EQ(run(recording_player), 100);
    EXPECT_EQ(error_number(output), "100");
    for (size_t row = 0; row < data_file_table.size(); ++row)
        if (row != 4)
            expect_file(data_file_table[row].working_name, row < 4 ? plain(row) : stored(row));
    EXPECT_EQ(read_file("close.fli"), short_plain);
}

// A closed standard stream is never a data file's handle, so the error line cannot land in one.
TEST_F(advlaunch_process, closed_standard_streams_keep_the_error_line_out_of_the_data_files)
{
    const std::vector<int> cases[] = {{STDOUT_FILENO}, {STDIN_FILENO, STDOUT_FILENO}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(testing::Message() << closed.size() << " closed");
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_stored_advert(recording_player);
        write_file("7.dat", stored(6).substr(0, 10));
        std::vector<size_t> lengths;
        for (size_t row = 0; row < data_file_table.size(); ++row)
            lengths.push_back(read_file(data_file_table[row].stored_name).size());
        EXPECT_EQ(wait_for(start({QV_ADVLAUNCH}, closed)), 100);
        for (size_t row = 0; row < data_file_table.size(); ++row)
            EXPECT_EQ(read_file(data_file_table[row].working_name).size(), lengths[row])
                << data_file_table[row].working_name;
    }
}

// A request that reaches the launcher while the player runs ends the player; the launcher then
// hides the files and ends with 255.
TEST_F(advlaunch_process, break_and_termination_during_the_player)
{
    struct request {
        int sig;
        bool to_group; // as the terminal sends a keyboard break
    };
    for (const request r : {request{SIGTERM, false}, request{SIGINT, true}, request{SIGHUP, false}}) {
        SCOPED_TRACE(r.sig);
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_stored_advert(waiting_player);
        player_ = waiting_player;
        const pid_t pid = start();
        for (auto waited = 0ms; !fs::exists("player.started") && waited < 10s; waited += 10ms)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(fs::exists("player.started"));
        ::kill(r.to_group ? -pid : pid, r.sig);
        EXPECT_EQ(wait_for(pid), 255);
        EXPECT_EQ(output, "");
        expect_all_stored();
    }
}

// Killed while the player runs (the player kills it), then started again: the second run puts the
// files back and shows the advert once more.
TEST_F(advlaunch_process, a_kill_during_the_player_is_undone_by_the_next_run)
{
    const std::string killing_player = "#!/bin/sh\n"
                                       "# Kills the launcher the first time it is run.\n"
                                       "if [ -e ../kill-launcher ]; then rm ../kill-launcher; kill -KILL $PPID; fi\n"
                                       "exit 0\n"
        + std::string(40, '#') + "\n";
    write_stored_advert(killing_player);
    write_file("../kill-launcher", "");
    EXPECT_EQ(run(killing_player), -1);
    EXPECT_FALSE(fs::exists("../kill-launcher"));
    EXPECT_TRUE(fs::exists(journal_name));
    EXPECT_TRUE(fs::exists("pramuzet.exe"));
    EXPECT_EQ(run(killing_player), 0);
    expect_all_stored();
    EXPECT_EQ(dir_names().size(), data_file_table.size());
}

// Also keeps a sanitizer build's leak check, which cannot run under a tracer, from failing the launcher.
const std::string trace_calls = "trace=openat,write,pwrite64,renameat2,unlink,fsync,fdatasync";

bool strace_works()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
    return std::system("strace -o /dev/null true > /dev/null 2>&1") == 0;
}

// SIGKILL at the system call level, in the launcher itself, then a second run. The first write is
// the record's own, so that one leaves a record cut short; the next seven are the unscrambled
// prefixes, the seven after the player the scrambled ones.
TEST_F(advlaunch_process, a_kill_at_a_system_call_is_undone_by_the_next_run)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not available or may not trace";
    const std::pair<const char*, int> points[] = {{"pwrite64", 1}, {"renameat2", 1}, {"renameat2", 5}, {"pwrite64", 2},
        {"pwrite64", 5}, {"pwrite64", 8}, {"pwrite64", 9}, {"pwrite64", 15}, {"renameat2", 8}, {"renameat2", 14}};
    const std::string player = "#!/bin/sh\n" + std::string(120, '#') + "\n";
    for (const auto& [call, nth] : points) {
        SCOPED_TRACE(testing::Message() << call << " #" << nth);
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_stored_advert(player);
        player_ = player;
        const std::string inject = "inject=" + std::string(call) + ":signal=SIGKILL:when=" + std::to_string(nth);
        EXPECT_EQ(wait_for(start(
                      {"strace", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e", inject, QV_ADVLAUNCH})),
            -1)
            << "strace ends as the launcher did";
        EXPECT_TRUE(fs::exists(journal_name));
        EXPECT_EQ(run(player), 0);
        expect_all_stored();
        EXPECT_EQ(dir_names().size(), data_file_table.size());
        if (HasFailure())
            return;
    }
}

// The record is complete and flushed, file and directory, before the first rename.
TEST_F(advlaunch_process, the_record_is_on_the_disk_before_anything_changes)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not available or may not trace";
    const std::string player = "#!/bin/sh\n" + std::string(120, '#') + "\n";
    write_stored_advert(player);
    player_ = player;
    EXPECT_EQ(wait_for(start(
                  {"strace", "-o", "../trace", "-e", "trace=openat,pwrite64,fsync,renameat2,unlink", QV_ADVLAUNCH})),
        0);
    std::ifstream trace("../trace");
    std::vector<std::string> calls;
    for (std::string line; std::getline(trace, line);)
        if (line.find(journal_name) != std::string::npos || line.starts_with("fsync") || line.starts_with("renameat2"))
            calls.push_back(line.substr(0, line.find('(')));
    fs::remove("../trace");
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
        (std::vector<std::string>{"openat", "fsync", "fsync", "renameat2"}))
        << "created, its bytes and its directory flushed, then the first rename";
    expect_all_stored();
}

// A power cut after the launcher's end must find the advert stored: the record goes only after every
// rewritten prefix and rename is on the disk, and its removal is flushed too.
TEST_F(advlaunch_process, the_record_goes_only_after_everything_is_on_the_disk)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not available or may not trace";
    const std::string player = "#!/bin/sh\n" + std::string(120, '#') + "\n";
    write_stored_advert(player);
    player_ = player;
    EXPECT_EQ(wait_for(start({"strace", "-o", "../trace", "-y", "-e", trace_calls, QV_ADVLAUNCH})), 0);
    const std::string dir = fs::canonical(".").string();
    const std::vector<std::string> operations = operations_of_trace(read_file("../trace"), dir);
    fs::remove("../trace");
    EXPECT_EQ(durable_order_fault(operations, dir, dir + "/" + journal_name), "");
    EXPECT_GE(std::count(operations.begin(), operations.end(), "rename " + dir + "/pramuzet.exe " + dir + "/1.dat"), 1);
    expect_all_stored();
}

// Waits until the test lets it end, ten seconds at most.
const std::string held_player = "#!/bin/sh\n"
                                "# Held player of the launcher's tests.\n"
                                "i=0\n"
                                "while [ ! -e ../release ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i + 1)); done\n";

// Two launchers started together in one folder, at varied offsets: one shows the advert, the other
// waits for the folder, then stops with 32 without touching anything; the advert ends as stored.
TEST_F(advlaunch_process, two_launchers_in_one_folder_show_it_once)
{
    write_stored_advert(held_player);
    player_ = held_player;
    const auto stored_files = dir_names();
    const int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const pid_t first = start({QV_ADVLAUNCH}, {}, "../first.out");
        std::this_thread::sleep_for(std::chrono::microseconds(round * 700));
        const pid_t second = start({QV_ADVLAUNCH}, {}, "../second.out");
        // Either one may have the folder first; the other one ends first.
        pid_t stopped = 0;
        int status = 0;
        for (auto waited = 0ms; waited < 10s && stopped <= 0; waited += 5ms) {
            stopped = ::waitpid(-1, &status, WNOHANG);
            if (stopped == 0)
                std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(stopped == first || stopped == second) << stopped;
        const bool first_stopped = stopped == first;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 32) << status;
        const std::string out = read_file(first_stopped ? "../first.out" : "../second.out");
        EXPECT_EQ(error_number(out), "032");
        write_file("../release", "");
        EXPECT_EQ(wait_for(first_stopped ? second : first, first_stopped ? "../second.out" : "../first.out"), 0);
        fs::remove("../release");
        fs::remove("../first.out");
        fs::remove("../second.out");
        expect_all_stored();
        EXPECT_EQ(dir_names(), stored_files);
        if (HasFailure())
            return;
    }
    // With a player that ends at once, the second waits for the first and shows the advert in turn.
    const std::string quick_player = "#!/bin/sh\nexit 0\n" + std::string(120, '#') + "\n";
    for (const std::string& name : dir_names())
        fs::remove(name);
    write_stored_advert(quick_player);
    player_ = quick_player;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "quick round " << round);
        const pid_t first = start({QV_ADVLAUNCH}, {}, "../first.out");
        std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
        const pid_t second = start({QV_ADVLAUNCH}, {}, "../second.out");
        EXPECT_EQ(wait_for(first, "../first.out"), 0);
        EXPECT_EQ(wait_for(second, "../second.out"), 0);
        expect_all_stored();
        EXPECT_EQ(dir_names(), stored_files);
        if (HasFailure())
            return;
    }
}

// A repair beside a showing, and a second launcher while the first is held inside a file step: both
// stop without touching the folder, and the showing ends as usual.
TEST_F(advlaunch_process, a_showing_keeps_the_folder_to_itself)
{
    write_stored_advert(held_player);
    player_ = held_player;
    const pid_t showing = start({QV_ADVLAUNCH}, {}, "../first.out");
    for (auto waited = 0ms; waited < 5s && !fs::exists("clssnd.voc"); waited += 5ms)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    std::string err;
    const int repair = std::system((std::string(QV_ADVPACK) + " --repair . 2> ../repair.err").c_str());
    EXPECT_TRUE(WIFEXITED(repair) && WEXITSTATUS(repair) == 4) << repair;
    EXPECT_NE(read_file("../repair.err").find("another advlaunch or advpack is at work"), std::string::npos);
    fs::remove("../repair.err");
    EXPECT_TRUE(fs::exists("pramuzet.exe") && fs::exists(journal_name)) << "the showing's files are left alone";
    write_file("../release", "");
    EXPECT_EQ(wait_for(showing, "../first.out"), 0);
    expect_all_stored();

    if (!strace_works())
        GTEST_SKIP() << "strace is not available or may not trace";
    // Held for 1.5 s at its second write, the first unscrambled prefix, longer than the wait.
    const pid_t held = start({"strace", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                                 "inject=pwrite64:delay_enter=1500000:when=2", QV_ADVLAUNCH},
        {}, "../first.out");
    for (auto waited = 0ms; waited < 5s && !fs::exists("pramuzet.exe"); waited += 5ms)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(wait_for(start({QV_ADVLAUNCH}, {}, "../second.out"), "../second.out"), 32);
    EXPECT_EQ(error_number(output), "032");
    EXPECT_EQ(wait_for(held, "../first.out"), 0);
    fs::remove("../release");
    expect_all_stored();
}

// A break that reaches the launcher alone while the player runs waits for the player: the player ends as
// usual, the files are hidden, and then the break ends the launcher. Ctrl-\ during the player is the player's.
TEST_F(advlaunch_process, a_break_during_the_player_is_the_players)
{
    const std::string player = "#!/bin/sh\n"
                               "# Tells it has started, then waits until the test lets it end.\n"
                               "echo started > player.started\n"
        + held_player.substr(held_player.find("i=0"));
    for (const auto& [sig, exit_code] : {std::pair{SIGINT, 255}, std::pair{SIGQUIT, 0}}) {
        SCOPED_TRACE(sig);
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_stored_advert(player);
        player_ = player;
        const pid_t pid = start();
        for (auto waited = 0ms; !fs::exists("player.started") && waited < 10s; waited += 10ms)
            std::this_thread::sleep_for(10ms);
        ::kill(pid, sig);
        std::this_thread::sleep_for(100ms);
        write_file("../release", "");
        EXPECT_EQ(wait_for(pid), exit_code);
        fs::remove("../release");
        fs::remove("player.started");
        expect_all_stored();
    }
}

// The record is written wherever the disk allows it: a dangling link among the files does not keep
// it from covering the other six, and a record past the file size limit is dropped without taking
// SIGXFSZ for a break.
TEST_F(advlaunch_process, the_record_is_written_whenever_the_disk_allows)
{
    write_stored_advert(recording_player);
    fs::remove("7.dat");
    fs::create_symlink("nowhere", "7.dat");
    EXPECT_EQ(run(recording_player), 2);
    EXPECT_TRUE(fs::exists(journal_name));
    EXPECT_TRUE(fs::is_symlink("pro1.fli"));
    EXPECT_EQ(std::system((std::string(QV_ADVPACK) + " --repair . 2> /dev/null").c_str()), 0);
    EXPECT_TRUE(fs::is_symlink("7.dat"));
    for (size_t row = 0; row + 1 < data_file_table.size(); ++row)
        expect_file(data_file_table[row].stored_name, stored(row));

    fs::remove("7.dat");
    write_stored_advert(recording_player);
    // dash and bash count ulimit -f in 512-byte blocks: the record is larger, the prefixes lie below.
    ASSERT_GT(encode_journal(*journal_of_stored_files(current_dos_host())).size(), 512u);
    EXPECT_EQ(wait_for(start({"/bin/sh", "-c", std::string("ulimit -f 1 && exec ") + QV_ADVLAUNCH})), 0);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(fs::exists("player.args")) << "the player ran";
    expect_all_stored();
    EXPECT_FALSE(fs::exists(journal_name));
}

// On a full disk the record cannot be written and the showing goes on without it. Run in a mount
// namespace of its own on a small tmpfs, filled up; skipped where that cannot be made.
TEST_F(advlaunch_process, on_a_full_disk_the_showing_goes_on_without_the_record)
{
    fs::create_directory("../full");
    if (std::system("unshare -m sh -c 'mount -t tmpfs -o size=64k qv_full ../full' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace with a tmpfs to be had";
    const std::string player = "#!/bin/sh\nexit 0\n" + std::string(120, '#') + "\n";
    write_stored_advert(player);
    player_ = player;
    fs::create_directory("../after");
    const std::string script
        = "set -e; mount -t tmpfs -o size=64k qv_full ../full; cp -p [1-7].dat ../full; cd ../full; "
          "head -c 1048576 /dev/zero > filler 2> /dev/null || true; "
          "set +e; timeout 20 "
        + std::string(QV_ADVLAUNCH)
        + " > ../advlaunch.out; echo $? > ../code; set -e; ls -A > ../names; cp -p [1-7].dat ../after";
    ASSERT_EQ(std::system(("unshare -m sh -c '" + script + "'").c_str()), 0) << script;
    EXPECT_EQ(read_file("../code"), "0\n");
    EXPECT_EQ(read_file("../advlaunch.out"), "");
    std::string names = "1.dat\n2.dat\n3.dat\n4.dat\n5.dat\n6.dat\n7.dat\nfiller\n";
    EXPECT_EQ(read_file("../names"), names) << "no record, nothing revealed";
    for (size_t row = 0; row < data_file_table.size(); ++row)
        EXPECT_EQ(read_file(std::string("../after/") + data_file_table[row].stored_name), stored(row)) << row;
    for (const char* made : {"../full", "../after", "../code", "../names", "../advlaunch.out"})
        fs::remove_all(made);
}

// The launcher is started with only the standard descriptors allowed, so its first open fails.
TEST_F(advlaunch_process, too_many_open_files_stops_with_4)
{
#ifndef QV_ADVLAUNCH_STATIC
    GTEST_SKIP() << "a dynamically linked launcher cannot even be loaded without a free descriptor";
#endif
    write_stored_advert(recording_player);
    player_ = recording_player;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int out = ::open("../advlaunch.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::close(out);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        const rlimit only_standard{3, 3};
        ::setrlimit(RLIMIT_NOFILE, &only_standard);
        ::execl(QV_ADVLAUNCH, QV_ADVLAUNCH, nullptr);
        ::_exit(127);
    }
    EXPECT_EQ(wait_for(pid), 4);
    EXPECT_EQ(error_number(output), "004");
    expect_all_stored();
    EXPECT_EQ(dir_names().size(), data_file_table.size());
}

// A FIFO as a data file is refused when it would be opened instead of being waited on; a second
// run puts the revealed files back and meets the same stop.
TEST_F(advlaunch_process, a_fifo_as_a_data_file_stops_with_5)
{
    write_stored_advert(recording_player);
    fs::remove("3.dat");
    ASSERT_EQ(::mkfifo("3.dat", 0644), 0);
    for (int run_number = 1; run_number <= 2; ++run_number) {
        SCOPED_TRACE(run_number);
        EXPECT_EQ(run(recording_player), 5);
        EXPECT_EQ(error_number(output), "005");
        for (size_t row = 0; row < data_file_table.size(); ++row)
            if (row != 2)
                expect_file(data_file_table[row].working_name, row < 2 ? plain(row) : stored(row));
        EXPECT_EQ(fs::status("clssnd.voc").type(), fs::file_type::fifo);
        EXPECT_FALSE(fs::exists("player.args"));
    }
}

} // namespace
