// The reader launch and the exit screen over a recording DOS host: the paths handed to the host,
// the programs run and where, and the return to the saved directory at the end.

#include "install/launch_reader.h"
#include "install/exit_screen.h"
#include "install/menu.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "platform/dos/dos.h"
#include "platform/dos/posix_dos_host.h"
#include "platform/runtime/runtime.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct program_ended {
    uint8_t code;
};

struct child_run {
    std::string program;
    std::string dir;
    size_t arguments;
    friend bool operator==(const child_run&, const child_run&) = default;
};

// What the emulator was given for a run: its configuration and the folder its drive C: is.
struct emulator_run {
    std::string config;
    std::string drive_c;
};

// A directory tree that exists only in the test; every file in it is a host executable, but for
// those named as DOS programs.
class recording_dos_host : public posix_dos_host, public runtime::process_host {
public:
    recording_dos_host(std::string cwd, std::set<std::string> files, std::set<std::string> dos_programs)
        : cwd_(std::move(cwd))
        , files_(std::move(files))
        , dos_programs_(std::move(dos_programs))
    {
        files_.insert(dos_programs_.begin(), dos_programs_.end());
    }

    std::vector<std::string> dir_changes;
    std::vector<child_run> runs;
    std::vector<emulator_run> emulator_runs;
    std::string child_output;

    int current_dir(std::string& path) override
    {
        path = cwd_;
        return 0;
    }
    int change_dir(const std::string& path) override
    {
        dir_changes.push_back(path);
        const std::string dir = absolute(path);
        if (!is_dir(dir))
            return ENOENT;
        cwd_ = dir;
        return 0;
    }
    int list_dir(const std::string& dir, std::vector<std::string>& names) override
    {
        const std::string base = absolute(dir);
        if (!is_dir(base))
            return ENOENT;
        const std::string prefix = base == "/" ? "/" : base + "/";
        std::set<std::string> found;
        for (const std::string& file : files_)
            if (file.starts_with(prefix))
                found.insert(file.substr(prefix.size(), file.find('/', prefix.size()) - prefix.size()));
        names.assign(found.begin(), found.end());
        return 0;
    }
    int file_head(const std::string& path, std::string& head, bool& executable) override
    {
        if (!files_.contains(absolute(path)))
            return ENOENT;
        const bool dos = dos_programs_.contains(absolute(path));
        head = dos ? "MZ"
                   : "\x7f"
                     "ELF";
        executable = !dos;
        return 0;
    }
    int run_child(const std::vector<std::string>& argv) override
    {
        runs.push_back({argv.at(0), cwd_, argv.size() - 1});
        if (argv.size() == 3 && argv[1] == "-conf") {
            std::ifstream config(argv[2]);
            const std::string text{std::istreambuf_iterator<char>(config), {}};
            const std::string mount = "mount c \"";
            const size_t at = text.find(mount) + mount.size();
            emulator_runs.push_back({text, std::filesystem::read_symlink(text.substr(at, text.find('"', at) - at))});
        }
        return 0;
    }
    int redirect_child_output(const std::string& file) override
    {
        child_output = file;
        return 0;
    }
    void set_child_environment(const std::vector<std::string>&) override { }
    void write_output(std::string_view) override { }
    [[noreturn]] void exit_program(uint8_t code) override { throw program_ended{code}; }

private:
    std::string absolute(const std::string& path) const
    {
        std::string full = path.starts_with("/") ? path : (cwd_ == "/" ? "" : cwd_) + "/" + path;
        while (full.size() > 1 && (full.ends_with("/") || full.ends_with("/.")))
            full.resize(full.ends_with("/") ? full.size() - 1 : full.size() - 2);
        return full.empty() ? "/" : full;
    }
    bool is_dir(const std::string& dir) const
    {
        if (dir == "/")
            return true;
        for (const std::string& file : files_)
            if (file.starts_with(dir + "/"))
                return true;
        return false;
    }

    std::string cwd_;
    std::set<std::string> files_;
    std::set<std::string> dos_programs_;
};

class launch_reader_test : public ::testing::Test {
protected:
    void start(std::string cwd, std::set<std::string> files, std::set<std::string> dos_programs = {})
    {
        process.reset();
        host.emplace(std::move(cwd), std::move(files), std::move(dos_programs));
        use_dos_host(*host);
        process.emplace(*host);
        crt::use_console(console);
        saved_dir.clear();
    }
    void TearDown() override
    {
        process.reset();
        use_dos_host(posix_host());
    }

    void expect_whole_screen(text_cell cell)
    {
        for (int y = 1; y <= screen_rows; ++y)
            for (int x = 1; x <= screen_columns; ++x)
                ASSERT_EQ(console.screen().at(x, y), cell) << "at column " << x << ", row " << y;
    }

    fake_console_host console_host_;
    text_console console{console_host_, 0x1E};
    std::optional<recording_dos_host> host;
    std::optional<runtime::scoped_process_host> process;
};

