// The window side is a module the programs open when a window is wanted, and the advert's terminal
// graphics one it opens when its terminal shows pixels: no program links a display library or an
// image encoder, and each finds its module beside itself; without it, a window or pixels asked for
// by name say why, and a terminal start works as ever.

#include "tests/support/pty_session.h"
#include "tests/support/shell_command.h"
#include "tests/support/sixel_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The libraries a file names in its dynamic section, as binutils reads them.
std::vector<std::string> needed(const fs::path& file)
{
    // LC_ALL=C keeps readelf's wording untranslated, as the search below depends on the English
    // text.
    const command_result dynamic = run_shell("LC_ALL=C readelf -d " + shell_quoted(file));
    std::vector<std::string> names;
    const std::string mark = "Shared library: [";
    // Each pass steps over the mark and takes the text up to the closing bracket: "Shared library:
    // [libz.so.1]" gives "libz.so.1". The next search goes on from there, and a file with no such
    // entries gives an empty list.
    for (size_t at = 0; (at = dynamic.output.find(mark, at)) != std::string::npos;) {
        at += mark.size();
        names.push_back(dynamic.output.substr(at, dynamic.output.find(']', at) - at));
    }
    return names;
}

// SDL2 and what a display brings under it; the encoders of terminal graphics.
bool is_loaded_on_demand(const std::string& name)
{
    // Prefixes, so that versions and sister libraries match too: "libX" covers libX11.so.6 and
    // libXext.so.6. Case counts, which is why libxcb has its own entry.
    for (const char* prefix : {"libSDL", "libX", "libxcb", "libwayland", "libxkbcommon", "libdecor", "libGL", "libEGL",
             "libgbm", "libdrm", "libvulkan", "libpulse", "libasound", "libdbus", "libsixel", "libpng"}) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

// A display named but not there: the module, once loaded, finds no display to open the window on.
constexpr const char* unreachable_display = "DISPLAY=:qv-none";
// Compared with the whole output, so any further line from the program fails the test as well.
constexpr const char* no_display_message
    = "This program could not open its window: no display could be reached (DISPLAY, WAYLAND_DISPLAY).\n";

command_result install_asking_for_a_window(const fs::path& program)
{
    // env -i drops the caller's variables, so a real DISPLAY or WAYLAND_DISPLAY of the developer's
    // session cannot let the window open. Input comes from /dev/null, not from a terminal.
    return run_shell(std::string("env -i QV_CONSOLE=window ") + unreachable_display
        + " LSAN_OPTIONS=print_suppressions=0:suppressions=" + LSAN_SUPPRESSIONS + " " + shell_quoted(program)
        + " </dev/null");
}

// One byte for each cell and a line break after each row, so text is found only within a row.
// Glyphs outside ASCII become question marks, which keeps the columns in place.
std::string screen_text(const vterm_screen& screen)
{
    std::string text;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const char32_t glyph = screen.cell(row, column).glyph;
            text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
        }
        text += '\n';
    }
    return text;
}

// The test's own variables are added after the common ones. No display is named here, unlike in
// the fixture's on_terminal.
pty_options advert_options(const fs::path& program, std::vector<std::string> environment)
{
    pty_options options;
    options.program = program;
    options.working_dir = program.parent_path();
    options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
        std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + LSAN_SUPPRESSIONS};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return options;
}

// Gives each test a new folder with the two programs and no module beside them, which is the place
// where they look for one.
class without_the_module : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "display-module-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Copies and not links, so that the program's own location is this folder and the build
        // tree's modules are not beside it.
        fs::copy_file(INSTALL_PROGRAM, folder_ / "install");
        fs::copy_file(BBSADVERT_PROGRAM, folder_ / "bbsadvert");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Names a display that cannot be reached but asks for no window, so the start has to settle on
    // the terminal.
    pty_session on_terminal(const std::string& program)
    {
        pty_options options;
        options.program = folder_ / program;
        options.working_dir = folder_;
        options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + folder_.string(),
            unreachable_display, std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + LSAN_SUPPRESSIONS};
        return pty_session(options);
    }

    fs::path folder_;
};

} // namespace

