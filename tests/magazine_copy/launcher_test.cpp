// The package's launcher (as laid out in the build tree) started on a floppy image and on archives of
// the demo magazine, each made here: the menu's start-up screen, F1's stand-in readers run from the
// working copy, the stand-in sound advert, and the original file unchanged.

#include "tests/magazine_copy/archive_fixtures.h"
#include "tests/support/pty_session.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string, which is why the test below asserts that
// the original is not empty.
std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const fs::path package_root = QV_PACKAGE_ROOT;

// The demo magazine with the names in the case given, and the modes of a folder made on Linux.
fs::path lay_out_demo(const fs::path& folder, bool upper_case)
{
    const auto named = [&](std::string name) {
        if (upper_case)
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    };
    // copy_file makes no folders, so qv_data has to exist before the readers go in.
    fs::create_directories(folder / named("qv_data"));
    for (int n = 1; n <= 7; ++n) {
        const std::string name = std::to_string(n) + ".dat";
        fs::copy_file(fs::path(QV_DEMO_ADVERT) / name, folder / named(name));
    }
    for (const char* reader : {"emu.com", "c.exe", "e.exe"})
        fs::copy_file(
            package_root / "usr/lib/quorvantile08/demo/qv_data" / reader, folder / named("qv_data") / named(reader));
    return folder;
}

// Every file below the folder as an LHA member made on Linux, with its mode.
std::string lha_of(const fs::path& folder)
{
    std::vector<lha_member> members;
    // Folders get no member of their own; they are implied by the backslashes in the names.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::string name = fs::relative(entry.path(), folder).string();
        std::replace(name.begin(), name.end(), '/', '\\');
        // 0100000 is the type of a regular file, so the mode is never 0 and lha_archive writes the
        // level-1 header with it. A file of mode 0755 gives 0100755.
        const auto mode = static_cast<uint16_t>(0100000 | (static_cast<unsigned>(entry.status().permissions()) & 0777));
        members.push_back({name, read_all(entry.path()), mode});
    }
    return lha_archive(members);
}

// One way of packing the magazine. The file name also becomes the test's name and decides where in
// the copy the test looks for the magazine; make must leave the finished archive or image at the
// path it gets as file.
struct magazine_file {
    const char* what;
    const char* file_name;
    std::function<void(const fs::path& work, const fs::path& file)> make;
};

const magazine_file magazine_files[] = {
    {"1.44 MB FAT12 image with upper-case names", "QV08.IMG",
        [](const fs::path& work, const fs::path& file) {
            const fs::path demo = lay_out_demo(work / "upper", true);
            // The sanitizers' readers are four times the size: they get a larger FAT12 volume.
            uintmax_t bytes = 0;
            for (const auto& entry : fs::recursive_directory_iterator(demo))
                bytes += entry.is_regular_file() ? entry.file_size() : 0;
            // A 1.44 MB floppy has 1,474,560 bytes; the lower limit leaves room for the FATs, the
            // root folder and partly filled clusters. Eight sectors a cluster keep a larger
            // volume's cluster count within what FAT12 can number.
            const std::string format = bytes < 1'400'000 ? "-F 12 " : "-F 12 -s 8 ";
            // A quarter is added to the size in KiB: 6,000,000 bytes are 5,859 KiB and get a
            // volume of 7,323.
            const std::string kilobytes = bytes < 1'400'000 ? " 1440" : " " + std::to_string(bytes / 1024 * 5 / 4);
            ASSERT_EQ(
                run_shell("timeout 60 mkfs.fat -C " + format + "-n QV08 " + shell_quoted(file) + kilobytes).exit_code,
                0);
            // The shell expands the asterisk inside the demo folder, so its contents land in the
            // image's root and not in a folder named upper.
            ASSERT_EQ(
                run_shell("cd " + shell_quoted(demo) + " && timeout 60 mcopy -s -i " + shell_quoted(file) + " * ::/")
                    .exit_code,
                0);
        }},
    {"zip by Info-ZIP", "qv08.zip",
        [](const fs::path& work, const fs::path& file) {
            const fs::path demo = lay_out_demo(work / "lower", false);
            ASSERT_EQ(
                run_shell("cd " + shell_quoted(demo) + " && timeout 60 zip -qr " + shell_quoted(file) + " .").exit_code,
                0);
        }},
    {"LHA", "QV08.LZH",
        [](const fs::path& work, const fs::path& file) {
            // The temporary stream is closed at the end of the statement, so the archive is
            // complete on disk when make returns.
            std::ofstream(file, std::ios::binary) << lha_of(lay_out_demo(work / "lower", false));
        }},
    {"zip with the magazine in a folder of its own", "qv08-bbs.zip",
        [](const fs::path& work, const fs::path& file) {
            // This also creates the folder nested, which the next line needs for its file. That
            // file beside QV08 means the archive's top level is not the magazine itself.
            lay_out_demo(work / "nested" / "QV08", false);
            std::ofstream(work / "nested" / "FILE_ID.DIZ") << "Quorvantile #08 (1992)\r\n";
            ASSERT_EQ(
                run_shell("cd " + shell_quoted(work / "nested") + " && timeout 60 zip -qr " + shell_quoted(file) + " .")
                    .exit_code,
                0);
        }},
};

