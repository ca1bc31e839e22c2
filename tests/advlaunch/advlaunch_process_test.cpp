// advlaunch run as a process in a temporary directory, with small shell players.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/advlaunch/advert_files.h"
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

class advlaunch_process : public dos_test {
protected:
    // Starts advlaunch in its own process group with its output in a file, or with the given
    // standard descriptors closed.
    pid_t start(std::initializer_list<int> closed = {})
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, "../advlaunch.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : closed)
            posix_spawn_file_actions_addclose(&actions, fd);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        char* argv[] = {const_cast<char*>(QV_ADVLAUNCH), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, QV_ADVLAUNCH, &actions, &attr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        return pid;
    }

    // The exit code, or -1 after the launcher had to be killed.
    int wait_for(pid_t pid)
    {
        int status = 0;
        for (auto waited = 0ms; waited < 20s; waited += 10ms) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                output = read_file("../advlaunch.out");
                fs::remove("../advlaunch.out");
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
        dos_test::SetUp();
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
    EXPECT_EQ(dir_names().size(), 6u);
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
        pid_t pid = closed.size() == 1 ? start({STDOUT_FILENO})
            : closed.size() == 2       ? start({STDIN_FILENO, STDOUT_FILENO})
                                       : start({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO});
        EXPECT_EQ(wait_for(pid), 100);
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

} // namespace
