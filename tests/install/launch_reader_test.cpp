// The reader launch and the exit screen over a recording DOS host: the paths handed to the host,
// the programs run and where, and the return to the saved directory at the end.

#include "install/launch_reader.h"
#include "install/exit_screen.h"
#include "install/menu.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/fake_dos_host.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// What the emulator was given for a run: its configuration and the folder its drive C: is.
struct emulator_run {
    std::string config;
    std::string drive_c;
};

// A test calls start() first, as host is empty until then, then launch_reader() or
// show_exit_screen(), and reads what happened from the fake host's records, emulator_runs and the
// console. A test may call start() again for a fresh host.
class launch_reader_test : public ::testing::Test {
protected:
    // A tree that exists only in the test; every file in it is a host executable, but for those
    // named as DOS programs.
    void start(
        const std::string& cwd, const std::set<std::string>& files, const std::set<std::string>& dos_programs = {})
    {
        // The scopes were built on the host that emplace() is about to destroy, so they have to go
        // first when a test starts a second time.
        scopes.reset();
        host.emplace(cwd);
        for (const std::string& file : files) {
            // The literal is split because E is a hex digit: in one piece, the escape would read
            // as \x7fE.
            host->write_file(file,
                "\x7f"
                "ELF");
            host->set_executable(file);
        }
        // Unlike the files above, these are not marked executable and begin with MZ.
        for (const std::string& program : dos_programs)
            host->write_file(program, "MZ");
        // The configuration has to be copied during the run, because launch_reader() closes what
        // it gave the emulator before it returns.
        host->child = [this](const std::vector<std::string>& argv) {
            // An emulator run has three arguments, the second being -conf. A reader run directly
            // has just its own name, such as ./c.exe, and is not recorded here.
            if (argv.size() == 3 && argv[1] == "-conf") {
                const std::string& text = host->shared_texts.at(argv[2]);
                const std::string mount = "mount c \"";
                // Moves past the opening quote, so that the text up to the next quote is the
                // folder: mount c "/MAG" gives /MAG.
                const size_t at = text.find(mount) + mount.size();
                emulator_runs.push_back({text, text.substr(at, text.find('"', at) - at)});
            }
            return 0;
        };
        emulator_runs.clear();
        scopes.emplace(*host);
        crt::use_console(console);
        // saved_dir is not part of the fixture, so a value left by an earlier launch would make
        // the exit screen change directory in a test that launched nothing.
        saved_dir.clear();
    }
    // Each run's program and directory.
    std::vector<std::pair<std::string, std::string>> runs() const
    {
        // Leaves out the arguments, as the emulator's last one is a name that the tests do not
        // fix.
        std::vector<std::pair<std::string, std::string>> found;
        for (const child_run& run : host->runs)
            found.emplace_back(run.program, run.dir);
        return found;
    }

    // The assertion ends this helper at the first wrong cell, but the calling test goes on.
    void expect_whole_screen(text_cell cell)
    {
        for (int y = 1; y <= screen_rows; ++y)
            for (int x = 1; x <= screen_columns; ++x)
                ASSERT_EQ(console.screen().at(x, y), cell) << "at column " << x << ", row " << y;
    }

    fake_console_host console_host_;
    text_console console{console_host_, 0x1E};
    // Declared before scopes, so that it is destroyed after them.
    std::optional<fake_dos_host> host;
    std::vector<emulator_run> emulator_runs;
    // Both scopes get the same host, so directory changes and program runs end up in one record.
    struct host_scopes {
        explicit host_scopes(fake_dos_host& host)
            : dos(host)
            , process(host)
        {
        }
        scoped_dos_host dos;
        runtime::scoped_process_host process;
    };
    std::optional<host_scopes> scopes;
};

constexpr std::string_view hercules[] = {"emu.com", "c.exe"};
constexpr std::string_view cga[] = {"c.exe"};
constexpr std::string_view ega[] = {"e.exe"};

TEST_F(launch_reader_test, runs_the_readers_in_order_from_the_data_directory_on_a_cleared_screen)
{
    start("/MAG", {"/MAG/qv_data/emu.com", "/MAG/qv_data/c.exe"});
    // A small window and another colour are set beforehand, so the checks below show that the
    // launch resets both and clears beyond the window.
    crt::set_window(11, 13, 72, 19);
    crt::set_text_color(10);

    launch_reader(dos::display_adapter::hercules, hercules);

    EXPECT_EQ(saved_dir, "C:\\");
    // One change serves both readers.
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/MAG/qv_data"});
    EXPECT_EQ(host->runs,
        (std::vector<child_run>{
            {"./emu.com", "/MAG/qv_data", {"./emu.com"}}, {"./c.exe", "/MAG/qv_data", {"./c.exe"}}}));
    expect_whole_screen({' ', 0x07});
    EXPECT_EQ(console.window(), (text_window{1, 1, 80, 25}));
    EXPECT_EQ(console.screen().cursor_x, 1);
    EXPECT_EQ(console.screen().cursor_y, 1);
}

