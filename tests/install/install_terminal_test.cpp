// The real install program on a pseudo terminal read back through a terminal emulator, in a
// temporary magazine directory whose readers record their name, directory and arguments.

#include "tests/install/install_screens.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_comparison.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto patience = 20s;

uint32_t rgb_of(const cell_color& c)
{
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}
uint32_t rgb_of(int pc_color)
{
    const auto& rgb = expected_rgb[pc_color];
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

std::u32string row_text(const vterm_screen& screen, int row)
{
    std::u32string text;
    for (int x = 0; x < screen.columns(); ++x)
        text += screen.cell(row, x).glyph;
    return text;
}

struct key_case {
    const char* name;
    const char* bytes;
};

class install_terminal_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(magazine / "qv_data");
        add_reader(magazine / "qv_data" / "emu.com");
        add_reader(magazine / "qv_data" / "c.exe");
        add_reader(magazine / "qv_data" / "e.exe");
    }
    void add_reader(const fs::path& file)
    {
        std::ofstream(file) << "#!/bin/sh\necho \"$(basename \"$0\") $(pwd) $#\" >> '" << (magazine / "runs").string()
                            << "'\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    std::string runs() const
    {
        std::ifstream in(magazine / "runs");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void start(std::vector<std::string> extra_environment = {})
    {
        pty_options options;
        options.program = INSTALL_PROGRAM;
        options.working_dir = magazine;
        options.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
            "HOME=" + magazine.string()};
        options.environment.insert(options.environment.end(), extra_environment.begin(), extra_environment.end());
        session.emplace(options);
        ASSERT_TRUE(shows(menu_screen)) << differences(menu_screen);
    }
    std::string differences(const text_screen& expected) const
    {
        return screen_differences(expected, session->screen(), color_mode::truecolor);
    }
    // The terminal comes to show the screen, cursor included.
    bool shows(const text_screen& expected)
    {
        return session->wait_until([&] { return differences(expected).empty(); }, patience);
    }
    // The row shows text from the given column on.
    bool row_shows(int row, std::u32string_view text, int column = 1)
    {
        return session->wait_until(
            [&] { return row_text(session->screen(), row - 1).substr(column - 1).starts_with(text); }, patience);
    }
    bool at_exit_screen()
    {
        return row_shows(1, U"     Install program by the Quorvantile crew, 1992.")
            && row_shows(2, U"     Spread like aids or colera!");
    }
    int exit_code()
    {
        const std::optional<process_end> end = session->wait_exit(patience);
        if (!end || !end->exit_code)
            return -1;
        return *end->exit_code;
    }

    const text_screen menu_screen = menu_screen_cells(false);
    const temp_dir scratch{"install-test"};
    const fs::path magazine = scratch.path();
    std::optional<pty_session> session; // ends before its folder goes
};

TEST_F(install_terminal_test, start_up_screen_is_the_title_screen_with_the_header_and_menu)
{
    start();
    const vterm_screen& screen = session->screen();
    EXPECT_EQ(row_text(screen, 10).substr(21, 37), U"Quorvantile #08  Install Version 8.01");
    EXPECT_EQ(rgb_of(screen.cell(10, 21).foreground), rgb_of(7));
    for (int row = 13; row <= 18; ++row) {
        EXPECT_EQ(screen.cell(row - 1, 33).glyph, U'F') << "row " << row;
        EXPECT_EQ(rgb_of(screen.cell(row - 1, 33).foreground), rgb_of(10));
        EXPECT_EQ(rgb_of(screen.cell(row - 1, 33).background), rgb_of(4));
    }
    EXPECT_EQ(screen.cursor_column(), 10);
    EXPECT_EQ(screen.cursor_row(), 18);
}

TEST_F(install_terminal_test, the_start_up_screen_comes_as_one_frame_without_the_field_under_the_boxes)
{
    start();
    // Replayed byte by byte, the output never shows the shade field inside the large box, which the
    // title screen draws first and then covers with the box.
    vterm_screen replay(25, 80);
    const std::string& output = session->output();
    for (size_t at = 0; at < output.size(); ++at) {
        replay.feed(std::string_view(output).substr(at, 1));
        ASSERT_NE(replay.cell(14, 39).glyph, U'\u2592') << "after " << at + 1 << " bytes";
    }
    EXPECT_EQ(screen_differences(menu_screen, replay, color_mode::truecolor), "");
}