// Reads the files' dynamic sections without running them: first that the programs are free of the
// libraries, then that the modules do name them. The second half shows that the names searched for
// are the ones this build uses.
TEST(display_module, no_program_links_a_display_library_and_the_module_holds_them)
{
    // zlib under the encoders stays in their module; advpack has its own use for it (the journal's CRC-32).
    const struct {
        const char* program;
        bool own_zlib;
    } programs[] = {{INSTALL_PROGRAM, false}, {BBSADVERT_PROGRAM, false}, {ADVPACK_PROGRAM, true}};
    for (const auto& [program, own_zlib] : programs) {
        const std::vector<std::string> libraries = needed(program);
        // Without this an empty list would pass the loop below with nothing checked.
        EXPECT_FALSE(libraries.empty()) << program << " is linked dynamically";
        for (const std::string& library : libraries) {
            EXPECT_FALSE(is_loaded_on_demand(library)) << program << " links " << library;
            // The dot keeps other libraries, such as libzstd.so.1, from being taken for zlib.
            EXPECT_TRUE(own_zlib || !library.starts_with("libz.")) << program << " links " << library;
        }
    }
    // A static build must name no library at all; a dynamic one is held to the same display and
    // encoder list as the other programs.
    if (ADVLAUNCH_STATIC)
        EXPECT_TRUE(needed(ADVLAUNCH_PROGRAM).empty()) << "advlaunch is linked statically";
    else
        for (const std::string& library : needed(ADVLAUNCH_PROGRAM))
            EXPECT_FALSE(is_loaded_on_demand(library)) << "advlaunch links " << library;
    // Whole names with their versions here, since these are the exact entries the loader will look
    // for.
    const std::vector<std::string> module = needed(DISPLAY_MODULE);
    for (const char* library : {"libSDL2-2.0.so.0", "libX11.so.6"})
        EXPECT_NE(std::find(module.begin(), module.end(), library), module.end()) << library;
    const std::vector<std::string> encoders = needed(TERMINAL_GRAPHICS_MODULE);
    for (const char* library : {"libsixel.so.1", "libpng16.so.16", "libz.so.1"})
        EXPECT_NE(std::find(encoders.begin(), encoders.end(), library), encoders.end()) << library;
    // Terminal pixels must work on a machine without SDL or X, so the two modules must not share
    // those libraries.
    for (const std::string& library : encoders)
        EXPECT_FALSE(library.starts_with("libSDL") || library.starts_with("libX")) << "pixels without " << library;
}

TEST(display_module, the_build_tree_finds_it_beside_the_program)
{
    // The missing display is the expected complaint: it can be made only after the module was
    // found and loaded. Without the module the message is another one, as the fixture's window
    // test checks.
    const command_result result = install_asking_for_a_window(INSTALL_PROGRAM);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, no_display_message);
}

TEST(terminal_graphics_module, the_build_tree_finds_it_beside_the_advert)
{
    // Sixel is asked for by name, and an image in the output shows that the encoders were loaded.
    pty_session advert(advert_options(BBSADVERT_PROGRAM, {"QV_TERMINAL_GRAPHICS=sixel"}));
    EXPECT_TRUE(advert.wait_until([&] { return holds_sixel_image(advert.output()); }, 10s))
        << advert.output().substr(0, 200);
    // A key ends the advert; the exit code then shows that it ended normally after drawing.
    advert.send("x");
    const auto end = advert.wait_exit(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, 0);
}

