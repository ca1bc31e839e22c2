// The Debian package: built here from the build tree, its files and fields read back, installed into
// a fresh root with dpkg, and the launcher run from there.

#include "tests/support/pty_session.h"
#include "tests/support/shell_command.h"
#include "tests/support/sixel_output.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Width and height from a PNG file's header.
std::pair<int, int> png_size(const fs::path& file)
{
    // A PNG begins with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type, so the width starts at byte 16 and the height at byte 20. The array starts zeroed: a
    // file too short to hold them gives zeros, which match no icon folder.
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // PNG numbers are big-endian: bytes 0, 0, 0, 48 give 48.
    const auto number
        = [&](size_t at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    return {number(16), number(20)};
}

// Packing and installing are slow, so they happen once for the suite and the tests share the
// result through the static paths. Tests that need files of their own put them under work_, each
// with a different name, and leave the installed root as it is.
class package_test : public ::testing::Test {
protected:
    // The steps build on each other: scratch folder, package, root, installation. Each ASSERT
    // leaves the function at the first failure, so dpkg is not run on a package that was never
    // built.
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "package-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the path is taken from the
        // string only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        const command_result built = run_shell("cpack -G DEB --config "
            + shell_quoted(fs::path(BUILD_DIR) / "CPackConfig.cmake") + " -B " + shell_quoted(work_ / "out"));
        ASSERT_EQ(built.exit_code, 0) << built.output;
        for (const auto& entry : fs::directory_iterator(work_ / "out"))
            if (entry.path().extension() == ".deb")
                deb_ = entry.path();
        // An exit code of 0 does not by itself show that a .deb was written, so the search has to
        // have found one.
        ASSERT_FALSE(deb_.empty()) << built.output;
        root_ = work_ / "root";
        // dpkg expects its database folders and a status file under the root. An empty status file
        // stands for a system with no packages installed.
        fs::create_directories(root_ / "var/lib/dpkg/info");
        fs::create_directories(root_ / "var/lib/dpkg/updates");
        std::ofstream(root_ / "var/lib/dpkg/status");
        // The fresh root holds none of the libraries the package depends on, hence
        // --force-depends, and the tests need not run as root, hence --force-not-root. The sbin
        // folders are on the PATH because dpkg looks for helper programs there, and the log goes
        // to /dev/null to keep this run out of the system's own.
        const command_result installed = run_shell("PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg --root="
            + shell_quoted(root_) + " --force-depends --force-not-root --log=/dev/null -i " + shell_quoted(deb_));
        ASSERT_EQ(installed.exit_code, 0) << installed.output;
    }
    static void TearDownTestSuite() { fs::remove_all(work_); }

    static fs::path launcher() { return root_ / "usr/bin/quorvantile08"; }

    static inline fs::path work_;
    static inline fs::path deb_;
    static inline fs::path root_;
};