TEST_F(install_terminal_test, advice_screens_show_and_the_next_key_brings_the_menu_back)
{
    // The menu is written below either advice and scrolls it out: its six lines end in the window's top rows.
    const text_screen menu_again = menu_screen_cells(true);
    const struct {
        key_case key;
        std::u32string first_line;
        int last_row;
        std::u32string last_line;
    } cases[] = {
        {{"F4", "\x1bOS"}, U"  A VGA részeket a ZELMORA.BAT file-al érheted el.", 17, U"  mûködni! Ez nem vicc!! "},
        {{">", ">"}, U"  A VGA részeket a ZELMORA.BAT file-al érheted el.", 17, U"  mûködni! Ez nem vicc!! "},
        {{"F5", "\x1b[15~"}, U"  A programnak ez a része még nincs készen, maradj", 14,
            U"  egyenlôre a VGA verzió mellett!"},
        {{"?", "?"}, U"  A programnak ez a része még nincs készen, maradj", 14, U"  egyenlôre a VGA verzió mellett!"},
    };
    start();
    for (const auto& c : cases) {
        session->send(c.key.bytes);
        ASSERT_TRUE(row_shows(13, c.first_line, 11)) << c.key.name;
        EXPECT_TRUE(row_shows(c.last_row, c.last_line, 11)) << c.key.name;
        session->send("x");
        EXPECT_TRUE(shows(menu_again)) << c.key.name << ": " << differences(menu_again);
    }
    EXPECT_EQ(session->screen().cursor_row(), 18);
    EXPECT_EQ(session->screen().cursor_column(), 10);
}

// Times the process was switched away, willingly (a wait) or not: each wake-up adds at least one.
long context_switches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

TEST_F(install_terminal_test, the_advice_screen_sleeps_until_a_key)
{
    start();
    session->send(">");
    ASSERT_TRUE(row_shows(17, U"  mûködni! Ez nem vicc!! ", 11));
    // Time for the last steps into the wait after the screen was sent.
    std::this_thread::sleep_for(300ms);
    const long before = context_switches(session->pid());
    ASSERT_GT(before, 0);
    std::this_thread::sleep_for(2s);
    // Polling at even 10 ms would be 200 here; one or two are left for a switch on the way into the wait
    // on a busy machine.
    EXPECT_LE(context_switches(session->pid()) - before, 2);
    session->send("x");
    EXPECT_TRUE(shows(menu_screen_cells(true))) << differences(menu_screen_cells(true));
}

TEST_F(install_terminal_test, a_latin_2_terminal_gets_latin_2_and_the_boxes_in_its_line_drawing_set)
{
    // The locale need not be installed: its name says the character set.
    pty_options options;
    options.program = INSTALL_PROGRAM;
    options.working_dir = magazine;
    options.environment = {"TERM=xterm", "LANG=hu_HU.ISO-8859-2", "HOME=" + magazine.string()};
    options.charset = "ISO-8859-2";
    session.emplace(options);
    ASSERT_TRUE(row_shows(11, U"Quorvantile #08  Install Version 8.01", 22));
    EXPECT_TRUE(row_shows(10, U"┌────", 10));
    EXPECT_TRUE(row_shows(18, U"│                       F6. Kilépés", 10));
    session->send(">");
    EXPECT_TRUE(row_shows(14, U"  Elôtte azonban nem árt 600 kilóbyte tiszta memóriát", 11));
    EXPECT_TRUE(row_shows(17, U"  működni! Ez nem vicc!! ", 11));
    EXPECT_NE(session->output().find("El\xf4tte"), std::string::npos) << "ô is 0xF4 in Latin-2";
    EXPECT_NE(session->output().find("m\xfb"
                                     "k\xf6"
                                     "dni"),
        std::string::npos)
        << "û becomes ű, 0xFB";
}