// Drive C: is rooted where install started, so every start folder is the root of the drive, at
// any depth on the host.
TEST_F(launch_reader_test, in_the_root_the_doubled_backslash_reaches_the_data_directory)
{
    // Three names of 66 letters, each with its slash, make a path of 201 characters, yet saved_dir
    // stays C:\.
    const std::string deep = "/" + std::string(66, 'a') + "/" + std::string(66, 'b') + "/" + std::string(66, 'c');
    for (const std::string& folder : {std::string("/"), deep}) {
        SCOPED_TRACE(folder);
        // The root already is a slash; adding /qv_data to it would give //qv_data.
        const std::string data = (folder == "/" ? "" : folder) + "/qv_data";
        start(folder, {data + "/c.exe"});
        launch_reader(dos::display_adapter::cga, cga);
        EXPECT_EQ(saved_dir, "C:\\");
        EXPECT_EQ(host->dir_changes, std::vector<std::string>{data});
        EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", data, {"./c.exe"}}}));
    }
}

TEST_F(launch_reader_test, dos_readers_of_one_choice_run_in_one_emulator_on_its_adapter)
{
    const struct {
        dos::display_adapter adapter;
        std::span<const std::string_view> programs;
        const char* machine;
        const char* commands;
    } cases[] = {
        {dos::display_adapter::hercules, hercules, "hercules", "emu.com\nc.exe\nexit\n"},
        {dos::display_adapter::cga, cga, "cga", "c.exe\nexit\n"},
        {dos::display_adapter::ega, ega, "ega", "e.exe\nexit\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const std::string mag = "/MAG";
        // All three programs are present in every case, so the commands can differ only through
        // the launch arguments.
        start(mag, {}, {mag + "/qv_data/emu.com", mag + "/qv_data/c.exe", mag + "/qv_data/e.exe"});
        // Set after start(), which replaces the host and its environment.
        host->environment = {{"XDG_STATE_HOME", "/state"}, {"SDL_VIDEODRIVER", "dummy"}};
        launch_reader(c.adapter, c.programs);
        // Two hercules programs still make a single run, where host executables get one run each.
        EXPECT_EQ(runs(), (std::vector<std::pair<std::string, std::string>>{{"dosbox", mag + "/qv_data"}}));
        // Stops here on an empty list, on which front() would be undefined.
        ASSERT_EQ(host->runs.size(), 1u);
        EXPECT_EQ(host->runs.front().argv.size(), 3u);
        ASSERT_EQ(emulator_runs.size(), 1u);
        const emulator_run& run = emulator_runs.front();
        EXPECT_EQ(run.drive_c, mag);
        // The line ends on both sides make this match a whole line of the configuration.
        EXPECT_NE(run.config.find(std::string("\nmachine=") + c.machine + "\n"), std::string::npos) << run.config;
        EXPECT_TRUE(run.config.ends_with(std::string("c:\ncd \\qv_data\n") + c.commands)) << run.config;
        EXPECT_EQ(host->child_output, "/state/quorvantile08/dosbox.log");
        EXPECT_EQ(host->open_handles(), 0u) << "what the emulator was given is closed after it";
    }
}

TEST_F(launch_reader_test, a_missing_program_or_data_directory_is_passed_over)
{
    start("/MAG", {"/MAG/qv_data/c.exe"});
    launch_reader(dos::display_adapter::hercules, hercules);
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/MAG/qv_data", {"./c.exe"}}}));

    start("/MAG", {"/MAG/c.exe"});
    launch_reader(dos::display_adapter::cga, cga);
    // The record holds attempted changes too: this folder does not exist, and c.exe then runs from
    // /MAG.
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/MAG/qv_data"}) << "tried, failed, not examined";
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/MAG", {"./c.exe"}}}));
}

TEST_F(launch_reader_test, the_exit_screen_returns_to_the_saved_directory_and_ends_with_0)
{
    start("/MAG", {"/MAG/qv_data/c.exe"});
    launch_reader(dos::display_adapter::cga, cga);
    // Starts at -1 so that a plain return from show_exit_screen(), without program_end, fails the
    // check for 0.
    int exit_code = -1;
    try {
        show_exit_screen();
    } catch (const program_end& end) {
        exit_code = end.code;
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(host->dir_changes, (std::vector<std::string>{"/MAG/qv_data", "/MAG/"}));
    EXPECT_EQ(console_host_.sleeps, std::vector<uint16_t>{1500});
    const text_screen& screen = console.screen();
    // Five spaces precede the text on both rows, which puts its first letter in column 6.
    EXPECT_EQ(screen.at(6, 1), (text_cell{'I', 0x0E}));
    EXPECT_EQ(screen.at(6, 2), (text_cell{'S', 0x0E}));
    EXPECT_EQ(screen.at(1, 3), (text_cell{' ', 0x0E}));
    EXPECT_EQ(screen.cursor_x, 1);
    EXPECT_EQ(screen.cursor_y, 3);
}

TEST_F(launch_reader_test, without_a_launch_the_exit_screen_changes_no_directory)
{
    // start() has emptied saved_dir and no launch fills it, so there is no directory to return to.
    start("/MAG", {});
    EXPECT_THROW(show_exit_screen(), program_end);
    EXPECT_TRUE(host->dir_changes.empty());
}

} // namespace