class launcher_test : public ::testing::TestWithParam<magazine_file> {
protected:
    // Home and data folder lie in the test's temporary folder, so copies never reach the user's
    // own. Every launch in one test gets the same data folder and so meets the copy an earlier one
    // made.
    pty_options started(std::vector<std::string> arguments) const
    {
        pty_options options;
        options.program = package_root / "usr/bin/quorvantile08";
        options.arguments = std::move(arguments);
        options.environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin", "HOME=" + (work_.path() / "home").string(),
            "XDG_DATA_HOME=" + (work_.path() / "data").string()};
        return options;
    }

    temp_dir work_{"launcher"};
};

TEST_P(launcher_test, starts_the_menu_its_readers_and_the_advert_in_the_copy_and_leaves_the_file_alone)
{
    const magazine_file& c = GetParam();
    const fs::path file = work_.path() / c.file_name;
    c.make(work_.path(), file);
    // A failed ASSERT inside make leaves just that lambda; without this check the test would go on
    // with no file or half a one.
    ASSERT_FALSE(HasFatalFailure());
    const std::string original = read_all(file);
    ASSERT_FALSE(original.empty());

    {
        pty_session menu(started({"--terminal", file.string()}));
        ASSERT_TRUE(wait_for_row_text(menu, 10, U"Quorvantile #08  Install Version 8.01", 20s)) << menu.output();
        menu.send("\x1bOP"); // F1: emu.com, then c.exe
        // Each reader's text is awaited before a key is sent, so that the key reaches that reader
        // and not the program before it. After the second key the menu is expected to end by
        // itself.
        ASSERT_TRUE(wait_for_row_text(menu, 7, U"Demo reader emu.com", 20s));
        menu.send("x");
        ASSERT_TRUE(wait_for_row_text(menu, 7, U"Demo reader c.exe", 20s));
        menu.send("x");
        const std::optional<process_end> end = menu.wait_exit(20s);
        // No value means that no end was seen in time; stopping here keeps the next line from
        // reading an empty optional.
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exit_code, 0);
    }
    {
        pty_session advert(started({"--advert", file.string()}));
        const std::optional<process_end> end = advert.wait_exit(20s);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exit_code, 0) << advert.output();
        // Each text may stand anywhere in the output; their order is not checked.
        for (const char* shown : {"Quorvantile presents: the sound advert (stand-in player)", "[animation close.fli]",
                 "[sound magic.voc]", "The advert has ended."})
            EXPECT_NE(advert.output().find(shown), std::string::npos) << shown << "\n" << advert.output();
    }
    // Compared outside EXPECT_EQ, which would print both binary files on a mismatch.
    EXPECT_TRUE(read_all(file) == original) << "the original file changed";

    // One copy, in the data folder, where --where says; the advert left its files stored again.
    pty_session where(started({"--where", file.string()}));
    ASSERT_TRUE(where.wait_exit(10s));
    std::string folder = where.output();
    // The terminal turns the newline into CR LF, and both must go before the text can serve as a
    // path. Output of nothing but line ends becomes empty, since npos + 1 is 0.
    folder.erase(folder.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(fs::path(folder).parent_path(), work_.path() / "data" / "quorvantile08");
    // For the archive with a folder of its own the magazine starts one level down in the copy.
    const fs::path start = std::string(c.file_name) == "qv08-bbs.zip" ? fs::path(folder) / "QV08" : fs::path(folder);
    bool stored = false;
    // Either case is accepted because the floppy image was filled with upper-case names. The
    // search does not go into subfolders.
    for (const auto& entry : fs::directory_iterator(start))
        stored = stored || entry.path().filename() == "1.dat" || entry.path().filename() == "1.DAT";
    EXPECT_TRUE(stored) << start;
}

INSTANTIATE_TEST_SUITE_P(magazine_files, launcher_test, ::testing::ValuesIn(magazine_files),
    [](const ::testing::TestParamInfo<magazine_file>& info) {
        // GoogleTest allows letters, digits and underscores in a test name: qv08-bbs.zip becomes
        // qv08_bbs_zip. The file names must still differ after this.
        std::string name;
        for (const char* p = info.param.file_name; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(launcher, refuses_fresh_and_where_without_a_file)
{
    const temp_dir work("launcher");
    // The option is a std::string so that the plus signs below join text. The exit code for wrong
    // usage is 2, and the output is compared whole, so no other line may appear.
    for (const std::string option : {"--fresh", "--where"}) {
        const command_result refused = run_shell(
            shell_quoted(package_root / "usr/bin/quorvantile08") + " " + option + " " + shell_quoted(work.path()));
        EXPECT_EQ(refused.exit_code, 2) << option;
        EXPECT_EQ(refused.output, "quorvantile08: " + option + " takes a floppy image or an archive, not a folder\n");
    }
}

} // namespace