TEST_F(install_terminal_test, each_launch_key_and_its_plain_twin_runs_its_readers_from_qv_data)
{
    const std::string data = (magazine / "qv_data").string();
    const struct {
        key_case key;
        std::string runs;
    } cases[] = {
        {{"F1", "\x1bOP"}, "emu.com " + data + " 0\nc.exe " + data + " 0\n"},
        {{";", ";"}, "emu.com " + data + " 0\nc.exe " + data + " 0\n"},
        {{"F2", "\x1bOQ"}, "c.exe " + data + " 0\n"},
        {{"<", "<"}, "c.exe " + data + " 0\n"},
        {{"F3", "\x1bOR"}, "e.exe " + data + " 0\n"},
        {{"=", "="}, "e.exe " + data + " 0\n"},
    };
    for (const auto& c : cases) {
        fs::remove(magazine / "runs");
        start();
        session->send(c.key.bytes);
        EXPECT_TRUE(at_exit_screen()) << c.key.name;
        EXPECT_EQ(exit_code(), 0) << c.key.name;
        EXPECT_EQ(runs(), c.runs) << c.key.name;
    }
}

TEST_F(install_terminal_test, exit_keys_and_keys_that_do_nothing)
{
    for (const key_case& key : {key_case{"F6", "\x1b[17~"}, key_case{"@", "@"}}) {
        start();
        session->send(":A\x1b[18~\x1b[1;2P\x1b[A");
        session->send(key.bytes);
        EXPECT_TRUE(at_exit_screen()) << key.name;
        EXPECT_EQ(exit_code(), 0) << key.name;
        EXPECT_EQ(session->output().find("ZELMORA"), std::string::npos) << "no advice was shown";
    }
    EXPECT_EQ(runs(), "") << "nothing was launched";
}

TEST_F(install_terminal_test, keys_beyond_a_full_keyboard_buffer_beep_while_the_menu_waits)
{
    start();
    // More keys at once than the buffer holds, however the terminal splits them into reads.
    session->send(std::string(40, 'x'));
    EXPECT_TRUE(session->wait_until([&] { return session->output().find('\a') != std::string::npos; }, 5s));
}

TEST_F(install_terminal_test, f1_on_the_vga_advice_launches_at_once)
{
    start();
    session->send("\x1bOS");
    ASSERT_TRUE(row_shows(13, U"  A VGA", 11));
    session->send("\x1bOP");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    const std::string data = (magazine / "qv_data").string();
    EXPECT_EQ(runs(), "emu.com " + data + " 0\nc.exe " + data + " 0\n");
}

TEST_F(install_terminal_test, readers_are_passed_over_when_missing)
{
    fs::remove(magazine / "qv_data" / "emu.com");
    start();
    session->send("\x1bOP");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(runs(), "c.exe " + (magazine / "qv_data").string() + " 0\n");

    fs::remove(magazine / "runs");
    fs::remove_all(magazine / "qv_data");
    add_reader(magazine / "c.exe");
    start();
    session->send("\x1bOQ");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(runs(), "c.exe " + magazine.string() + " 0\n") << "without qv_data the start directory's c.exe runs";
}

