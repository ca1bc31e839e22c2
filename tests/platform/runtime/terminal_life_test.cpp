// The programs on a pseudo terminal, stopped, continued, started in the background and left without
// their display: the terminal keeps or gets back the modes it had, and after a stop and continue
// the screen is shown again whatever was written over it.

// GoogleTest before Xlib, whose macros clash with its names.
#include <gtest/gtest.h>

#include "tests/support/xvfb_display.h"
#include "tests/support/pty_session.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto patience = 20s;

std::u32string row_text(const vterm_screen& screen, int row)
{
    std::u32string text;
    for (int x = 0; x < screen.columns(); ++x)
        text += screen.cell(row, x).glyph;
    return text;
}

bool screen_holds(const vterm_screen& screen, std::u32string_view text)
{
    for (int row = 0; row < screen.rows(); ++row)
        if (row_text(screen, row).find(text) != std::u32string::npos)
            return true;
    return false;
}

// Glyphs and colours of every cell, for comparing one moment's screen with another's.
std::vector<screen_cell> cells_of(const vterm_screen& screen)
{
    std::vector<screen_cell> cells;
    for (int row = 0; row < screen.rows(); ++row)
        for (int x = 0; x < screen.columns(); ++x)
            cells.push_back(screen.cell(row, x));
    return cells;
}

bool same_cells(const std::vector<screen_cell>& a, const std::vector<screen_cell>& b)
{
    const auto same_color = [](const cell_color& x, const cell_color& y) {
        return x.is_default == y.is_default && x.red == y.red && x.green == y.green && x.blue == y.blue;
    };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].glyph != b[i].glyph || !same_color(a[i].foreground, b[i].foreground)
            || !same_color(a[i].background, b[i].background))
            return false;
    return true;
}

std::string modes_differences(const termios& expected, const termios& actual)
{
    std::ostringstream out;
    if (expected.c_iflag != actual.c_iflag)
        out << "iflag " << std::hex << expected.c_iflag << " -> " << actual.c_iflag << "; ";
    if (expected.c_oflag != actual.c_oflag)
        out << "oflag " << std::hex << expected.c_oflag << " -> " << actual.c_oflag << "; ";
    if (expected.c_lflag != actual.c_lflag)
        out << "lflag " << std::hex << expected.c_lflag << " -> " << actual.c_lflag << "; ";
    if (expected.c_cflag != actual.c_cflag)
        out << "cflag " << std::hex << expected.c_cflag << " -> " << actual.c_cflag << "; ";
    for (int i = 0; i < NCCS; ++i)
        if (expected.c_cc[i] != actual.c_cc[i])
            out << "c_cc[" << std::dec << i << "] " << int(expected.c_cc[i]) << " -> " << int(actual.c_cc[i]) << "; ";
    return out.str();
}

// After the last colour the program selected come the default colours and the cursor shown.
bool look_handed_back(const std::string& output)
{
    size_t last_color = 0;
    for (size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
        const size_t end = output.find_first_not_of("0123456789;?", at + 2);
        if (end != std::string::npos && output[end] == 'm' && output.compare(at, end - at + 1, "\x1b[0m") != 0)
            last_color = end;
    }
    return output.find("\x1b[0m", last_color) != std::string::npos
        && output.find("\x1b[?25h", last_color) != std::string::npos;
}

fs::path make_temp_dir(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary directory");
    return pattern;
}

class terminal_life : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("terminal-life"); }
    void TearDown() override
    {
        session.reset();
        fs::remove_all(dir);
    }

    std::vector<std::string> environment() const
    {
        return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir.string(), "PS1=$ "};
    }

    fs::path dir;
    std::optional<pty_session> session;
};

