// A lost display or a window destroyed by another client is a close: the program ends at once with
// the close's exit code, says nothing of X, and leaves the terminal's modes as they were.

#include <gtest/gtest.h>

// After GoogleTest: Xlib defines None.
#include "tests/support/child_process.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/pty_session.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bbs::testing::child_process;
using bbs::testing::command_output;
using bbs::testing::xvfb_display;
using clock_type = std::chrono::steady_clock;

namespace {

// server_ended takes the whole X server away through its test object; the other two leave the
// server running and act on the program's window with xdotool.
enum class loss { server_ended, client_killed, window_destroyed };
// The form picks the program, its window title and the exit code expected of its close.
// menu_on_terminal runs in a pseudo-terminal, the other two without a terminal and with their
// output in a file.
enum class program_form { menu_without_terminal, menu_on_terminal, advert };

struct loss_case {
    const char* name;
    program_form form;
    loss how;
};

// Each case starts a new server and program this many times, so that the median and the slowest
// time at the end rest on more than one sample.
constexpr int rounds = 20;
// Far above the limits of 100 ms and 1000 ms checked at the end, so a program that ends late is
// reported with its measured time and not as still running.
constexpr auto patience = 10s;

// A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares the four flag words; control characters and line speeds are left out.
bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

class display_loss : public ::testing::TestWithParam<loss_case> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's in place, so it needs a writable string,
        // which then holds the folder's path.
        std::string pattern = (fs::temp_directory_path() / "display-loss-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// Ends the window's display as the case says, while the program runs; false when the helper failed.
bool take_away(xvfb_display& x, Window window, loss how)
{
    // No client is needed here, and none could connect afterwards.
    if (how == loss::server_ended) {
        x.end_server();
        return true;
    }
    // xdotool's windowkill is XKillClient; windowclose is XDestroyWindow.
    const char* command = how == loss::client_killed ? "windowkill" : "windowclose";
    // timeout bounds the helper at five seconds, so an xdotool that hangs cannot stall the round.
    command_output({"timeout", "5", "xdotool", command, std::to_string(window)}, {x.display_variable()});
    return true;
}

} // namespace

TEST_P(display_loss, ends_the_program_as_its_close_does_at_once_and_quietly)
{
    const loss_case c = GetParam();
    const bool menu = c.form != program_form::advert;
    const std::string program = menu ? INSTALL_PROGRAM : BBSADVERT_PROGRAM;
    const std::string title = menu ? "install - Quorvantile #08" : "bbsadvert";
    // The two programs report a closed window differently: 255 from the menu, 0 from the advert.
    const int close_code = menu ? 255 : 0;
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A server of its own for each round, because server_ended leaves none to reuse. It is
        // declared before the program's handles and so is destroyed after them.
        xvfb_display x;
        // A sanitized build's leak check at the exit takes longer than the end itself: it is the other
        // window tests' to do.
        const std::vector<std::string> environment = {x.display_variable(), "WAYLAND_DISPLAY=", "QV_CONSOLE=window",
            "QV_WINDOW_GEOMETRY=", "LSAN_OPTIONS=detect_leaks=0"};
        const fs::path output = folder_ / "output";
        // One of the two is filled in each round; whether on_terminal holds a session decides
        // further down how the end is awaited and where the output is read.
        std::optional<child_process> alone;
        std::optional<pty_session> on_terminal;
        if (c.form == program_form::menu_on_terminal) {
            pty_options options;
            options.program = program;
            options.working_dir = folder_;
            options.environment = environment;
            options.environment.insert(options.environment.end(), {"TERM=xterm-256color", "HOME=" + folder_.string()});
            on_terminal.emplace(options);
        } else {
            // The words after the script become $0, $1 and $2: the folder, the program and the
            // output file. setsid takes the program away from the terminal the tests run on, and
            // exec puts it in the shell's place, so no shell is left to turn a signal into an exit
            // code.
            alone.emplace(std::vector<std::string>{"setsid", "sh", "-c", "cd \"$0\" && exec \"$1\" >\"$2\" 2>&1",
                              folder_.string(), program, output.string()},
                environment);
        }
        // The loss must hit a program whose window exists; waiting for it here also keeps the
        // start-up out of the measured time.
        const auto window = x.find_window(title, patience);
        ASSERT_TRUE(window) << "no window " << title;
        // Started before the loss, so for the two xdotool cases the helper's own run counts
        // towards the limits.
        const auto start = clock_type::now();
        ASSERT_TRUE(take_away(x, *window, c.how));
        std::optional<int> exit_code;
        std::string said;
        if (on_terminal) {
            const auto end = on_terminal->wait_exit(patience);
            ASSERT_TRUE(end) << "still running";
            // Taken straight after the wait, before the output and the modes are read, so that
            // those checks add nothing to it.
            ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
            exit_code = end->exit_code;
            said = on_terminal->output();
            // Compared once the program has ended, when nothing more can restore the modes.
            EXPECT_TRUE(same_modes(on_terminal->terminal_modes(), on_terminal->modes_at_start()));
        } else {
            const auto status = alone->wait_for(patience);
            ASSERT_TRUE(status) << "still running";
            ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
            // A wait status carries an exit code only after a normal exit. After a signal
            // exit_code stays empty, and an empty optional equals no number, so the comparison
            // below fails as well.
            if (WIFEXITED(*status))
                exit_code = WEXITSTATUS(*status);
            else
                ADD_FAILURE() << "ended by signal " << WTERMSIG(*status);
            said = read_file(output);
        }
        EXPECT_EQ(exit_code, close_code);
        // Fragments of what Xlib's own error handlers print, such as "X Error of failed request:
        // BadWindow".
        for (const char* xlib_text : {"X Error", "XIO", "Xlib", "BadWindow"})
            EXPECT_EQ(said.find(xlib_text), std::string::npos) << said;
    }
    // A failed ASSERT has left the test before this point, so all 20 times are here: once sorted,
    // ms[10] is the eleventh smallest and the last is the slowest.
    std::sort(ms.begin(), ms.end());
    EXPECT_LE(ms[ms.size() / 2], 100) << "median end after the loss, in ms";
    EXPECT_LE(ms.back(), 1000) << "slowest end after the loss, in ms";
}

// Three forms times three losses. The name becomes part of the test's name, so it must be unique
// and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, display_loss,
    ::testing::Values(loss_case{"menu_alone_server_ended", program_form::menu_without_terminal, loss::server_ended},
        loss_case{"menu_alone_client_killed", program_form::menu_without_terminal, loss::client_killed},
        loss_case{"menu_alone_window_destroyed", program_form::menu_without_terminal, loss::window_destroyed},
        loss_case{"menu_on_terminal_server_ended", program_form::menu_on_terminal, loss::server_ended},
        loss_case{"menu_on_terminal_client_killed", program_form::menu_on_terminal, loss::client_killed},
        loss_case{"menu_on_terminal_window_destroyed", program_form::menu_on_terminal, loss::window_destroyed},
        loss_case{"advert_server_ended", program_form::advert, loss::server_ended},
        loss_case{"advert_client_killed", program_form::advert, loss::client_killed},
        loss_case{"advert_window_destroyed", program_form::advert, loss::window_destroyed}),
    [](const ::testing::TestParamInfo<loss_case>& info) { return std::string(info.param.name); });
