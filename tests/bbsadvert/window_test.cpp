// bbsadvert's real window on a private X server: what it shows and how it ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/bbsadvert/finished_picture.h"
#include "tests/bbsadvert/key_file.h"
#include "tests/support/temp_dir.h"
#include "tests/bbsadvert/xvfb_display.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;
using testing::child_process;
using testing::window_image;
using testing::xvfb_display;

// The advert's environment on the private display; under LeakSanitizer, SDL's libraries' own leaks are not ours.
std::vector<std::string> advert_environment(const xvfb_display& x)
{
    return {x.display_variable(), "WAYLAND_DISPLAY=", std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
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
    // The colour at the centre of every picture pixel.
    rgb_image sampled(const window_image& shot) const
    {
        rgb_image picture(320, 200);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x)
                picture.at(x, y) = at(shot, x, y);
        }
        return picture;
    }
};

// A pixel of the caption's "R", green once entry 255 is set.
constexpr int caption_x = 66;
constexpr int caption_y = 193;

bool caption_green(const window_image& shot)
{
    return picture_geometry(shot).at(shot, caption_x, caption_y) != 0;
}

class bbsadvert_window : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (keyboard_[1] != -1)
            close(keyboard_[1]);
    }

    // Starts the advert with an open standard input that holds no key.
    void start(std::vector<std::string> environment = {})
    {
        ASSERT_EQ(pipe(keyboard_), 0);
        const auto base = advert_environment(x_);
        environment.insert(environment.end(), base.begin(), base.end());
        advert_.emplace(std::vector<std::string>{BBSADVERT_PROGRAM}, environment, keyboard_[0]);
        close(keyboard_[0]);
    }
    void find_the_window()
    {
        const auto found = x_.find_window("bbsadvert", 10s);
        ASSERT_TRUE(found) << "no window appeared";
        window_ = *found;
    }
    // Started with the presentation shim, the advert stops after every presentation while the
    // flag file exists.
    std::vector<std::string> stopping_at_each_presentation()
    {
        std::ofstream flag(stop_flag());
        return {std::string("LD_PRELOAD=") + PRESENTATION_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
            "QV_STOP_AFTER_PRESENTATION=" + stop_flag().string()};
    }
    std::filesystem::path stop_flag() const { return folder_.path() / "stop"; }

    // The window as the first presentation with the caption in its colour left it: the finished
    // picture, before the animation's first frame. The advert runs freely from then on.
    window_image finished_picture_presented()
    {
        for (;;) {
            if (!advert_->wait_stopped(10s))
                throw std::runtime_error("no presentation");
            if (window_ == 0)
                find_the_window();
            window_image shot = x_.capture(window_);
            if (caption_green(shot)) {
                std::filesystem::remove(stop_flag());
                advert_->resume();
                return shot;
            }
            advert_->resume();
        }
    }

    // The first picture shown with the caption in its colour; the animation runs from then on.
    window_image first_full_picture()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            window_image shot = x_.capture(window_);
            if (caption_green(shot) || std::chrono::steady_clock::now() > deadline)
                return shot;
            std::this_thread::sleep_for(5ms);
        }
    }

    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        testing::command_output(args, {x_.display_variable()});
    }

    temp_dir folder_{"bbsadvert-window"};
    xvfb_display x_;
    int keyboard_[2] = {-1, -1}; // standard input of the advert: open, nothing waiting
    std::optional<child_process> advert_;
    Window window_ = 0;
};

TEST_F(bbsadvert_window, shows_the_finished_picture_before_the_first_frame)
{
    start(stopping_at_each_presentation());
    const window_image shot = finished_picture_presented();
    EXPECT_EQ(testing::finished_picture_differences(picture_geometry(shot).sampled(shot)), "");
}

// The rows below the clip region and its right-hand column, which no frame draws on.
std::string untouched_part_differences(const window_image& shot)
{
    rgb_image reference = read_png(testing::finished_picture);
    rgb_image shown = picture_geometry(shot).sampled(shot);
    const int last_row = testing::caption_as_in_reference() ? 199 : 191;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if ((y < 186 && x < 319) || y > last_row)
                reference.at(x, y) = shown.at(x, y) = 0;
        }
    }
    return image_differences(reference, shown);
}

TEST_F(bbsadvert_window, shows_the_picture_letterboxed_at_4_to_3_and_ends_on_a_key)
{
    start();
    find_the_window();
    EXPECT_EQ(untouched_part_differences(first_full_picture()), "");

    x_.resize(window_, 1100, 600);
    std::this_thread::sleep_for(200ms);
    const window_image wide = x_.capture(window_);
    ASSERT_EQ(wide.width, 1100);
    EXPECT_EQ(untouched_part_differences(wide), "");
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
    start();
    find_the_window();
    first_full_picture();
    x_.request_close(window_);
    const auto status = advert_->wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(bbsadvert_window, ctrl_c_in_the_window_is_the_break)
{
    start();
    find_the_window();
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
