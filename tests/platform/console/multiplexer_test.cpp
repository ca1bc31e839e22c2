// The programs in the terminal multiplexers people run them in, tmux and GNU screen, each with its own
// TERM, with an xterm TERM, and with COLORTERM inherited from a 24-bit terminal outside. The multiplexer
// runs on a pseudo terminal read through libvterm, the user's terminal as it were, and what that shows is
// compared with the PC's screen cell by cell. Every helper runs under a time limit and is stopped by its
// process id.

#include "tests/install/install_screens.h"
#include "tests/support/program_path.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_comparison.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto patience = 15s;

// Runs a command with exactly the given environment, for at most `limit`; its standard output.
std::string run_for(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    std::chrono::milliseconds limit = 5s)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args, env;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : environment)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    close(out[1]);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (pid > 0) {
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    return output;
}

// A multiplexer on a pseudo terminal read through libvterm, as a user's terminal shows it: tmux (without
// its status line) or GNU screen, with its server's socket in a temporary folder. The server, which
// leaves its client's process, is stopped through its socket and then by its process id.
class multiplexed {
public:
    multiplexed(bool screen, const std::string& command, const fs::path& folder, const std::string& colorterm)
        : screen_(screen)
        , environment_{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
              "HOME=" + folder.string(), "TMUX_TMPDIR=" + folder.string(), "SCREENDIR=" + (folder / "screen").string(),
              "LANG=C.UTF-8", "TERM=xterm-256color", "COLORTERM=" + colorterm}
    {
        pty_options options;
        options.program = found_in_path(screen ? "screen" : "tmux");
        options.arguments = screen ? std::vector<std::string>{"-c", "/dev/null", "-S", "qv", "sh", "-c", command}
                                   : std::vector<std::string>{"-L", "qv", "-f", "/dev/null", "new-session", command,
                                       ";", "set-option", "-g", "status", "off"};
        // The terminal outside, like one that sets COLORTERM, shows 24-bit colour.
        if (!screen && !colorterm.empty())
            options.arguments.insert(options.arguments.begin(), {"-T", "RGB"});
        options.environment = environment_;
        session_.emplace(options);
    }
    ~multiplexed()
    {
        pid_t server = -1;
        if (screen_) {
            // "12345.qv (Attached)"
            const std::string listed = run_for({"screen", "-ls"}, environment_);
            const size_t dot = listed.find(".qv");
            size_t start = dot;
            while (
                start != std::string::npos && start > 0 && std::isdigit(static_cast<unsigned char>(listed[start - 1])))
                --start;
            if (dot != std::string::npos && start < dot)
                server = std::atoi(listed.substr(start, dot - start).c_str());
            run_for({"screen", "-S", "qv", "-X", "quit"}, environment_);
        } else {
            const std::string pid = run_for({"tmux", "-L", "qv", "display-message", "-p", "#{pid}"}, environment_);
            server = pid.empty() ? -1 : std::atoi(pid.c_str());
            run_for({"tmux", "-L", "qv", "kill-server"}, environment_);
        }
        session_.reset();
        for (int i = 0; server > 0 && i < 20 && kill(server, 0) == 0; ++i)
            std::this_thread::sleep_for(50ms);
        if (server > 0 && kill(server, 0) == 0)
            kill(server, SIGKILL);
    }
    multiplexed(const multiplexed&) = delete;
    multiplexed& operator=(const multiplexed&) = delete;

    void keys(const std::string& keys) { session_->send(keys); }
    // Waits until `check` finds nothing wrong with the screen; what it found last.
    std::string wait_for(const std::function<std::string(const vterm_screen&)>& check)
    {
        std::string differences = "nothing shown";
        session_->wait_until(
            [&] {
                differences = check(session_->screen());
                return differences.empty();
            },
            patience);
        return differences;
    }

private:
    bool screen_;
    std::vector<std::string> environment_;
    std::optional<pty_session> session_;
};

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

struct multiplexer_case {
    const char* name;
    bool in_screen; // GNU screen inside the tmux pane
    const char* term; // TERM the program gets; empty for the multiplexer's own
    const char* colorterm;
    color_mode shown;
};

void PrintTo(const multiplexer_case& c, std::ostream* out)
{
    *out << c.name;
}

const multiplexer_case multiplexer_cases[] = {
    {"tmux", false, "", "", color_mode::ansi16},
    {"tmux_with_an_xterm_term", false, "xterm-256color", "", color_mode::ansi16},
    {"tmux_with_colorterm", false, "", "truecolor", color_mode::truecolor},
    // The 8 colours of TERM=screen with bright as bold reach the outer terminal as the bright colours.
    {"screen", true, "", "", color_mode::ansi16},
    {"screen_with_an_xterm_term", true, "xterm-256color", "", color_mode::ansi16},
    {"screen_with_colorterm", true, "", "truecolor", color_mode::ansi16},
    {"screen_with_an_xterm_term_and_colorterm", true, "xterm-256color", "truecolor", color_mode::ansi16},
};

