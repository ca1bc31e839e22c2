// bbsadvert's real window on a private X server: what it shows and how it ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/bbsadvert/caption_pixels.h"
#include "platform/pc/vga_palette.h"
#include "bbsadvert/model/picture.h"
#include "tests/bbsadvert/key_file.h"
#include "tests/bbsadvert/xvfb_display.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;
using testing::caption_ink;
using testing::child_process;
using testing::window_image;
using testing::xvfb_display;

// The advert's environment on the private display; under LeakSanitizer, SDL's libraries' own leaks are not ours.
std::vector<std::string> advert_environment(const xvfb_display& x)
{
    return {x.display_variable(), "WAYLAND_DISPLAY=", std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
}

std::uint32_t shown(palette_color color)
{
    const auto widen = [](std::uint32_t v) { return v << 2 | v >> 4; };
    return widen(color & 0x3F) << 16 | widen(color >> 8 & 0x3F) << 8 | widen(color >> 16 & 0x3F);
}

// Where the centre of picture pixel (x, y) lands in a window showing the picture at 4:3, letterboxed.
struct picture_geometry {
    double left, top, width, height;

    explicit picture_geometry(const window_image& shot)
    {
        const double scale = std::min(shot.width / 320.0, shot.height / 240.0);
        width = 320 * scale;
        height = 240 * scale;
        left = (shot.width - width) / 2;
        top = (shot.height - height) / 2;
    }
    std::uint32_t at(const window_image& shot, int x, int y) const
    {
        return shot.rgb_at(
            static_cast<int>(left + (x + 0.5) * width / 320), static_cast<int>(top + (y + 0.5) * height / 200));
    }
};

// Column 159 stays untouched until b_x comes back through 0 at frame 313, about 4.5 s in.
void expect_picture(const window_image& shot)
{
    const picture_geometry picture(shot);
    constexpr std::uint32_t green_42 = 0x00AA00;
    int green = 0;
    for (int y = 192; y < 200; ++y) {
        for (int x = 24; x < 248; ++x) {
            const std::uint32_t expected = caption_ink(x, y) ? green_42 : 0;
            ASSERT_EQ(picture.at(shot, x, y), expected) << "caption pixel " << x << "," << y;
            green += expected != 0;
            if (x < 64) {
                ASSERT_EQ(expected, 0u) << "the visible text starts at x = 64";
            }
        }
    }
    EXPECT_GT(green, 0);
    for (int y = 186; y < 192; ++y) {
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(picture.at(shot, x, y), 0u) << "below the region " << x << "," << y;
    }
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(picture.at(shot, 319, y), 0u) << "column 319, row " << y;

    palette_colors computed{};
    build_palette(computed);
    int unlike_default = 0;
    for (int y = 0; y <= 185; ++y) {
        const auto index = backdrop_color(159 + y);
        ASSERT_EQ(picture.at(shot, 159, y), shown(computed[index])) << "backdrop at 159," << y << ", index " << index;
        unlike_default += shown(computed[index]) != shown(default_vga_palette[index]);
    }
    EXPECT_GT(unlike_default, 150) << "the samples tell the computed palette from the default one";
}

class bbsadvert_window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(keyboard_), 0);
        advert_.emplace(std::vector<std::string>{BBSADVERT_PROGRAM}, advert_environment(x_), keyboard_[0]);
        close(keyboard_[0]);
        const auto found = x_.find_window("bbsadvert", 10s);
        ASSERT_TRUE(found) << "no window appeared";
        window_ = *found;
    }
    void TearDown() override { close(keyboard_[1]); }

    // The first picture shown with the caption in its colour; the animation runs from then on.
    window_image first_full_picture()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            window_image shot = x_.capture(window_);
            const picture_geometry picture(shot);
            if (picture.at(shot, 64 + 2, 193) != 0 || std::chrono::steady_clock::now() > deadline)
                return shot;
            std::this_thread::sleep_for(5ms);
        }
    }

    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        testing::command_output(args, {x_.display_variable()});
    }

    xvfb_display x_;
    int keyboard_[2] = {-1, -1}; // standard input of the advert: open, nothing waiting
    std::optional<child_process> advert_;
    Window window_ = 0;
};

TEST_F(bbsadvert_window, shows_the_picture_letterboxed_at_4_to_3_and_ends_on_a_key)
{
    expect_picture(first_full_picture());

    x_.resize(window_, 1100, 600);
    std::this_thread::sleep_for(200ms);
    const window_image wide = x_.capture(window_);
    ASSERT_EQ(wide.width, 1100);
    expect_picture(wide);
    for (int y = 0; y < wide.height; y += 50) {
        EXPECT_EQ(wide.rgb_at(5, y), 0u) << "left bar";
        EXPECT_EQ(wide.rgb_at(1094, y), 0u) << "right bar";
    }

    xdotool({"windowfocus", "--sync", std::to_string(window_)});
    xdotool({"key", "space"});
    const auto status = advert_->wait_for(5s);
    ASSERT_TRUE(status) << "still running after the key";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(bbsadvert_window, closing_the_window_ends_it)
{
    first_full_picture();
    x_.request_close(window_);
    const auto status = advert_->wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(bbsadvert_window, ctrl_c_in_the_window_is_the_break)
{
    first_full_picture();
    xdotool({"windowfocus", "--sync", std::to_string(window_)});
    xdotool({"key", "ctrl+c"});
    const auto status = advert_->wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
}

TEST(bbsadvert_stdin, a_byte_waiting_ends_it_at_once_and_stays_for_the_next_reader)
{
    xvfb_display x;
    const testing::key_file key('k');
    const std::string output = testing::command_output(
        {"sh", "-c", std::string("(\"") + BBSADVERT_PROGRAM + "\"; cat) < \"" + key.path() + "\""},
        advert_environment(x));
    EXPECT_EQ(output, "k");
}

} // namespace
} // namespace bbs
