// The real install program on a pseudo terminal, with DOS readers assembled at build time that
// DOSBox runs headless: a resident emu.com, and a c.exe and e.exe that record the adapter they
// find, whether emu.com's mark and memory are there, and their DOS directory.

#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Applied separately to the wait for the menu and the wait for the program's end, so one run may
// take up to twice this.
constexpr auto patience = 60s;

std::string read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Blank cells are kept, so leading spaces count in a comparison. Rows start at 0 here: the menu's
// F6 line, y = 18 on the 1-based screen, is row 17.
std::u32string row_text(const vterm_screen& screen, int row)
{
    std::u32string text;
    for (int x = 0; x < screen.columns(); ++x)
        text += screen.cell(row, x).glyph;
    return text;
}

// Each test gets its own temporary folder with a home, a state folder and a magazine, so what a
// run writes can be checked and is removed afterwards.
class dos_readers_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern then
        // holds the real path.
        std::string pattern = (fs::temp_directory_path() / "dos-readers-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        for (const char* folder : {"home", "state"})
            fs::create_directory(base / folder);
        use_magazine(base / "magazine");
    }
    void TearDown() override
    {
        // The session goes first, because its program was started inside the folder removed next.
        session.reset();
        fs::remove_all(base);
    }

    // May be called again to move the test to another magazine, but the folder must not hold these
    // files yet: copy_file throws when its target exists.
    void use_magazine(const fs::path& folder)
    {
        magazine = folder;
        fs::create_directories(magazine / "qv_data");
        const fs::path programs = QV_DOS_PROGRAMS;
        fs::copy_file(programs / "RESIDENT.COM", magazine / "qv_data" / "emu.com");
        fs::copy_file(programs / "RECORDER.EXE", magazine / "qv_data" / "c.exe");
        fs::copy_file(programs / "RECORDER.EXE", magazine / "qv_data" / "e.exe");
    }
    // Empty when no reader wrote a record, since a file that can't be opened reads as no bytes.
    std::string record() const { return read_file(magazine / "qv_data" / "RECORD.TXT"); }

    // Runs install with the key and waits for its end; its exit code, or -1.
    int run_install(const char* key, std::vector<std::string> environment)
    {
        pty_options options;
        options.program = INSTALL_PROGRAM;
        options.working_dir = magazine;
        options.environment
            = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                "HOME=" + (base / "home").string(),
                "XDG_STATE_HOME=" + (base / "state").string(), "QV_DOS_EMULATOR=timeout -k 5 120 dosbox"};
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        session.emplace(options);
        // F6 is the menu's last item, so once it shows the menu is drawn and the key can be sent.
        if (!session->wait_until(
                [&] { return row_text(session->screen(), 17).find(U"Kilépés") != std::u32string::npos; }, patience))
            return -1;
        session->send(key);
        const std::optional<process_end> end = session->wait_exit(patience);
        if (!end || !end->exit_code)
            return -1;
        EXPECT_TRUE(row_text(session->screen(), 1).starts_with(U"     Spread like aids or colera!"));
        return *end->exit_code;
    }

    const std::vector<std::string> headless = {"SDL_VIDEODRIVER=dummy"};
    fs::path base;
    fs::path magazine;
    // Outlives run_install so that a test can still read the screen and output; the next run
    // replaces it.
    std::optional<pty_session> session;
};

TEST_F(dos_readers_test, each_choice_runs_its_readers_in_one_machine_with_its_adapter)
{
    // Only F1 expects the mark and memory of emu.com, which shows that the resident program and
    // the reader shared one machine.
    const struct {
        const char* name;
        const char* key;
        std::string record;
    } cases[] = {
        {"F1", "\x1bOP", "start=clear adapter=MONO mark=yes memory=yes dir=C:\\QV_DATA\r\n"},
        {"F2", "\x1bOQ", "start=clear adapter=CGA mark=no memory=no dir=C:\\QV_DATA\r\n"},
        {"F3", "\x1bOR", "start=clear adapter=EGA mark=no memory=no dir=C:\\QV_DATA\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a run that records nothing could pass on the previous case's record.
        fs::remove(magazine / "qv_data" / "RECORD.TXT");
        EXPECT_EQ(run_install(c.key, headless), 0);
        EXPECT_EQ(record(), c.record);
    }
}

TEST_F(dos_readers_test, a_magazine_deep_in_the_host_tree_is_entered)
{
    // Three names of 60 with their separators add 183 characters; under /tmp the base has 28,
    // giving 211.
    const fs::path deep = base / std::string(60, 'a') / std::string(60, 'b') / std::string(60, 'c');
    ASSERT_GE(deep.string().size(), 200u);
    use_magazine(deep);
    EXPECT_EQ(run_install("\x1bOQ", headless), 0);
    EXPECT_EQ(record(), "start=clear adapter=CGA mark=no memory=no dir=C:\\QV_DATA\r\n");
}

// The terminal gets from install what a reader that writes nothing would leave it, and the home
// folder stays as it was.
TEST_F(dos_readers_test, the_emulator_leaves_the_terminal_and_the_home_folder_alone)
{
    ASSERT_EQ(run_install("\x1bOQ", headless), 0);
    ASSERT_FALSE(record().empty());
    // Copied now because the second run replaces the session.
    const std::string with_emulator = session->output();
    EXPECT_TRUE(fs::is_empty(base / "home"));
    EXPECT_NE(read_file(base / "state" / "quorvantile08" / "dosbox.log").find("DOSBox"), std::string::npos);

    fs::remove(magazine / "qv_data" / "c.exe");
    std::ofstream(magazine / "qv_data" / "c.exe") << "#!/bin/sh\n";
    fs::permissions(magazine / "qv_data" / "c.exe", fs::perms::owner_all);
    ASSERT_EQ(run_install("\x1bOQ", headless), 0);
    EXPECT_EQ(with_emulator, session->output());
}

// The dummy video driver is left out of this run, and install must still end with 0.
TEST_F(dos_readers_test, without_a_display_a_dos_reader_is_passed_over)
{
    EXPECT_EQ(run_install("\x1bOP", {}), 0);
    EXPECT_FALSE(fs::exists(magazine / "qv_data" / "RECORD.TXT"));
    EXPECT_FALSE(fs::exists(base / "state" / "quorvantile08" / "dosbox.log")) << "no emulator ran";
}

} // namespace