constexpr std::string_view hercules[] = {"emu.com", "c.exe"};
constexpr std::string_view cga[] = {"c.exe"};
constexpr std::string_view ega[] = {"e.exe"};

TEST_F(launch_reader_test, runs_the_readers_in_order_from_the_data_directory_on_a_cleared_screen)
{
    start("/MAG", {"/MAG/qv_data/emu.com", "/MAG/qv_data/c.exe"});
    crt::set_window(11, 13, 72, 19);
    crt::set_text_color(10);

    launch_reader(dos::display_adapter::hercules, hercules);

    EXPECT_EQ(saved_dir, "C:\\");
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/MAG/qv_data"});
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./emu.com", "/MAG/qv_data", 0}, {"./c.exe", "/MAG/qv_data", 0}}));
    expect_whole_screen({' ', 0x07});
    EXPECT_EQ(console.window(), (text_window{1, 1, 80, 25}));
    EXPECT_EQ(console.screen().cursor_x, 1);
    EXPECT_EQ(console.screen().cursor_y, 1);
}

// Drive C: is rooted where install started, so every start folder is the root of the drive, at
// any depth on the host.
TEST_F(launch_reader_test, in_the_root_the_doubled_backslash_reaches_the_data_directory)
{
    const std::string deep = "/" + std::string(66, 'a') + "/" + std::string(66, 'b') + "/" + std::string(66, 'c');
    for (const std::string& folder : {std::string("/"), deep}) {
        SCOPED_TRACE(folder);
        const std::string data = (folder == "/" ? "" : folder) + "/qv_data";
        start(folder, {data + "/c.exe"});
        launch_reader(dos::display_adapter::cga, cga);
        EXPECT_EQ(saved_dir, "C:\\");
        EXPECT_EQ(host->dir_changes, std::vector<std::string>{data});
        EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", data, 0}}));
    }
}

TEST_F(launch_reader_test, dos_readers_of_one_choice_run_in_one_emulator_on_its_adapter)
{
    std::string state = (std::filesystem::temp_directory_path() / "qv-launch-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(state.data()), nullptr);
    scoped_environment env;
    env.set("XDG_STATE_HOME", state);
    env.set("SDL_VIDEODRIVER", "dummy");
    env.set("QV_DOS_EMULATOR", "");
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
        // The emulator's drive C: is the real folder the recorded tree pretends to be.
        const std::string mag = state;
        start(mag, {}, {mag + "/qv_data/emu.com", mag + "/qv_data/c.exe", mag + "/qv_data/e.exe"});
        launch_reader(c.adapter, c.programs);
        EXPECT_EQ(host->runs, (std::vector<child_run>{{"dosbox", mag + "/qv_data", 2}}));
        ASSERT_EQ(host->emulator_runs.size(), 1u);
        const emulator_run& run = host->emulator_runs.front();
        EXPECT_EQ(run.drive_c, mag);
        EXPECT_NE(run.config.find(std::string("\nmachine=") + c.machine + "\n"), std::string::npos) << run.config;
        EXPECT_TRUE(run.config.ends_with(std::string("c:\ncd \\qv_data\n") + c.commands)) << run.config;
        EXPECT_TRUE(host->child_output.empty()) << "given back after the run";
    }
    std::filesystem::remove_all(state);
}

TEST_F(launch_reader_test, a_missing_program_or_data_directory_is_passed_over)
{
    start("/MAG", {"/MAG/qv_data/c.exe"});
    launch_reader(dos::display_adapter::hercules, hercules);
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/MAG/qv_data", 0}}));

    start("/MAG", {"/MAG/c.exe"});
    launch_reader(dos::display_adapter::cga, cga);
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/MAG/qv_data"}) << "tried, failed, not examined";
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/MAG", 0}}));
}

TEST_F(launch_reader_test, the_exit_screen_returns_to_the_saved_directory_and_ends_with_0)
{
    start("/MAG", {"/MAG/qv_data/c.exe"});
    launch_reader(dos::display_adapter::cga, cga);
    int exit_code = -1;
    try {
        show_exit_screen();
    } catch (const program_ended& end) {
        exit_code = end.code;
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(host->dir_changes, (std::vector<std::string>{"/MAG/qv_data", "/MAG/"}));
    EXPECT_EQ(console_host_.sleeps, std::vector<uint16_t>{1500});
    const text_screen& screen = console.screen();
    EXPECT_EQ(screen.at(6, 1), (text_cell{'I', 0x0E}));
    EXPECT_EQ(screen.at(6, 2), (text_cell{'S', 0x0E}));
    EXPECT_EQ(screen.at(1, 3), (text_cell{' ', 0x0E}));
    EXPECT_EQ(screen.cursor_x, 1);
    EXPECT_EQ(screen.cursor_y, 3);
}

TEST_F(launch_reader_test, without_a_launch_the_exit_screen_changes_no_directory)
{
    start("/MAG", {});
    EXPECT_THROW(show_exit_screen(), program_ended);
    EXPECT_TRUE(host->dir_changes.empty());
}

} // namespace
