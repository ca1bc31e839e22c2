// bbsadvert without a display of its own, in a real terminal that shows sixel images: Debian's xterm
// as a VT340 on a private X server. The screen shows the picture; a key ends it, left for the shell.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"
#include "tests/bbsadvert/fake_video_host.h"
#include "tests/bbsadvert/finished_picture.h"
#include "tests/bbsadvert/xvfb_display.h"
#include "tests/support/temp_dir.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using testing::window_image;
using testing::xvfb_display;

constexpr int rows = 25;
constexpr int columns = 80;

// Where frame pixel (x, y) shows at scale 1: rows widened by 6/5, the picture at the top-left.
std::uint32_t shown_at(const window_image& shot, int x, int y)
{
    return shot.rgb_at(x, (y * 6 + 4) / 5);
}

bool near(std::uint32_t a, std::uint32_t b)
{
    // Sixel colours are percentages: a component may be off by up to 1.3 of 255, and the terminal rounds.
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 3)
            return false;
    }
    return true;
}

// Pixels of the finished picture that the first 150 animation frames leave alone, every 5th.
std::vector<std::pair<int, int>> pixels_left_alone()
{
    testing::fake_video_host host;
    vga_adapter vga(host);
    show_picture(vga);
    const vga_frame finished = vga.frame();
    line_state lines;
    for (int i = 0; i < 150; ++i) {
        advance_line_state(lines);
        draw_line_frame(vga, lines);
    }
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; ++y)
        for (int x = y % 5; x < 320; x += 5)
            if (vga.frame()[pixel_offset(x, y)] == finished[pixel_offset(x, y)])
                pixels.emplace_back(x, y);
    return pixels;
}

class bbsadvert_in_xterm : public ::testing::Test {
protected:
    // The advert in an 80 x 25 xterm with no border; what the shell reads after it lands in a file.
    void start()
    {
        const std::string script
            = "env -u DISPLAY -u WAYLAND_DISPLAY \"$0\"; IFS= read -r line; printf %s \"$line\" > \"$1\"";
        xterm_.emplace(std::vector<std::string>{"xterm", "-ti", "vt340", "-b", "0", "-geometry",
                           std::to_string(columns) + "x" + std::to_string(rows) + "+0+0", "-T", "advert-xterm", "-e",
                           "/bin/sh", "-c", script, BBSADVERT_PROGRAM, shell_read().string()},
            std::vector<std::string>{x_.display_variable(), "WAYLAND_DISPLAY=", "TERM=xterm",
                std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS});
        const auto found = x_.find_window("advert-xterm", 20s);
        ASSERT_TRUE(found) << "no xterm window";
        window_ = *found;
    }

    window_image picture_with_green_caption()
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            window_image shot = x_.capture(window_);
            // The caption's "R" (frame pixel 66, 193) in green 42.
            if (near(shown_at(shot, 66, 193), 0x00AA00) || std::chrono::steady_clock::now() > deadline)
                return shot;
            std::this_thread::sleep_for(10ms);
        }
    }

    void type(const std::string& key)
    {
        testing::command_output({"xdotool", "windowfocus", "--sync", std::to_string(window_)}, {x_.display_variable()});
        testing::command_output({"xdotool", "key", key}, {x_.display_variable()});
    }

    std::filesystem::path shell_read() const { return folder_.path() / "read"; }

    temp_dir folder_{"bbsadvert-xterm"};
    xvfb_display x_;
    std::optional<child_process> xterm_;
    Window window_ = 0;
};

TEST_F(bbsadvert_in_xterm, shows_the_picture_and_a_key_ends_it_with_the_screen_cleared_and_the_key_for_the_shell)
{
    start();
    const window_image shot = picture_with_green_caption();
    ASSERT_EQ(shot.width, columns * (shot.width / columns));
    const rgb_image reference = read_png(testing::finished_picture);
    int compared = 0, wrong = 0;
    std::ostringstream first_wrong;
    const auto compare = [&](int x, int y) {
        ++compared;
        if (near(shown_at(shot, x, y), reference.at(x, y)))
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

    type("k");
    // The screen cleared: one colour over the whole picture but for the cursor's cell at the top-left.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool cleared = false;
    while (!cleared && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const window_image after = x_.capture(window_);
        const std::uint32_t blank = after.rgb_at(100, 100);
        cleared = true;
        for (int y = 0; y < 240 && cleared; ++y)
            for (int x = y < 13 ? 6 : 0; x < 320 && cleared; ++x)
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

} // namespace
} // namespace bbs