struct multiplexer_test : ::testing::TestWithParam<multiplexer_case> {
    void SetUp() override
    {
        if (found_in_path(GetParam().in_screen ? "screen" : "tmux").empty())
            GTEST_SKIP() << (GetParam().in_screen ? "GNU screen" : "tmux") << " is not installed";
        fs::create_directory(scratch.path() / "screen", ec);
        fs::permissions(scratch.path() / "screen", fs::perms::owner_all, ec);
    }
    // The program started the way a user would, from a shell that prints a prompt when it ends.
    std::string command(const std::string& program) const
    {
        const multiplexer_case& c = GetParam();
        std::string line = "cd " + quoted(scratch.path().string()) + " && env";
        if (*c.term)
            line += " TERM=" + std::string(c.term);
        return line + " " + quoted(program) + "; printf 'PROMPT$ '; sleep 60";
    }

    temp_dir scratch{"multiplexer-test"};
    std::error_code ec;
};

TEST_P(multiplexer_test, the_menu_and_the_exit_screen_show_cell_by_cell)
{
    const multiplexer_case& c = GetParam();
    multiplexed pane(c.in_screen, command(INSTALL_PROGRAM), scratch.path(), c.colorterm);
    const text_screen menu = menu_screen_cells(false);
    const std::string menu_differences
        = pane.wait_for([&](const vterm_screen& screen) { return screen_differences(menu, screen, c.shown); });
    EXPECT_EQ(menu_differences, "") << "the menu";

    pane.keys("@");
    const text_screen exit_screen = exit_screen_cells(1);
    // After the prompt: the exit screen stays above it, and the prompt is in the terminal's own colours.
    const std::string exit_differences = pane.wait_for([&](const vterm_screen& screen) {
        std::string prompt;
        for (int x = 0; x < 8; ++x)
            prompt += static_cast<char>(screen.cell(2, x).glyph);
        if (prompt != "PROMPT$ ")
            return std::string("no prompt yet: ") + prompt;
        std::ostringstream wrong;
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 80; ++x)
                if (!cell_matches(exit_screen.at(x + 1, row + 1), screen.cell(row, x), c.shown,
                        pc::cp437_glyph(exit_screen.at(x + 1, row + 1).character)))
                    wrong << "cell " << x + 1 << "," << row + 1 << " ";
        if (!screen.cell(2, 0).foreground.is_default || !screen.cell(2, 0).background.is_default)
            wrong << "the prompt is not in the default colours";
        return wrong.str();
    });
    EXPECT_EQ(exit_differences, "") << "the exit screen under the prompt";
}

INSTANTIATE_TEST_SUITE_P(multiplexers, multiplexer_test, ::testing::ValuesIn(multiplexer_cases),
    [](const auto& info) { return std::string(info.param.name); });

std::string row_text(const vterm_screen& screen, int row, int first, int count)
{
    std::string text;
    for (int x = first; x < first + count; ++x)
        text += static_cast<char>(screen.cell(row, x).glyph);
    return text;
}

struct advert_in_tmux : ::testing::Test {
    void SetUp() override
    {
        if (found_in_path("tmux").empty())
            GTEST_SKIP() << "tmux is not installed";
    }
    temp_dir scratch{"advert-in-tmux"};
    const std::string advert = "env QV_TERMINAL_GRAPHICS=off " + quoted(BBSADVERT_PROGRAM);
};

// Without VGA the caption is written over what the shell left; its five leading blanks are written too.
TEST_F(advert_in_tmux, the_caption_over_a_screen_full_of_text_blanks_its_first_five_cells)
{
    const std::string line(79, 'x');
    multiplexed pane(false,
        "for i in $(seq 24); do echo " + line + "; done; printf " + line + "; " + advert + "; sleep 60", scratch.path(),
        "");
    EXPECT_EQ(pane.wait_for([&](const vterm_screen& screen) {
        const std::string row = row_text(screen, 24, 0, 13);
        return row == "xxx     Ring " ? "" : "row 25: " + row;
    }),
        "");
    pane.keys("x");
}

// Started in the background and brought to the front with fg, which sends no SIGCONT to a job that never
// stopped: a key still ends it, and stays for the shell.
TEST_F(advert_in_tmux, started_in_the_background_and_brought_to_the_front_a_key_ends_it)
{
    multiplexed pane(false, "env PS1='PROMPT$ ' bash --norc --noprofile -i", scratch.path(), "");
    ASSERT_EQ(pane.wait_for([](const vterm_screen& screen) {
        return row_text(screen, 0, 0, 8) == "PROMPT$ " ? "" : "no prompt";
    }),
        "");
    pane.keys(advert + " &\r");
    ASSERT_EQ(pane.wait_for(
                  [](const vterm_screen& screen) { return row_text(screen, 24, 8, 4) == "Ring" ? "" : "no caption"; }),
        "");
    pane.keys("fg\r");
    std::this_thread::sleep_for(500ms);
    pane.keys("x");
    EXPECT_EQ(pane.wait_for([](const vterm_screen& screen) {
        for (int row = 0; row < 25; ++row)
            if (row_text(screen, row, 0, 9) == "PROMPT$ x")
                return std::string();
        return std::string("no prompt with the key after it");
    }),
        "");
}

} // namespace