TEST_F(package_test, holds_the_launcher_its_man_page_and_desktop_entry_and_no_install_on_the_path)
{
    const command_result listing = run_shell("dpkg-deb -c " + shell_quoted(deb_));
    ASSERT_EQ(listing.exit_code, 0) << listing.output;
    std::set<std::string> files;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        // A listing line ends in a path such as "./usr/bin/x", and starting one character after
        // the dot gives "/usr/bin/x". For "./a/c.exe -> emu.com" the arrow is at 9, so 9 - 0 - 1 =
        // 8 characters are kept: "/a/c.exe". Without an arrow the length comes out huge and substr
        // stops at the line's end. Folders end in a slash and are passed over.
        const size_t at = line.find("./");
        if (at != std::string::npos && line.back() != '/')
            files.insert(line.substr(at + 1, line.find(" -> ") - at - 1)); // a link's target left out
    }
    for (const std::string& file : files) {
        // A command called install on the PATH would clash with the one from coreutils, so the
        // menu of that name has to stay in the private folder. Matching the end of the path also
        // catches places the prefixes below do not cover, such as /usr/local/bin.
        EXPECT_FALSE(file.ends_with("/bin/install") || file.ends_with("/sbin/install")) << file;
        if (file.starts_with("/usr/bin/") || file.starts_with("/bin/") || file.find("/sbin/") != std::string::npos) {
            EXPECT_EQ(file, "/usr/bin/quorvantile08") << "the launcher is the only command on the PATH";
        }
    }
    // These must be present, but further files do not fail the test. A path added to the package
    // is checked only once it is listed here.
    const char* expected[] = {
        "/usr/bin/quorvantile08",
        "/usr/lib/quorvantile08/install",
        "/usr/lib/quorvantile08/advlaunch",
        "/usr/lib/quorvantile08/bbsadvert",
        "/usr/lib/quorvantile08/advpack",
        "/usr/lib/quorvantile08/qvcopy",
        "/usr/lib/quorvantile08/display/qv_display.so",
        "/usr/lib/quorvantile08/display/qv_terminal_graphics.so",
        "/usr/lib/quorvantile08/demo/1.dat",
        "/usr/lib/quorvantile08/demo/7.dat",
        "/usr/lib/quorvantile08/demo/qv_data/emu.com",
        "/usr/lib/quorvantile08/demo/qv_data/c.exe",
        "/usr/lib/quorvantile08/demo/qv_data/e.exe",
        "/usr/share/man/man1/quorvantile08.1.gz",
        "/usr/share/applications/quorvantile08.desktop",
        "/usr/share/applications/quorvantile08-open.desktop",
        "/usr/share/icons/hicolor/48x48/apps/quorvantile08.png",
        "/usr/share/doc/quorvantile08/README.md",
        "/usr/share/doc/quorvantile08/copyright",
        "/usr/share/doc/quorvantile08/changelog.gz",
    };
    for (const char* file : expected)
        EXPECT_TRUE(files.contains(file)) << file;
}

TEST_F(package_test, depends_on_the_libraries_the_programs_link_and_mtools_and_recommends_dosbox)
{
    // Names are looked for inside the field, since version bounds may follow them. The fields
    // below are compared whole, so one more entry there fails the test.
    const command_result depends = run_shell("dpkg-deb -f " + shell_quoted(deb_) + " Depends");
    for (const char* library : {"libc6", "libsdl2-2.0-0", "libtinfo6", "libstdc++6", "libarchive13", "mtools"})
        EXPECT_NE(depends.output.find(library), std::string::npos) << depends.output;
    EXPECT_EQ(run_shell("dpkg-deb -f " + shell_quoted(deb_) + " Recommends").output, "dosbox\n");
    EXPECT_EQ(run_shell("dpkg-deb -f " + shell_quoted(deb_) + " Suggests").output, "arj\n");
    EXPECT_EQ(run_shell("dpkg-deb -f " + shell_quoted(deb_) + " Version").output, std::string(PROJECT_VERSION) + "\n");
}

TEST_F(package_test, icons_have_the_size_their_folder_names)
{
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "usr/share/icons/hicolor")) {
        if (entry.path().extension() != ".png")
            continue;
        // In hicolor/48x48/apps/name.png the size folder is two levels above the file.
        const std::string folder = entry.path().parent_path().parent_path().filename().string();
        const auto [width, height] = png_size(entry.path());
        EXPECT_EQ(folder, std::to_string(width) + "x" + std::to_string(height)) << entry.path();
        ++found;
    }
    // Without the count, a package with no icons would pass, as the loop would have nothing to
    // check.
    EXPECT_GE(found, 4);
}

