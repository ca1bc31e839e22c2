// The console on a real pseudo terminal, read back through libvterm.
#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "tests/support/screen_comparison.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What the probe shows: the title screen, the cursor in the key row, the keys it read, then a break if one came.
text_screen probe_screen_after(std::string_view key_row, bool with_break = false)
{
    fake_console_host host;
    text_console console(host, 0x07);
    crt::use_console(console);
    crt::set_text_mode(3);
    draw_title_screen();
    crt::set_window(1, 25, 80, 25);
    if (!key_row.empty())
        crt::write_text(key_row);
    if (with_break)
        host.typed = {ctrl_break_entry};
    console.take_pending_break();
    return console.screen();
}

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

struct terminal_case {
    const char* name;
    std::vector<std::string> environment;
    color_mode colours;
};

struct console_terminal : ::testing::Test {
    std::filesystem::path dir;

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "console_terminal_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::unique_ptr<pty_session> start(std::vector<std::string> environment, int rows = 25, int columns = 80)
    {
        pty_options options;
        options.program = CONSOLE_PROBE;
        options.rows = rows;
        options.columns = columns;
        options.working_dir = dir;
        options.environment = std::move(environment);
        // A UTF-8 locale unless the case names its own.
        if (std::none_of(options.environment.begin(), options.environment.end(),
                [](const std::string& e) { return e.starts_with("LANG=") || e.starts_with("LC_ALL="); }))
            options.environment.push_back("LANG=C.UTF-8");
        return std::make_unique<pty_session>(options);
    }

    // The output never switches to the alternate screen, whatever happened.
    static void expect_no_alternate_screen(const pty_session& session)
    {
        for (const char* sequence : {"\x1b[?1049h", "\x1b[?1047h", "\x1b[?47h"})
            EXPECT_EQ(session.output().find(sequence), std::string::npos) << "sent " << sequence + 1;
    }
};

void PrintTo(const terminal_case& c, std::ostream* os)
{
    *os << c.name;
}

struct console_terminal_colors : console_terminal, ::testing::WithParamInterface<terminal_case> { };

TEST_P(console_terminal_colors, shows_the_title_screen_as_the_model_and_reads_keys)
{
    const terminal_case& c = GetParam();
    auto session = start(c.environment);
    text_screen expected = probe_screen_after("");
    EXPECT_TRUE(
        session->wait_until([&] { return screen_differences(expected, session->screen(), c.colours).empty(); }, 5s))
        << screen_differences(expected, session->screen(), c.colours);

    session->send("a\x1bOP\x1b[24~");
    expected = probe_screen_after("97 0 59 0 134 ");
    EXPECT_TRUE(
        session->wait_until([&] { return screen_differences(expected, session->screen(), c.colours).empty(); }, 5s))
        << screen_differences(expected, session->screen(), c.colours);

    session->send("q");
    auto end = session->wait_exit(5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 0);
    EXPECT_TRUE(same_modes(session->terminal_modes(), session->modes_at_start()));
    expect_no_alternate_screen(*session);
}

INSTANTIATE_TEST_SUITE_P(terminals, console_terminal_colors,
    ::testing::Values(terminal_case{"truecolor", {"TERM=xterm-256color", "COLORTERM=truecolor"}, color_mode::truecolor},
        terminal_case{"colors_16", {"TERM=xterm-256color"}, color_mode::ansi16},
        terminal_case{"linux_24bit", {"TERM=linux", "COLORTERM=24bit"}, color_mode::truecolor},
        terminal_case{"no_terminfo", {"TERM=no-such-terminal"}, color_mode::ansi16},
        terminal_case{"colors_8", {"TERM=xterm"}, color_mode::ansi8},
        terminal_case{"monochrome", {"TERM=xterm-mono"}, color_mode::mono},
        terminal_case{"vt100", {"TERM=vt100"}, color_mode::mono}),
    [](const auto& info) { return std::string(info.param.name); });

struct way_out {
    const char* name;
    std::string keys; // typed once the title screen is up
    int signal_to_send; // 0: none
    std::optional<int> exit_code;
    std::optional<int> signal;
    bool shows_break;
    bool screen_as_left = true; // false where text of the end itself goes over it
};

void PrintTo(const way_out& w, std::ostream* os)
{
    *os << w.name;
}

struct console_ways_out : console_terminal, ::testing::WithParamInterface<way_out> { };

