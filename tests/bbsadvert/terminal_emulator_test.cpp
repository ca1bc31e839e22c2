// bbsadvert without a display of its own, in real terminals that show pixels, each on a private X
// server: Debian's xterm as a VT340 (sixel) and kitty (its own graphics protocol), small and large
// enough for twice the size. The screen shows the picture; a key ends it, left for the shell.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"
#include "tests/bbsadvert/fake_video_host.h"
#include "tests/bbsadvert/finished_picture.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_dir.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using testing::window_image;
using testing::xvfb_display;

enum class emulator { xterm, kitty };

struct terminal_case {
    const char* name;
    emulator kind;
    int columns, rows;
    int scale; // of the picture on its screen
    int tolerance; // per colour component: sixel colours are percentages, off by up to 1.3 of 255
};

const terminal_case terminals[] = {
    {"xterm_vt340", emulator::xterm, 80, 25, 1, 3},
    {"kitty", emulator::kitty, 80, 25, 1, 0},
    {"kitty_twice_the_size", emulator::kitty, 120, 45, 2, 0},
};

void PrintTo(const terminal_case& t, std::ostream* out)
{
    *out << t.name;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// Pixels of the finished picture that none of the first 300 animation frames (about 4 s) changes, every 5th:
// what a screenshot taken within those frames must show, however late a loaded machine takes it. A pixel
// drawn over and later restored is left out: a shot may catch it drawn.
std::vector<std::pair<int, int>> pixels_left_alone()
{
    testing::fake_video_host host;
    vga_adapter vga(host);
    show_picture(vga);
    const vga_frame finished = vga.frame();
    std::vector<bool> touched(320 * 200, false);
    line_state lines;
    for (int i = 0; i < 300; ++i) {
        advance_line_state(lines);
        draw_line_frame(vga, lines);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (vga.frame()[pixel_offset(x, y)] != finished[pixel_offset(x, y)])
                    touched[static_cast<std::size_t>(y * 320 + x)] = true;
    }
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; ++y)
        for (int x = y % 5; x < 320; x += 5)
            if (!touched[static_cast<std::size_t>(y * 320 + x)])
                pixels.emplace_back(x, y);
    return pixels;
}

class bbsadvert_in_a_terminal : public ::testing::TestWithParam<terminal_case> {
protected:
    // The advert in a terminal window with no border; what the shell reads after it lands in a file.
    void start()
    {
        const terminal_case& t = GetParam();
        // The advert starts once the terminal shows what it is sent, as when a user types its name:
        // kitty answers nothing in its first few hundred milliseconds.
        const std::string script
            = "printf ready; while [ ! -e \"$2\" ]; do sleep 0.05; done; "
              "env -u DISPLAY -u WAYLAND_DISPLAY \"$0\"; IFS= read -r line; printf %s \"$line\" > \"$1\"";
        const std::vector<std::string> shell{
            "/bin/sh", "-c", script, BBSADVERT_PROGRAM, shell_read().string(), (folder_.path() / "go").string()};
        std::vector<std::string> argv;
        std::vector<std::string> environment{
            x_.display_variable(), "WAYLAND_DISPLAY=", std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
        if (t.kind == emulator::xterm) {
            argv = {"xterm", "-ti", "vt340", "-b", "0", "-geometry",
                std::to_string(t.columns) + "x" + std::to_string(t.rows) + "+0+0", "-T", title, "-e"};
            environment.push_back("TERM=xterm");
        } else {
            if (found_in_path("kitty").empty())
                GTEST_SKIP() << "kitty is not installed";
            // No configuration of the user's, nothing written into the user's home, no GPU needed.
            argv = {"kitty", "--config", "NONE", "-o", "font_size=10", "-o", "window_padding_width=0", "-o",
                "remember_window_size=no", "-o", "initial_window_width=" + std::to_string(t.columns) + "c", "-o",
                "initial_window_height=" + std::to_string(t.rows) + "c", "-o", "cursor_blink_interval=0", "-o",
                "enable_audio_bell=no", "-o", "update_check_interval=0", "-T", title};
            const std::string home = folder_.path().string();
            for (const char* variable : {"HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_DATA_HOME="})
                environment.push_back(variable + home);
            environment.push_back("XDG_RUNTIME_DIR=");
            environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
        }
        argv.insert(argv.end(), shell.begin(), shell.end());
        terminal_.emplace(argv, environment);
        const auto found = x_.find_window(title, 20s);
        if (!found && t.kind == emulator::kitty)
            GTEST_SKIP() << "kitty could not start here";
        ASSERT_TRUE(found) << "no terminal window";
        window_ = *found;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!shows_text() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(shows_text()) << "the terminal shows nothing it was sent";
        std::ofstream(folder_.path() / "go").put('\n');
    }

    // Something on the top row other than the background.
    bool shows_text()
    {
        const window_image shot = x_.capture(window_);
        const std::uint32_t background = shot.rgb_at(shot.width - 1, shot.height - 1);
        for (int y = 0; y < shot.height / GetParam().rows; ++y)
            for (int x = 0; x < shot.width / 2; ++x)
                if (shot.rgb_at(x, y) != background)
                    return true;
        return false;
    }

    // Where frame pixel (x, y) shows: rows widened by 6/5, the picture at the top-left.
    std::uint32_t shown_at(const window_image& shot, int x, int y) const
    {
        const int scale = GetParam().scale;
        return shot.rgb_at(x * scale, (y * 6 * scale + 4) / 5);
    }

    window_image picture_with_green_caption()
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            window_image shot = x_.capture(window_);
            // The caption's "R" (frame pixel 66, 193) in green 42.
            if (near(shown_at(shot, 66, 193), 0x00AA00, GetParam().tolerance)
                || std::chrono::steady_clock::now() > deadline)
                return shot;
            std::this_thread::sleep_for(10ms);
        }
    }

    void type(const std::string& key)
    {
        // --sync waits for the focus, which a terminal too busy to take it would leave unbounded.
        testing::command_output(
            {"xdotool", "windowfocus", "--sync", std::to_string(window_)}, {x_.display_variable()}, 10s);
        // xdotool looks up the focused window before it types; one that a busy terminal has just replaced
        // fails that look-up (BadWindow) before any key is sent, so the key can be sent again.
        int exit_code = -1;
        for (int attempt = 0; attempt < 3 && exit_code != 0; ++attempt)
            testing::command_output({"xdotool", "key", key}, {x_.display_variable()}, 10s, &exit_code);
        ASSERT_EQ(exit_code, 0) << "xdotool could not type " << key;
    }

    std::filesystem::path shell_read() const { return folder_.path() / "read"; }

    static constexpr const char* title = "advert-terminal";
    temp_dir folder_{"bbsadvert-terminal"};
    xvfb_display x_;
    std::optional<child_process> terminal_;
    Window window_ = 0;
};