TEST_F(without_the_module, pixels_asked_for_by_name_are_refused_with_the_reason)
{
    pty_session advert(advert_options(folder_ / "bbsadvert", {"QV_TERMINAL_GRAPHICS=sixel"}));
    const auto end = advert.wait_exit(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, 1);
    // The line ends in \r\n because the terminal's output processing puts a carriage return before
    // the newline. The window test below reads its output without a terminal and expects a bare
    // \n.
    EXPECT_NE(advert.output().find("This program could not show its picture in the terminal: its terminal graphics "
                                   "module could not be loaded ("
                  + (folder_ / "qv_terminal_graphics.so").string()
                  + ": cannot open shared object file: No such file or directory).\r\n"),
        std::string::npos)
        << advert.output();
    // The refusal must come instead of a picture, not after one.
    EXPECT_FALSE(holds_sixel_image(advert.output()));
}

// A VT220 with sixel graphics and 8 x 16 cells answers both rounds, with room for the picture; without
// the encoders the caption goes into the text.
TEST_F(without_the_module, a_terminal_that_offers_pixels_gets_the_text_path_quietly)
{
    // No graphics variable is set, so the choice is left to what the terminal answers, and a
    // missing module is no error.
    pty_session advert(advert_options(folder_ / "bbsadvert", {}));
    // A reply to the device attributes question ESC [ c: 62 stands for a VT220, 4 for sixel
    // graphics.
    const std::string sixel_terminal = "\x1b[?62;4c";
    // The test plays the terminal, so it answers only once the question has been seen.
    ASSERT_TRUE(advert.wait_until([&] { return advert.output().find("\x1b[c") != std::string::npos; }, 10s));
    advert.send(sixel_terminal);
    // The question is three bytes long; searching from offset 3 passes over one at the very start
    // of the output and waits for the next.
    ASSERT_TRUE(advert.wait_until([&] { return advert.output().find("\x1b[c", 3) != std::string::npos; }, 10s))
        << advert.output();
    // The sizes must agree with each other: 80 columns of 8 pixels make 640, 25 rows of 16 make
    // 400. The S reply gives the width first, the two t replies the height first. The device
    // attributes come last and close the round.
    advert.send("\x1b[?2;0;640;400S\x1b[?1;0;256S\x1b[4;400;640t\x1b[6;16;8t" + sixel_terminal);
    // The caption is looked for in the screen's cells, which shows that it was written as text and
    // not as part of a picture.
    EXPECT_TRUE(advert.wait_until([&] { return screen_text(advert.screen()).find("Ring ") != std::string::npos; }, 20s))
        << screen_text(advert.screen());
    EXPECT_FALSE(holds_sixel_image(advert.output()));
    // The refusals begin with these words, so their absence shows that the fallback was silent.
    EXPECT_EQ(advert.output().find("This program"), std::string::npos) << advert.output();
    advert.send("x");
    const auto end = advert.wait_exit(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, 0);
}

TEST_F(without_the_module, a_window_asked_for_is_refused_with_the_reason)
{
    // The same request as in the build tree, but from the copy without its module: the reason
    // changes from the display to the file that could not be loaded.
    const command_result result = install_asking_for_a_window(folder_ / "install");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output,
        "This program could not open its window: its display module could not be loaded ("
            + (folder_ / "qv_display.so").string() + ": cannot open shared object file: No such file or directory).\n");
}

TEST_F(without_the_module, the_menu_and_the_advert_start_on_the_terminal)
{
    {
        // The inner block ends the menu's session before the advert's begins. Its start screen is
        // the whole check; no key is sent and no exit code read.
        pty_session menu = on_terminal("install");
        EXPECT_TRUE(menu.wait_until(
            [&] { return screen_text(menu.screen()).find("Q U O R V A N T I L E   # 0 8") != std::string::npos; }, 10s))
            << screen_text(menu.screen());
    }
    // The advert is also followed to its end, to show that the missing modules do not disturb its
    // exit.
    pty_session advert = on_terminal("bbsadvert");
    EXPECT_TRUE(advert.wait_until([&] { return screen_text(advert.screen()).find("Ring ") != std::string::npos; }, 20s))
        << screen_text(advert.screen());
    advert.send("x");
    const auto end = advert.wait_exit(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, 0);
}