TEST_P(console_ways_out, restore_the_terminal_modes)
{
    const way_out& w = GetParam();
    auto session = start({"TERM=xterm-256color"});
    text_screen expected = probe_screen_after("");
    ASSERT_TRUE(session->wait_until(
        [&] { return screen_differences(expected, session->screen(), color_mode::ansi16).empty(); }, 5s))
        << screen_differences(expected, session->screen(), color_mode::ansi16);
    EXPECT_FALSE(session->terminal_modes().c_lflag & (ICANON | ECHO | ISIG)) << "raw while the program runs";

    if (!w.keys.empty())
        session->send(w.keys);
    if (w.signal_to_send != 0)
        session->kill(w.signal_to_send);
    auto end = session->wait_exit(5s);
    ASSERT_TRUE(end) << "still running";
    EXPECT_EQ(end->exit_code, w.exit_code);
    EXPECT_EQ(end->signal, w.signal);
    EXPECT_TRUE(same_modes(session->terminal_modes(), session->modes_at_start()));
    // A break writes ^C and a line end, which scrolls the one-row key window: the ^C is gone before the
    // program ends, so it is never shown (install's menu window keeps it in sight).
    const text_screen at_end = probe_screen_after("", w.shows_break);
    if (w.screen_as_left) {
        EXPECT_EQ(screen_differences(at_end, session->screen(), color_mode::ansi16), "");
    }
    expect_no_alternate_screen(*session);
}

INSTANTIATE_TEST_SUITE_P(ways, console_ways_out,
    ::testing::Values(way_out{"normal_end", "q", 0, 0, std::nullopt, false},
        way_out{"exit_code", "e", 0, 7, std::nullopt, false},
        way_out{"error_stop", "r", 0, 100, std::nullopt, false, false},
        way_out{"ctrl_c_typed", "\x03", 0, 255, std::nullopt, true},
        way_out{"sigint", "", SIGINT, 255, std::nullopt, true},
        way_out{"ctrl_c_during_the_last_wait", "d\x03", 0, 255, std::nullopt, true},
        way_out{"sigterm", "", SIGTERM, std::nullopt, SIGTERM, false},
        way_out{"sighup", "", SIGHUP, std::nullopt, SIGHUP, false},
        way_out{"sigquit", "", SIGQUIT, std::nullopt, SIGQUIT, false},
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's own handler, found at start, reports the crash and exits.
        way_out{"crash", "", SIGSEGV, 1, std::nullopt, false, false}),
#else
        way_out{"crash", "", SIGSEGV, std::nullopt, SIGSEGV, false}),
#endif
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(console_terminal, a_small_terminal_follows_the_cursor_and_is_redrawn_when_resized)
{
    // The probe's cursor is at column 1 of row 25: a 20-row terminal shows rows 6 to 25.
    auto session = start({"TERM=xterm-256color", "COLORTERM=truecolor"}, 20, 60);
    const text_screen expected = probe_screen_after("");
    EXPECT_TRUE(session->wait_until(
        [&] { return screen_differences(expected, session->screen(), color_mode::truecolor, 5).empty(); }, 5s))
        << screen_differences(expected, session->screen(), color_mode::truecolor, 5);
    session->resize(25, 80);
    EXPECT_TRUE(session->wait_until(
        [&] { return screen_differences(expected, session->screen(), color_mode::truecolor).empty(); }, 5s))
        << screen_differences(expected, session->screen(), color_mode::truecolor);
}

TEST_F(console_terminal, a_terminal_that_cannot_move_its_cursor_is_refused_with_a_message)
{
    auto session = start({"TERM=dumb"});
    auto end = session->wait_exit(5s);
    ASSERT_TRUE(end);
    EXPECT_NE(end->exit_code.value_or(0), 0);
    EXPECT_NE(session->output().find("needs a terminal that can move its cursor; TERM=dumb cannot."), std::string::npos)
        << session->output();
    EXPECT_TRUE(same_modes(session->terminal_modes(), session->modes_at_start()));
}

TEST_F(console_terminal, without_a_terminal_it_says_so_and_fails)
{
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(CONSOLE_PROBE), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CONSOLE_PROBE, &actions, &attr, argv, envp), 0);
    close(err[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(message.find("terminal"), std::string::npos) << message;
}

} // namespace