TEST_F(install_terminal_test, nothing_comes_between_the_two_readers_of_one_choice)
{
    std::ofstream(magazine / "qv_data" / "emu.com") << "#!/bin/sh\necho emu ran\n";
    std::ofstream(magazine / "qv_data" / "c.exe") << "#!/bin/sh\necho c ran\nsleep 1\n";
    start();
    session->send("\x1bOP");
    // The second reader's line stands below the first one's: nothing was cleared or painted between.
    EXPECT_TRUE(session->wait_until(
        [&] {
            return row_text(session->screen(), 0).starts_with(U"emu ran")
                && row_text(session->screen(), 1).starts_with(U"c ran");
        },
        patience));
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(install_terminal_test, what_a_reader_leaves_odd_is_put_right_without_clearing)
{
    // Hidden cursor, the alternate screen, a scroll region, the line-drawing set, red, insert mode.
    std::ofstream(magazine / "qv_data" / "e.exe")
        << "#!/bin/sh\nprintf 'main\\n\\033[?25l\\033[?1049h\\033[5;10r\\033(0\\033[31m\\033[4hodd'\n";
    start();
    session->send("\x1bOR");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    const vterm_screen& screen = session->screen();
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_FALSE(screen.alternate_screen());
    EXPECT_EQ(rgb_of(screen.cell(0, 5).foreground), rgb_of(14));
    EXPECT_EQ(screen.cursor_row(), 2);
    EXPECT_EQ(row_text(screen, 2).find_first_not_of(U' '), std::u32string::npos) << "row 3 blank";
}

TEST_F(install_terminal_test, a_reader_gets_the_terminal_in_the_modes_found_at_start)
{
    const fs::path reader = magazine / "qv_data" / "c.exe";
    std::ofstream(reader) << "#!/bin/sh\nstty -a > '" << (magazine / "modes").string() << "'\n";
    start();
    session->send("\x1bOQ");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    std::ifstream in(magazine / "modes");
    const std::string modes(std::istreambuf_iterator<char>(in), {});
    // stty lists a flag that is set by its name alone, one that is cleared with a "-" in front.
    std::set<std::string> words;
    std::istringstream listing(modes);
    for (std::string word; listing >> word;)
        words.insert(word);
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
        EXPECT_TRUE(words.contains(flag)) << flag << " in: " << modes;
}

TEST_F(install_terminal_test, exit_screen_stays_in_yellow_on_black_for_about_a_second_and_a_half)
{
    start();
    session->send("@");
    ASSERT_TRUE(at_exit_screen());
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(exit_code(), 0);
    const auto waited = std::chrono::steady_clock::now() - shown;
    EXPECT_GE(waited, 1400ms);
    EXPECT_LT(waited, 10s);

    const vterm_screen& screen = session->screen();
    for (int row = 0; row < 25; ++row)
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(rgb_of(screen.cell(row, x).background), rgb_of(0)) << x << "," << row;
            if (screen.cell(row, x).glyph != U' ') {
                ASSERT_EQ(rgb_of(screen.cell(row, x).foreground), rgb_of(14)) << x << "," << row;
            }
        }
    EXPECT_EQ(screen.cursor_row(), 2);
    EXPECT_EQ(screen.cursor_column(), 0);
    EXPECT_EQ(session->output().find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

TEST_F(install_terminal_test, ctrl_c_ends_with_255_at_the_menu_and_during_the_exit_screen)
{
    start();
    session->send("\x03");
    EXPECT_EQ(exit_code(), 255);
    // "^C" at the cursor, then its line end scrolls the menu window up one row.
    EXPECT_EQ(row_text(session->screen(), 17).substr(9, 4), U"║^C ");
    EXPECT_EQ(row_text(session->screen(), 16).substr(9, 35), U"║                       F6. Kilépés");
    EXPECT_EQ(session->output().find("Spread like"), std::string::npos) << "no exit screen";

    start();
    session->send("@");
    ASSERT_TRUE(at_exit_screen());
    session->send("\x03");
    EXPECT_EQ(exit_code(), 255);
    EXPECT_TRUE(row_text(session->screen(), 2).starts_with(U"^C "));
    EXPECT_TRUE(row_text(session->screen(), 1).starts_with(U"     Spread like aids or colera!"));
}

TEST_F(install_terminal_test, no_stream_of_key_bytes_stops_the_menu_from_reading_keys)
{
    const struct {
        const char* name;
        std::string flood;
    } cases[] = {
        {"a million Esc bytes", std::string(1'000'000, '\x1b')},
        {"an endless CSI", "\x1b[" + std::string(1'000'000, '1')},
        {"Esc and invalid UTF-8",
            [] {
                std::string s;
                for (int i = 0; i < 100'000; ++i)
                    s += "\x1b\xe0\x81\x1b\x1b[";
                return s;
            }()},
    };
    for (const auto& c : cases) {
        start();
        session->send(c.flood);
        // Keys beyond the keyboard buffer are lost; the exit key comes once the flood has been read.
        ASSERT_TRUE(session->wait_until([&] { return session->input_pending() == 0; }, patience)) << c.name;
        std::this_thread::sleep_for(100ms);
        session->send("@");
        EXPECT_TRUE(at_exit_screen()) << c.name;
        EXPECT_EQ(exit_code(), 0) << c.name;
        const termios modes = session->terminal_modes();
        EXPECT_TRUE((modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO)) << c.name;
    }
}

TEST_F(install_terminal_test, ctrl_c_right_after_esc_is_the_break)
{
    for (const char* keys : {"\x1b\x03", "\x1b\x1b\x03", "a\x1b\x03z"}) {
        start();
        session->send(keys);
        EXPECT_EQ(exit_code(), 255) << keys + 1;
    }
}

// An Esc stream that never pauses holds no key back: a Ctrl-C in it ends install while it goes on.
TEST_F(install_terminal_test, ctrl_c_in_an_endless_esc_stream_is_the_break)
{
    start();
    const std::string chunk(1024, '\x1b');
    const auto give_up = std::chrono::steady_clock::now() + patience;
    // Whatever the terminal takes, so a write never waits on an ended program.
    for (size_t sent = 0; sent < 64 * chunk.size() && std::chrono::steady_clock::now() < give_up;)
        sent += session->send_some(chunk);
    while (session->send_some("\x03") == 0 && std::chrono::steady_clock::now() < give_up) {
    }
    std::optional<process_end> end;
    while (!end && std::chrono::steady_clock::now() < give_up) {
        session->send_some(chunk);
        end = session->wait_exit(0ms);
    }
    ASSERT_TRUE(end) << "still running";
    EXPECT_EQ(end->exit_code, 255);
}

TEST_F(install_terminal_test, a_dos_reader_runs_through_the_emulator_in_the_data_directory)
{
    fs::copy_file(PROOF_READER, magazine / "qv_data" / "e.exe", fs::copy_options::overwrite_existing);
    start({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    session->send("\x1bOR");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    std::ifstream proof(magazine / "qv_data" / "RAN.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(proof), {}), "ran");
}

// NO_COLOR: the menu as on a terminal without colours, whatever the terminal could show.
TEST_F(install_terminal_test, no_color_draws_the_menu_without_colours)
{
    pty_options options;
    options.program = INSTALL_PROGRAM;
    options.working_dir = magazine;
    options.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "NO_COLOR=1"};
    session.emplace(options);
    ASSERT_TRUE(row_shows(18, U"F6. Kilépés", 34));
    const std::string& output = session->output();
    int sgr = 0;
    for (size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
        const size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || output[end] != 'm')
            continue;
        ++sgr;
        std::istringstream parameters(output.substr(at + 2, end - at - 2));
        for (std::string p; std::getline(parameters, p, ';');)
            if (!p.empty()) {
                const int n = std::stoi(p);
                EXPECT_FALSE((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) << "colour " << n;
            }
    }
    EXPECT_GT(sgr, 0) << "the attributes are still drawn";
}

// Ctrl-C while a reader runs is the reader's to act on, and install ends with the break after it
// whether the break ended the reader or the reader took it itself, as the emulator does.
TEST_F(install_terminal_test, ctrl_c_during_a_reader_ends_install_with_255_after_the_reader)
{
    for (const char* reader : {"read line", "trap '' INT; read line; echo \"$line\" > ../line"}) {
        SCOPED_TRACE(reader);
        std::ofstream(magazine / "qv_data" / "c.exe") << "#!/bin/sh\n: > ../reading\n" << reader << "\n";
        fs::remove(magazine / "reading");
        start();
        session->send("<");
        ASSERT_TRUE(session->wait_until([&] { return fs::exists(magazine / "reading"); }, patience));
        session->send("\x03");
        session->send("line\r");
        EXPECT_EQ(exit_code(), 255);
        EXPECT_NE(session->output().rfind("^C"), std::string::npos);
        EXPECT_EQ(session->output().find("Spread like"), std::string::npos) << "no exit screen after a break";
    }
}

// Drive C: is the start folder however deep it lies: its readers run from below a folder whose
// name is longer than the system's longest path.
TEST_F(install_terminal_test, a_start_folder_deeper_than_the_longest_path_keeps_its_readers)
{
    const std::string level(200, 'd');
    std::string descend;
    // Made one level at a time, relative to the last, as the whole name is too long to use.
    int dir = ::open(magazine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(dir, level.c_str(), 0700), 0);
        const int below = ::openat(dir, level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = below;
        descend += " && cd " + level;
    }
    ASSERT_EQ(::mkdirat(dir, "qv_data", 0700), 0);
    const std::string reader = "#!/bin/sh\n: > '" + (magazine / "deep-ran").string() + "'\n";
    const int data = ::openat(dir, "qv_data", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int file = ::openat(data, "c.exe", O_WRONLY | O_CREAT | O_CLOEXEC, 0700);
    ASSERT_EQ(::write(file, reader.data(), reader.size()), static_cast<ssize_t>(reader.size()));
    for (const int fd : {file, data, dir})
        ::close(fd);

    pty_options options;
    // bash, as dash's cd fails on a name this long.
    options.program = "/bin/bash";
    options.arguments = {"-c", "cd '" + magazine.string() + "'" + descend + " && exec " + INSTALL_PROGRAM};
    options.working_dir = magazine;
    options.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
        "HOME=" + magazine.string()};
    session.emplace(options);
    ASSERT_TRUE(shows(menu_screen)) << differences(menu_screen);
    session->send("<");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    EXPECT_TRUE(fs::exists(magazine / "deep-ran")) << "the reader below the deep folder did not run";
    ASSERT_EQ(std::system(("cd '" + magazine.string() + "' && rm -rf " + level).c_str()), 0);
}

// The start folder removed while the menu waits: nothing runs, not even a reader in a qv_data
// folder at the system's root (planted in a root of the test's own, in a private mount namespace).
TEST_F(install_terminal_test, a_start_folder_removed_while_the_menu_waits_runs_nothing)
{
    const fs::path root = magazine / "root";
    for (const char* dir : {"usr", "proc", "dev", "tmp", "qv_data", "mag/qv_data"})
        fs::create_directories(root / dir);
    for (const char* link : {"bin", "lib", "lib64", "sbin"})
        fs::create_directory_symlink(fs::path("usr") / link, root / link);
    fs::copy_file(INSTALL_PROGRAM, root / "install");
    add_reader(root / "mag" / "qv_data" / "c.exe");
    std::ofstream(root / "qv_data" / "c.exe") << "#!/bin/sh\n: > /planted-ran\n";
    fs::permissions(root / "qv_data" / "c.exe", fs::perms::owner_all);

    const std::string r = root.string();
    const std::string enter = "mount --bind /usr '" + r + "/usr' && mount --rbind /dev '" + r
        + "/dev' && mount -t proc proc '" + r + "/proc' && exec /usr/sbin/chroot '" + r + "' ";
    if (std::system(("unshare -m --propagation private -- /bin/sh -c \"" + enter + "/bin/true\" 2>/dev/null").c_str())
        != 0)
        GTEST_SKIP() << "no private mount namespace with a root of its own here";
    pty_options options;
    options.program = "/usr/bin/unshare";
    options.arguments
        = {"-m", "--propagation", "private", "--", "/bin/sh", "-c", enter + "/bin/sh -c 'cd /mag && exec /install'"};
    options.working_dir = magazine;
    options.environment
        = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=/tmp"};
    session.emplace(options);
    ASSERT_TRUE(shows(menu_screen)) << differences(menu_screen) << session->output();
    fs::remove_all(root / "mag");
    session->send("<");
    EXPECT_TRUE(at_exit_screen());
    EXPECT_EQ(exit_code(), 0);
    EXPECT_FALSE(fs::exists(root / "planted-ran")) << "the reader at the root ran";
    EXPECT_EQ(runs(), "");
}

// Ctrl-\ is the terminal's SIGQUIT in the modes a reader gets and a plain byte in ours: typed
// without a pause across both readers' starts and ends, it never ends install.
TEST_F(install_terminal_test, a_stream_of_ctrl_backslash_across_the_readers_never_ends_install)
{
    constexpr int runs = 10;
    for (int run = 0; run < runs; ++run) {
        start();
        session->send(";");
        const auto give_up = std::chrono::steady_clock::now() + patience;
        const auto exit_shown = [&] {
            return row_text(session->screen(), 0).starts_with(U"     Install program by the Quorvantile crew");
        };
        // As fast as the terminal takes them, but never so many that they fill its queue while the
        // exit screen reads none.
        for (bool shown = false; !shown && std::chrono::steady_clock::now() < give_up;) {
            const bool room = session->input_pending() < 256 && session->send_some(std::string(16, '\x1c')) > 0;
            shown = session->wait_until(exit_shown, room ? 0ms : 1ms) || session->wait_exit(0ms);
        }
        const std::optional<process_end> end = session->wait_exit(patience);
        ASSERT_TRUE(end) << "run " << run;
        EXPECT_EQ(end->signal, std::nullopt) << "run " << run;
        EXPECT_EQ(end->exit_code, 0) << "run " << run;
        EXPECT_TRUE(exit_shown()) << "run " << run;
        const termios modes = session->terminal_modes(), found = session->modes_at_start();
        EXPECT_EQ(modes.c_lflag, found.c_lflag) << "run " << run;
        EXPECT_EQ(modes.c_iflag, found.c_iflag) << "run " << run;
        EXPECT_EQ(std::memcmp(modes.c_cc, found.c_cc, sizeof modes.c_cc), 0) << "run " << run;
    }
}

} // namespace