// A job of an interactive shell, as a user has it. dash restores no modes of its own when a job
// stops, so what the terminal has at the prompt is what the program left.
class shell_job : public terminal_life {
protected:
    void start_shell(std::vector<std::string> extra_environment = {}, bool bash = false)
    {
        pty_options options;
        options.program = bash ? "/bin/bash" : "/bin/dash";
        options.arguments = bash ? std::vector<std::string>{"--norc", "--noprofile", "--noediting", "-i"}
                                 : std::vector<std::string>{"-i"};
        options.working_dir = dir;
        options.environment = environment();
        options.environment.insert(options.environment.end(), extra_environment.begin(), extra_environment.end());
        session.emplace(options);
        ASSERT_TRUE(prompt_after(0));
    }
    // A new prompt appears after what was written so far.
    bool prompt_after(size_t written)
    {
        return session->wait_until(
            [&] { return session->output().find("$ ", written) != std::string::npos; }, patience);
    }
    void run(const std::string& command)
    {
        const size_t written = session->output().size();
        session->send(command + "\n");
        ASSERT_TRUE(prompt_after(written + command.size())) << command;
    }
    std::string file(const std::string& name)
    {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // State letter of /proc/PID/stat: 'T' for stopped.
    static char state_of(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat(std::istreambuf_iterator<char>(in), {});
        const size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }
    bool becomes(pid_t pid, char state)
    {
        return session->wait_until([&] { return state_of(pid) == state; }, patience);
    }
};

TEST_F(shell_job, install_stopped_and_continued_gives_the_terminal_back_and_shows_its_screen_again)
{
    start_shell();
    run("stty -g > modes-before");
    session->send(std::string(INSTALL_PROGRAM) + " & echo $! > job.pid; fg\n");
    // The whole screen: its last step puts the cursor in the menu window's last row.
    ASSERT_TRUE(session->wait_until(
        [&] {
            return screen_holds(session->screen(), U"Kilépés") && session->screen().cursor_row() == 18
                && session->screen().cursor_column() == 10;
        },
        patience));
    const pid_t install = std::stoi(file("job.pid"));
    const std::vector<screen_cell> menu = cells_of(session->screen());

    const size_t written = session->output().size();
    ::kill(install, SIGTSTP);
    ASSERT_TRUE(becomes(install, 'T'));
    ASSERT_TRUE(
        session->wait_until([&] { return session->output().find("Stopped", written) != std::string::npos; }, patience));
    ASSERT_TRUE(prompt_after(session->output().find("Stopped", written)));
    run("stty -g > modes-stopped");
    EXPECT_EQ(file("modes-stopped"), file("modes-before"));
    EXPECT_TRUE(look_handed_back(session->output().substr(0, session->output().find("Stopped", written))));

    // The shell's lines now stand over the menu; continued, install shows all of it again.
    session->send("fg\n");
    EXPECT_TRUE(session->wait_until([&] { return same_cells(cells_of(session->screen()), menu); }, patience))
        << "the menu was not shown again";
    // Its keys are read at once again, without Enter.
    session->send(">");
    EXPECT_TRUE(session->wait_until([&] { return !screen_holds(session->screen(), U"Kilépés"); }, patience));
    const size_t before_end = session->output().size();
    session->send("x\x03");
    ASSERT_TRUE(prompt_after(before_end));
    run("stty -g > modes-after");
    EXPECT_EQ(file("modes-after"), file("modes-before"));
}

// A reader stopped and continued, or sent a bare SIGCONT, while it reads a line: its terminal keeps
// the modes from before install, so Enter ends the line (bash, as it keeps no modes of its own for a
// job).
TEST_F(shell_job, a_reader_continued_while_it_reads_a_line_keeps_the_modes_from_before_install)
{
    for (const bool stop_first : {true, false}) {
        SCOPED_TRACE(stop_first ? "Ctrl-Z and fg" : "a bare SIGCONT");
        fs::create_directories(dir / "qv_data");
        std::ofstream(dir / "qv_data" / "c.exe")
            << "#!/bin/sh\necho $$ > ../reading\nread line\nstty -g > ../reader-modes\necho \"$line\" > ../line\n";
        fs::permissions(dir / "qv_data" / "c.exe", fs::perms::owner_all);
        fs::remove(dir / "reading");
        start_shell({}, true);
        run("stty -g > modes-before");
        session->send(std::string(INSTALL_PROGRAM) + " & echo $! > job.pid; fg\n");
        ASSERT_TRUE(session->wait_until([&] { return screen_holds(session->screen(), U"Kilépés"); }, patience));
        const pid_t install = std::stoi(file("job.pid"));
        session->send("<");
        ASSERT_TRUE(session->wait_until([&] { return file("reading").ends_with('\n'); }, patience));
        if (stop_first) {
            const size_t written = session->output().size();
            session->send("\x1a");
            ASSERT_TRUE(becomes(install, 'T'));
            // Typed before the reader has stopped too, keys would still be its.
            ASSERT_TRUE(becomes(std::stoi(file("reading")), 'T'));
            ASSERT_TRUE(prompt_after(written));
            session->send("fg\n");
            ASSERT_TRUE(session->wait_until([&] { return state_of(install) != 'T'; }, patience))
                << session->output().substr(written);
        } else {
            ::kill(install, SIGCONT);
        }
        // Time for a wrong SIGCONT handler to have changed the modes.
        session->wait_until([] { return false; }, 300ms);
        session->send("typed line\r");
        EXPECT_TRUE(session->wait_until([&] { return file("line") == "typed line\n"; }, 5s)) << "the line never ended";
        EXPECT_EQ(file("reader-modes"), file("modes-before"));
        const size_t before_end = session->output().size();
        if (file("line").empty())
            session->send("\n\x03");
        ASSERT_TRUE(prompt_after(before_end));
        session.reset();
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

// Started in the background, install stops before it shows anything and paints once in the
// foreground.
TEST_F(shell_job, install_started_in_the_background_waits_for_the_foreground_to_paint)
{
    start_shell();
    run("stty -g > modes-before");
    const size_t written = session->output().size();
    session->send(std::string(INSTALL_PROGRAM) + " & echo $! > job.pid\n");
    ASSERT_TRUE(prompt_after(written));
    ASSERT_TRUE(session->wait_until([&] { return file("job.pid").ends_with('\n'); }, patience));
    const pid_t install = std::stoi(file("job.pid"));
    EXPECT_TRUE(becomes(install, 'T'));
    run("stty -g > modes-while-stopped");
    EXPECT_EQ(file("modes-while-stopped"), file("modes-before"));
    EXPECT_EQ(session->output().find("\x1b[", written), std::string::npos) << "something was drawn";
    EXPECT_FALSE(screen_holds(session->screen(), U"Kilépés"));
    session->send("fg\n");
    EXPECT_TRUE(session->wait_until([&] { return screen_holds(session->screen(), U"Kilépés"); }, patience));
    const size_t before_end = session->output().size();
    session->send("@");
    ASSERT_TRUE(prompt_after(before_end));
    run("stty -g > modes-after");
    EXPECT_EQ(file("modes-after"), file("modes-before"));
}

// Typed ahead while the exit screen stands, a command waits for the shell as it did in the PC's
// keyboard buffer, and is edited as at the shell's prompt: Enter sent as CR, a mistake erased.
TEST_F(shell_job, keys_typed_during_the_exit_screen_are_left_for_the_shell)
{
    start_shell();
    const std::string erase(1, char(session->modes_at_start().c_cc[VERASE]));
    const struct {
        std::string typed, ran;
    } cases[] = {
        {"echo typed-$((6*7))\n", "typed-42"},
        {"echo typed-$((6*7))Q" + erase + "-end\r", "typed-42-end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ran);
        const size_t before = session->output().size();
        session->send(std::string(INSTALL_PROGRAM) + "\n");
        ASSERT_TRUE(session->wait_until(
            [&] {
                return session->output().find("Kil", before) != std::string::npos
                    && screen_holds(session->screen(), U"Kilépés");
            },
            patience));
        session->send("@");
        ASSERT_TRUE(session->wait_until(
            [&] { return screen_holds(session->screen(), U"Install program by the Quorvantile crew"); }, patience));
        const size_t written = session->output().size();
        session->send(c.typed);
        EXPECT_TRUE(
            session->wait_until([&] { return session->output().find(c.ran, written) != std::string::npos; }, patience))
            << "the shell never ran the command as typed: " << session->output().substr(written);
        ASSERT_TRUE(prompt_after(session->output().find(c.ran, written)));
    }
}

TEST_F(shell_job, bbsadvert_in_the_background_animates_and_leaves_the_terminal_alone)
{
    bbs::testing::xvfb_display display;
    start_shell({display.display_variable(), "SDL_AUDIODRIVER=dummy"});
    run("stty -g > modes-before");
    run(std::string(BBSADVERT_PROGRAM) + " & echo $! > job.pid");
    const pid_t advert = std::stoi(file("job.pid"));
    EXPECT_TRUE(display.find_window("bbsadvert", patience)) << "no window";
    // Long enough for a stop on a terminal mode change to have come.
    session->wait_until([] { return false; }, 500ms);
    EXPECT_NE(state_of(advert), 'T') << "stopped in the background";
    run("stty -g > modes-during");
    EXPECT_EQ(file("modes-during"), file("modes-before"));
    ::kill(advert, SIGTERM);
    run("wait");
}

TEST_F(terminal_life, bbsadvert_ends_with_the_terminal_as_found_when_its_display_goes_away)
{
    std::optional<bbs::testing::xvfb_display> display;
    display.emplace();
    pty_options options;
    options.program = BBSADVERT_PROGRAM;
    options.working_dir = dir;
    options.environment = environment();
    options.environment.push_back(display->display_variable());
    options.environment.push_back("SDL_AUDIODRIVER=dummy");
    session.emplace(options);
    ASSERT_TRUE(display->find_window("bbsadvert", patience));
    ASSERT_TRUE(session->wait_until(
        [&] { return !modes_differences(session->modes_at_start(), session->terminal_modes()).empty(); }, patience))
        << "the key test never set its modes";
    display.reset(); // the X server ends under it
    ASSERT_TRUE(session->wait_exit(patience)) << "still running without its display";
    EXPECT_EQ(modes_differences(session->modes_at_start(), session->terminal_modes()), "");
}

} // namespace