// The module is opened from the private folder: with a display named that nobody serves, the window
// gets as far as looking for it.
TEST_F(package_test, installed_menu_finds_its_display_module)
{
    // env -i clears the caller's variables, so a real DISPLAY or WAYLAND_DISPLAY cannot let the
    // window open. The output is compared whole, so print_suppressions=0 keeps the leak checker
    // from adding its own lines.
    const command_result window = run_shell("env -i QV_CONSOLE=window DISPLAY=:qv-none "
        + std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + LSAN_SUPPRESSIONS + " "
        + shell_quoted(root_ / "usr/lib/quorvantile08/install") + " </dev/null");
    EXPECT_EQ(window.exit_code, 1);
    EXPECT_EQ(window.output,
        "This program could not open its window: no display could be reached (DISPLAY, WAYLAND_DISPLAY).\n");
}

// The advert told to show sixel images gets its encoders from the private folder.
TEST_F(package_test, installed_advert_finds_its_terminal_graphics_module)
{
    pty_options options;
    options.program = root_ / "usr/lib/quorvantile08/bbsadvert";
    options.environment = {"TERM=xterm-256color", "QV_TERMINAL_GRAPHICS=sixel",
        std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + LSAN_SUPPRESSIONS};
    pty_session advert(options);
    // The key is sent only after an image has been seen, so the advert cannot end before it has
    // shown one.
    EXPECT_TRUE(advert.wait_until([&] { return holds_sixel_image(advert.output()); }, 10s))
        << advert.output().substr(0, 300);
    advert.send("x");
    const std::optional<process_end> end = advert.wait_exit(10s);
    // wait_exit gives an empty optional when no end was seen in time, so this has to stand before
    // end is used.
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 0);
}

