// How each program leaves a terminal that never answers a question: the last colour change is the
// reset, and the alternate screen is left only where something entered it.

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The parameters of every SGR (CSI ... m) in the bytes, in order.
std::vector<std::string> colour_changes(const std::string& bytes)
{
    std::vector<std::string> found;
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        // For ESC [0;31m at offset 0 the scan stops at offset 6, and the parameters are the 4
        // bytes "0;31"; ESC [m gives an empty string. A private sequence such as ESC [?1049h stops
        // at the question mark, and one cut off at the end finds no final byte, so neither is
        // taken.
        const size_t end = bytes.find_first_not_of("0123456789;:", at + 2);
        if (end != std::string::npos && bytes[end] == 'm')
            found.push_back(bytes.substr(at + 2, end - at - 2));
    }
    return found;
}

size_t count(const std::string& bytes, std::string_view what)
{
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
        ++n;
    return n;
}

struct end_case {
    const char* name;
    std::string program;
    std::vector<std::string> environment;
    std::string keys; // sent once the program has drawn
    // True for the case whose key leads to the script at qv_data/e.exe, which enters the alternate
    // screen once.
    bool reader_enters_alternate_screen = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's bytes.
void PrintTo(const end_case& c, std::ostream* out)
{
    *out << c.name;
}

struct terminal_end_test : ::testing::TestWithParam<end_case> { };

TEST_P(terminal_end_test, the_last_colour_change_is_the_reset_and_nothing_leaves_a_screen_never_entered)
{
    const end_case& c = GetParam();
    const temp_dir scratch{"terminal-end-test"};
    fs::create_directory(scratch.path() / "qv_data");
    const fs::path reader = scratch.path() / "qv_data" / "e.exe";
    // The script enters the alternate screen and turns the text red but undoes neither, so the
    // program under test has to. The temporary stream is closed at the end of this statement,
    // before the file is made executable and run.
    std::ofstream(reader) << "#!/bin/sh\nprintf '\\033[?1049h\\033[31mreader'\n";
    fs::permissions(reader, fs::perms::owner_all);

    pty_options options;
    options.program = c.program;
    options.working_dir = scratch.path();
    options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
        "HOME=" + scratch.path().string(), std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
    options.environment.insert(options.environment.end(), c.environment.begin(), c.environment.end());
    pty_session session(options);
    // Drawn: a screen of text, a caption, or a picture.
    ASSERT_TRUE(session.wait_until([&] { return session.output().size() > 40; }, 10s)) << session.output();
    session.send(c.keys);
    const std::optional<process_end> end = session.wait_exit(20s);
    ASSERT_TRUE(end) << "still running";

    const std::string& output = session.output();
    const std::vector<std::string> changes = colour_changes(output);
    // back() on an empty vector is undefined, so a run without any colour change stops here.
    ASSERT_FALSE(changes.empty());
    // An SGR without parameters means the same as 0, so both count as the reset.
    EXPECT_TRUE(changes.back().empty() || changes.back() == "0") << "last SGR: " << changes.back();
    // Either private mode switches to the alternate screen, so entries, and below them exits, are
    // added up over both.
    const size_t entered = count(output, "\x1b[?1049h") + count(output, "\x1b[?1047h");
    EXPECT_EQ(entered, c.reader_enters_alternate_screen ? 1u : 0u);
    EXPECT_EQ(count(output, "\x1b[?1049l") + count(output, "\x1b[?1047l"), entered)
        << "the alternate screen left once for each time it was entered";
}

// The names end up in the test names, so they must be unique and hold only letters, digits and
// underscores. Byte 3 is what Ctrl-C sends.
INSTANTIATE_TEST_SUITE_P(programs, terminal_end_test,
    ::testing::Values(end_case{"install_exit_key", INSTALL_PROGRAM, {}, "@"},
        end_case{"install_after_a_reader", INSTALL_PROGRAM, {}, "=", true},
        end_case{"install_ctrl_c", INSTALL_PROGRAM, {}, "\x03"},
        end_case{"install_truecolor", INSTALL_PROGRAM, {"COLORTERM=truecolor"}, "@"},
        end_case{"advlaunch_without_its_files", ADVLAUNCH_PROGRAM, {}, ""},
        end_case{"bbsadvert_text", BBSADVERT_PROGRAM, {"QV_TERMINAL_GRAPHICS=off"}, "x"},
        end_case{"bbsadvert_asking", BBSADVERT_PROGRAM, {}, "x"},
        end_case{"bbsadvert_sixel", BBSADVERT_PROGRAM, {"QV_TERMINAL_GRAPHICS=sixel"}, "x"},
        end_case{"bbsadvert_kitty", BBSADVERT_PROGRAM, {"QV_TERMINAL_GRAPHICS=kitty"}, "x"},
        end_case{"bbsadvert_ctrl_c", BBSADVERT_PROGRAM, {"QV_TERMINAL_GRAPHICS=off"}, "\x03"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
