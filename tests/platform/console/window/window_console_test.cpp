// install with its console in a window on a private X server: what the window shows, the keys, the
// readers it starts and how it ends.

#include "tests/support/model_screens.h"
#include "tests/platform/console/window/reference_images.h"
#include "tests/platform/console/window/reference_picture.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib defines None.
#include "tests/support/xvfb_display.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bbs::testing::child_process;
using bbs::testing::xvfb_display;

namespace {

// An upper limit for each wait, not a delay: the waits end as soon as what they look for is there.
constexpr auto patience = 20s;
// Character 0 marks a key without a character; the second value is its scan code.
constexpr key_entry f4{0, 0x3E};
const std::string install_title = "install - Quorvantile #08";

rgb_image picture_of(const bbs::testing::window_image& shot)
{
    rgb_image picture(shot.width, shot.height);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            picture.at(x, y) = shot.rgb_at(x, y);
    return picture;
}

// What the 720 x 540 window shows of a screen, in each cursor phase.
std::vector<rgb_image> window_pictures(const text_screen& screen)
{
    // Cursor off comes first. Blinking characters are drawn in their visible phase, since
    // blink_off keeps its default.
    return {area_scaled(vga_text_picture(screen, false), test_window_width, test_window_height),
        area_scaled(vga_text_picture(screen, true), test_window_width, test_window_height)};
}

// A process ended by a signal gives -1, which no exit code from 0 to 255 can equal, so the
// comparison in the test fails.
int exit_code_of(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class window_console : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the string must be writable and holds the
        // folder's real name afterwards.
        std::string pattern = (fs::temp_directory_path() / "window-console-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        magazine_ = pattern;
        fs::create_directory(magazine_ / "qv_data");
        for (const char* reader : {"emu.com", "c.exe", "e.exe"}) {
            const fs::path file = magazine_ / "qv_data" / reader;
            // Each script appends its own name, working directory, argument count and QV_CONSOLE
            // to the runs file. The folder's path is written in now, while the dollar expressions
            // are left for the shell to expand when the reader runs.
            std::ofstream(file) << "#!/bin/sh\necho \"$(basename \"$0\") $(pwd) $# $QV_CONSOLE\" >> '"
                                << (magazine_ / "runs").string() << "'\n";
            fs::permissions(file, fs::perms::owner_all);
        }
        // The expected pictures come from disk, not from the model, so the window is held to the
        // checked-in files; only the file names are taken from startup_references().
        for (const reference_image& image : startup_references())
            startup_.push_back(read_png(std::string(REFERENCE_DIR) + "/" + image.file));
    }
    void TearDown() override
    {
        // The process object goes first, so the folder is not deleted from under an install that
        // the test still holds.
        install_.reset();
        fs::remove_all(magazine_);
    }

    std::vector<std::string> environment(bool asked) const
    {
        std::vector<std::string> env = {x_.display_variable(),
            "WAYLAND_DISPLAY=", "QV_WINDOW_GEOMETRY=", std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
        env.push_back(asked ? "QV_CONSOLE=window" : "QV_CONSOLE=");
        return env;
    }
    // install in the magazine, its window asked for, or chosen for want of a terminal.
    void start(bool asked = true, const std::vector<std::string>& more_environment = {})
    {
        // sh -c binds the arguments after the script from $0 on: $0 is the magazine and $1 the
        // program, both quoted so that spaces in a path do no harm. exec puts install in the
        // shell's place, so the status waited for is its own.
        std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$1\"", magazine_.string(), INSTALL_PROGRAM};
        // setsid gives install a new session without a controlling terminal, even when the tests
        // themselves are run from one.
        if (!asked)
            argv.insert(argv.begin(), "setsid");
        std::vector<std::string> env = environment(asked);
        env.insert(env.end(), more_environment.begin(), more_environment.end());
        install_.emplace(argv, env);
        const auto found = x_.find_window(install_title, patience);
        ASSERT_TRUE(found) << "no window " << install_title;
        window_ = *found;
    }
    // The window comes to show one of the pictures; the index of the one it showed.
    std::optional<size_t> shows_one_of(const std::vector<rgb_image>& pictures)
    {
        // Polls because the window exists before its picture is drawn and the cursor keeps
        // blinking; pictures that match nothing are passed over until the deadline. Callers test
        // whether there is a result at all, so index 0 counts as success.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        do {
            const rgb_image shot = picture_of(x_.capture(window_));
            for (size_t i = 0; i < pictures.size(); ++i)
                if (shot == pictures[i])
                    return i;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }
    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        // With the private server's display variable, the keys go to the test's window and not to
        // the desktop of whoever runs the tests.
        bbs::testing::command_output(args, {x_.display_variable()});
    }
    void press(const std::string& keys)
    {
        // --sync waits until the window has the focus; a key sent earlier could miss it.
        xdotool({"windowfocus", "--sync", std::to_string(window_)});
        xdotool({"key", keys});
    }
    int exit_code()
    {
        // No status within the time limit also gives -1, so a hanging install fails the comparison
        // with the expected code.
        const std::optional<int> status = install_->wait_for(patience);
        return status ? exit_code_of(*status) : -1;
    }
    std::string runs() const
    {
        // If no reader ran there is no file, and the result is an empty string.
        std::ifstream in(magazine_ / "runs");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared before install_ and therefore destroyed after it, so the display outlasts the
    // process object.
    xvfb_display x_;
    fs::path magazine_;
    std::vector<rgb_image> startup_;
    std::optional<child_process> install_;
    Window window_ = 0;
};

// The window shows the checked-in pictures exactly, and the cursor blinks between them.
TEST_F(window_console, start_up_screen_is_the_reference_picture_with_a_blinking_cursor)
{
    start();
    // Waits for the first complete picture, because the loop below accepts nothing but the two
    // start-up pictures.
    ASSERT_TRUE(shows_one_of(startup_));
    bool seen[2] = {false, false};
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until && !(seen[0] && seen[1])) {
        const rgb_image shot = picture_of(x_.capture(window_));
        ASSERT_EQ(shot.width, test_window_width);
        ASSERT_EQ(shot.height, test_window_height);
        const bool off = shot == startup_[0];
        const bool on = shot == startup_[1];
        ASSERT_TRUE(off || on) << "a picture other than the start-up screen";
        // The flag serves as the index: false marks the cursor-off picture as seen, true the
        // cursor-on one. The assertion above has ruled out a third case.
        seen[on] = true;
        std::this_thread::sleep_for(15ms);
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "the cursor did not blink";
}

TEST_F(window_console, without_a_terminal_the_menu_opens_in_a_window)
{
    start(false);
    EXPECT_TRUE(shows_one_of(startup_));
}

// The emulator's headless driver, set for the readers, leaves the menu's own window on the display.
TEST_F(window_console, an_invisible_video_driver_in_the_environment_still_shows_the_menu_and_takes_its_keys)
{
    // SDL's dummy driver puts no window on the display, so start() would already fail to find one
    // if the menu followed this setting.
    start(true, {"SDL_VIDEODRIVER=dummy"});
    ASSERT_TRUE(shows_one_of(startup_));
    press("F4");
    EXPECT_TRUE(shows_one_of(window_pictures(install_screen_after({f4})))) << "the VGA advice";
}

TEST_F(window_console, f4_shows_the_advice_and_a_letter_brings_the_menu_back)
{
    start();
    ASSERT_TRUE(shows_one_of(startup_));
    press("F4");
    EXPECT_TRUE(shows_one_of(window_pictures(install_screen_after({f4})))) << "the VGA advice";
    press("x");
    // The model is given x with scan code 0, the form in which typed text arrives.
    EXPECT_TRUE(shows_one_of(window_pictures(install_screen_after({f4, {'x', 0}})))) << "the menu again";
}

TEST_F(window_console, f2_runs_the_reader_in_the_same_form_and_ends_with_0)
{
    start();
    ASSERT_TRUE(shows_one_of(startup_));
    press("F2");
    EXPECT_EQ(exit_code(), 0);
    // A single line means a single reader ran: c.exe, from inside qv_data, without arguments and
    // with QV_CONSOLE set to window.
    EXPECT_EQ(runs(), "c.exe " + (magazine_ / "qv_data").string() + " 0 window\n");
}

// A reader of the demo started from the window opens its console in a window at the same place, while the
// menu's window steps aside; a key there ends the reader, and the exit screen follows.
TEST_F(window_console, a_reader_started_from_the_window_gets_a_window_of_its_own)
{
    // copy_file without an overwrite option fails on an existing target, so the script has to go
    // first.
    fs::remove(magazine_ / "qv_data" / "c.exe");
    fs::copy_file(DEMO_READER, magazine_ / "qv_data" / "c.exe");
    start();
    ASSERT_TRUE(shows_one_of(startup_));
    press("F2");
    const auto reader = x_.find_window("c.exe - Quorvantile #08", patience);
    ASSERT_TRUE(reader) << "no window for the reader";
    // A time limit of 0 ms asks about the present moment only, as the menu's window should be gone
    // once the reader's is up.
    EXPECT_FALSE(x_.find_window(install_title, 0ms)) << "the menu's window is still shown";
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool blue = false;
    // The reader's window may be found before it is painted, so the loop captures until a pixel in
    // the top left cell turns blue, text colour 1.
    while (!blue && std::chrono::steady_clock::now() < deadline) {
        const auto shot = x_.capture(*reader);
        ASSERT_EQ(shot.width, test_window_width);
        ASSERT_EQ(shot.height, test_window_height);
        blue = shot.rgb_at(2, 2) == 0x0000AAu;
    }
    EXPECT_TRUE(blue) << "the reader's screen, cleared in blue";
    // press() would focus window_, which is the menu's, so the reader's window is named here
    // directly.
    xdotool({"windowfocus", "--sync", std::to_string(*reader)});
    xdotool({"key", "space"});
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(window_console, f6_shows_the_exit_screen_for_a_second_and_a_half_then_ends_with_0)
{
    start();
    ASSERT_TRUE(shows_one_of(startup_));
    // Taken before the key is sent: a slow machine can only lengthen the measured time, so the
    // lower limit below does not fail by chance.
    const auto pressed = std::chrono::steady_clock::now();
    press("F6");
    EXPECT_TRUE(shows_one_of(window_pictures(install_screen_after({{0, 0x40}})))) << "the exit screen";
    EXPECT_EQ(exit_code(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 1500ms);
}

TEST_F(window_console, closing_the_window_and_the_break_keys_end_with_255)
{
    // The actions capture this and read window_ when they are called, since each round's start()
    // stores a new window there.
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"window closed", [this] { x_.request_close(window_); }},
        {"Ctrl-C", [this] { press("ctrl+c"); }},
        {"Ctrl-Break", [this] { press("ctrl+Pause"); }},
    };
    for (const auto& c : cases) {
        start();
        ASSERT_TRUE(shows_one_of(startup_)) << c.name;
        c.act();
        EXPECT_EQ(exit_code(), 255) << c.name;
        install_.reset();
    }
}

TEST_F(window_console, a_window_that_cannot_open_or_a_wrong_choice_is_said_and_ends_with_1)
{
    const struct {
        const char* name;
        std::string setting;
        std::string message;
    } cases[] = {
        {"window without a display", "DISPLAY= QV_CONSOLE=window",
            "This program could not open its window: no display could be reached (DISPLAY, WAYLAND_DISPLAY).\n"},
        {"neither terminal nor display", "DISPLAY= QV_CONSOLE=",
            "This program needs a terminal or a display: it could not open /dev/tty, and no display could be "
            "reached.\n"},
        {"unknown console", "QV_CONSOLE=vga", "QV_CONSOLE must be \"terminal\" or \"window\".\n"},
    };
    for (const auto& c : cases) {
        // The setting stands unquoted in the script, so the shell splits it into separate
        // assignments for env. setsid takes the controlling terminal away, and error output and
        // exit code are joined to the normal output so that one comparison covers all three.
        const std::string output = bbs::testing::command_output(
            {"setsid", "sh", "-c", "cd \"$0\" && env WAYLAND_DISPLAY= " + c.setting + " \"$1\" 2>&1; echo \"exit $?\"",
                magazine_.string(), INSTALL_PROGRAM},
            {});
        EXPECT_EQ(output, c.message + "exit 1\n") << c.name;
    }
}

// Resized, the picture stays 4:3 in the middle with black beside it, scaled by area.
TEST_F(window_console, a_resized_window_shows_the_screen_at_4_to_3_letterboxed)
{
    start();
    ASSERT_TRUE(shows_one_of(startup_));
    x_.resize(window_, 1000, 600);
    const text_screen screen = install_screen_after({});
    std::vector<rgb_image> expected;
    for (bool cursor_on : {false, true}) {
        // At a height of 600, 4:3 gives a width of 800; the remaining 200 columns are split
        // evenly, hence the offset of 100 below.
        const rgb_image inner = area_scaled(vga_text_picture(screen, cursor_on), 800, 600);
        rgb_image whole(1000, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                whole.pixels[static_cast<size_t>(y * 1000 + 100 + x)] = inner.at(x, y);
        expected.push_back(whole);
    }
    // Captures taken before the resize has taken effect differ in size and match neither picture,
    // so the polling simply goes on.
    EXPECT_TRUE(shows_one_of(expected));
}

} // namespace