TEST_P(bbsadvert_in_a_terminal, shows_the_picture_and_a_key_ends_it_with_the_screen_cleared_and_the_key_for_the_shell)
{
    start();
    if (IsSkipped() || HasFatalFailure())
        return;
    const terminal_case& t = GetParam();
    const window_image shot = picture_with_green_caption();
    // Some terminals add a pixel or two beyond their cells.
    const int cell_width = shot.width / t.columns;
    const int cell_height = shot.height / t.rows;
    const rgb_image reference = read_png(testing::finished_picture);
    int compared = 0, wrong = 0;
    std::ostringstream first_wrong;
    const auto compare = [&](int x, int y) {
        ++compared;
        if (near(shown_at(shot, x, y), reference.at(x, y), t.tolerance))
            return;
        if (wrong++ < 5)
            first_wrong << " (" << x << "," << y << "): " << std::hex << shown_at(shot, x, y) << " not "
                        << reference.at(x, y) << std::dec;
    };
    for (const auto& [x, y] : pixels_left_alone())
        compare(x, y);
    if (testing::caption_as_in_reference()) {
        for (int y = 192; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                compare(x, y);
    }
    EXPECT_GT(compared, 5000);
    EXPECT_EQ(wrong, 0) << "of " << compared << " pixels:" << first_wrong.str();
    // Nothing of the picture past its size: the pixel right of and below its last one are the screen's.
    const std::uint32_t screen = shot.rgb_at(shot.width - 1, shot.height - 1);
    EXPECT_EQ(shot.rgb_at(320 * t.scale, 120 * t.scale), screen) << "the picture is larger than at scale " << t.scale;
    EXPECT_EQ(shot.rgb_at(160 * t.scale, 240 * t.scale + 1), screen);

    type("k");
    // The screen cleared: one colour over the whole picture but for the cursor's cell at the top-left.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool cleared = false;
    while (!cleared && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const window_image after = x_.capture(window_);
        const std::uint32_t blank = after.rgb_at(100, 100);
        cleared = true;
        for (int y = 0; y < 240 * t.scale && cleared; ++y)
            for (int x = y < cell_height ? cell_width : 0; x < 320 * t.scale && cleared; ++x)
                cleared = after.rgb_at(x, y) == blank;
    }
    EXPECT_TRUE(cleared) << "the picture is still on the screen";
    type("Return");
    const auto shell_deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(shell_read()) && std::chrono::steady_clock::now() < shell_deadline)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(100ms);
    std::ifstream read(shell_read());
    std::string line;
    std::getline(read, line);
    EXPECT_EQ(line, "k") << "the shell reads the key that ended the advert";
}

INSTANTIATE_TEST_SUITE_P(terminals, bbsadvert_in_a_terminal, ::testing::ValuesIn(terminals),
    [](const ::testing::TestParamInfo<terminal_case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace bbs
