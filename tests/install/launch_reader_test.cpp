// The reader launch and the exit screen over a recording DOS host: the paths handed to the host,
// the programs run and where, and the return to the saved directory at the end.

#include "install/launch_reader.h"
#include "install/menu.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "platform/dos/dos.h"
#include "platform/dos/posix_dos_host.h"
#include "tests/support/fake_console_host.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// A directory tree that exists only in the test; every file in it is a host executable.
class recording_dos_host : public posix_dos_host {
public:
    recording_dos_host(std::string cwd, std::set<std::string> files)
        : cwd_(std::move(cwd))
        , files_(std::move(files))
    {
    }

    std::vector<std::string> dir_changes;
    std::vector<child_run> runs;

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
        head = "\x7f"
               "ELF";
        executable = true;
        return 0;
    }
    int run_child(const std::vector<std::string>& argv) override
    {
        runs.push_back({argv.at(0), cwd_, argv.size() - 1});
        return 0;
    }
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
};

class launch_reader_test : public ::testing::Test {
protected:
    void start(std::string cwd, std::set<std::string> files)
    {
        host.emplace(std::move(cwd), std::move(files));
        use_dos_host(*host);
        crt::use_console(console);
        saved_dir.clear();
    }
    void TearDown() override { use_dos_host(posix_host()); }

    void expect_whole_screen(text_cell cell)
    {
        for (int y = 1; y <= screen_rows; ++y)
            for (int x = 1; x <= screen_columns; ++x)
                ASSERT_EQ(console.screen().at(x, y), cell) << "at column " << x << ", row " << y;
    }

    fake_console_host console_host_;
    text_console console{console_host_, 0x1E};
    std::optional<recording_dos_host> host;
};

constexpr std::string_view hercules[] = {"emu.com", "c.exe"};
constexpr std::string_view cga[] = {"c.exe"};

TEST_F(launch_reader_test, runs_the_readers_in_order_from_the_data_directory_on_a_cleared_screen)
{
    start("/MAG", {"/MAG/qv_data/emu.com", "/MAG/qv_data/c.exe"});
    crt::set_window(11, 13, 72, 19);
    crt::set_text_color(10);

    launch_reader(hercules);

    EXPECT_EQ(saved_dir, "C:\\MAG");
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/MAG/qv_data"});
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./emu.com", "/MAG/qv_data", 0}, {"./c.exe", "/MAG/qv_data", 0}}));
    expect_whole_screen({' ', 0x07});
    EXPECT_EQ(console.window(), (text_window{1, 1, 80, 25}));
    EXPECT_EQ(console.screen().cursor_x, 1);
    EXPECT_EQ(console.screen().cursor_y, 1);
}

TEST_F(launch_reader_test, in_the_root_the_doubled_backslash_reaches_the_data_directory)
{
    start("/", {"/qv_data/c.exe"});
    launch_reader(cga);
    EXPECT_EQ(saved_dir, "C:\\");
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/qv_data"});
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/qv_data", 0}}));
}

TEST_F(launch_reader_test, a_missing_program_or_data_directory_is_passed_over)
{
    start("/MAG", {"/MAG/qv_data/c.exe"});
    launch_reader(hercules);
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/MAG/qv_data", 0}}));

    start("/MAG", {"/MAG/c.exe"});
    launch_reader(cga);
    EXPECT_EQ(host->dir_changes, std::vector<std::string>{"/MAG/qv_data"}) << "tried, failed, not examined";
    EXPECT_EQ(host->runs, (std::vector<child_run>{{"./c.exe", "/MAG", 0}}));
}

TEST_F(launch_reader_test, the_exit_screen_returns_to_the_saved_directory_and_ends_with_0)
{
    start("/MAG", {"/MAG/qv_data/c.exe"});
    launch_reader(cga);
    int exit_code = -1;
    try {
        show_exit_screen();
    } catch (const program_ended& end) {
        exit_code = end.code;
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(host->dir_changes, (std::vector<std::string>{"/MAG/qv_data", "/MAG"}));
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