TEST_F(package_test, launcher_in_the_installed_root_answers_and_refuses_bad_folders)
{
    const command_result version = run_shell(shell_quoted(launcher()) + " --version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, std::string("quorvantile08 ") + PROJECT_VERSION + "\n");
    const command_result help = run_shell(shell_quoted(launcher()) + " --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("Usage: quorvantile08"), std::string::npos);

    const fs::path plain_file = work_ / "a-file";
    std::ofstream(plain_file) << "x";
    const fs::path missing = work_ / "no-such-folder";
    // Code 1 is for a folder or file that cannot be used, 2 for arguments that do not go together.
    // --demo already names a magazine, so a folder given with it makes two.
    const struct {
        std::string arguments;
        int exit_code;
        std::string message;
    } cases[] = {
        {shell_quoted(missing), 1, "quorvantile08: " + missing.string() + ": no such folder or file\n"},
        {shell_quoted(plain_file), 1,
            "quorvantile08: " + plain_file.string() + ": neither a floppy image nor an archive"},
        {"--advert --bbs", 2, "quorvantile08: --advert and --bbs exclude each other\n"},
        {"--demo " + shell_quoted(work_), 2, "quorvantile08: one magazine folder at most\n"},
    };
    for (const auto& c : cases) {
        const command_result refused = run_shell(shell_quoted(launcher()) + " " + c.arguments);
        EXPECT_EQ(refused.exit_code, c.exit_code) << c.arguments;
        // Only the start is compared: the message for the plain file is listed without its line
        // end, and more text may follow it.
        EXPECT_TRUE(refused.output.starts_with(c.message)) << c.arguments << ": " << refused.output;
    }
}

// A user's environment without a display: what a fresh login on a text console has.
pty_options installed_launcher(const fs::path& launcher, std::vector<std::string> arguments, const fs::path& home)
{
    pty_options options;
    options.program = launcher;
    options.arguments = std::move(arguments);
    // The tests pass work_ as the home folder, so whatever the programs store under HOME goes when
    // the suite is torn down.
    options.environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin", "HOME=" + home.string()};
    return options;
}

// The installed menu in the installed demo magazine: F2 runs its stand-in CGA reader; F6 leaves.
TEST_F(package_test, launcher_runs_the_menu_of_the_demo_magazine)
{
    {
        // The block ends this session before the second one starts. Here --terminal asks for the
        // terminal; the second run leaves it out and has to come to the same menu without a
        // display.
        pty_session session(installed_launcher(launcher(), {"--terminal", "--demo"}, work_));
        ASSERT_TRUE(wait_for_row_text(session, 10, U"Quorvantile #08  Install Version 8.01", 20s));
        session.send("\x1bOQ"); // F2
        // The reader is a link to emu.com, yet the row names c.exe, the name it was started by.
        ASSERT_TRUE(wait_for_row_text(session, 7, U"Demo reader c.exe", 20s));
        session.send("x");
        const std::optional<process_end> end = session.wait_exit(20s);
        ASSERT_TRUE(end);
        // No F6 was sent: once the reader has had its key, the whole session ends with 0.
        EXPECT_EQ(end->exit_code, 0);
    }
    pty_session session(installed_launcher(launcher(), {"--demo"}, work_));
    ASSERT_TRUE(wait_for_row_text(session, 10, U"Quorvantile #08  Install Version 8.01", 20s));
    session.send("\x1b[17~"); // F6
    const std::optional<process_end> end = session.wait_exit(20s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 0);
}

// The packaged sound advert is played from a copy: the stand-in player runs, and the copy goes afterwards.
TEST_F(package_test, launcher_plays_the_demo_advert_from_a_copy_it_removes)
{
    // A temporary folder of its own, so that anything found in it at the end comes from this run.
    const fs::path scratch = work_ / "advert-tmp";
    fs::create_directories(scratch);
    const command_result played
        = run_shell("TMPDIR=" + shell_quoted(scratch) + " " + shell_quoted(launcher()) + " --advert --demo");
    EXPECT_EQ(played.exit_code, 0) << played.output;
    EXPECT_NE(played.output.find("Quorvantile presents: the sound advert (stand-in player)"), std::string::npos)
        << played.output;
    // The opening and closing texts together show that the player ran to its end. The empty folder
    // alone would prove little, as it would also be empty if no copy had been made.
    EXPECT_NE(played.output.find("The advert has ended."), std::string::npos) << played.output;
    EXPECT_TRUE(fs::is_empty(scratch)) << "the advert's copy is left in " << scratch;
}

// Without a display the BBS advert writes its caption into the terminal's text screen and waits for a key.
TEST_F(package_test, launcher_shows_the_bbs_advert_in_a_terminal_without_a_display)
{
    pty_session session(installed_launcher(launcher(), {"--bbs", "--demo"}, work_));
    // The caption has to be on the screen before the key goes out, since the key ends the advert.
    ASSERT_TRUE(wait_for_row_text(session, 24, U"Ring KOMETA: 01/234567.", 20s));
    session.send("x");
    const std::optional<process_end> end = session.wait_exit(20s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 0);
}

// No error, no warning, and none of the hardening tags lintian shows among its informational ones.
TEST_F(package_test, lintian_finds_no_errors_warnings_or_missing_hardening)
{
    if (run_shell("command -v lintian").exit_code != 0)
        GTEST_SKIP() << "lintian is not installed (scripts/deps --tests installs it)";
    // Hardening tags are informational and are printed only with --display-info. The exit code is
    // left aside: the lines decide, by the "E: " or "W: " they start with or by a hardening tag
    // anywhere in them.
    const command_result checked = run_shell("lintian --display-info " + shell_quoted(deb_));
    std::istringstream lines(checked.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
        EXPECT_EQ(line.find("hardening-"), std::string::npos) << line;
    }
}

// The stand-in reader is in the package once: the adapters' other names lead to it.
TEST_F(package_test, holds_one_copy_of_the_stand_in_reader)
{
    const fs::path readers = root_ / "usr/lib/quorvantile08/demo/qv_data";
    // symlink_status does not follow links, so emu.com has to be the real file and not one more
    // link.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(readers / "emu.com")));
    for (const char* name : {"c.exe", "e.exe"}) {
        // Both checks are needed: a second full copy fails this one, and a link that leads to some
        // other file fails the next.
        EXPECT_TRUE(fs::is_symlink(readers / name)) << name;
        EXPECT_TRUE(fs::equivalent(readers / name, readers / "emu.com")) << name;
    }
}

} // namespace
