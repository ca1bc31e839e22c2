// bbsadvert's real window on a private X server: what it shows and how it ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/bbsadvert/finished_picture.h"
#include "tests/bbsadvert/key_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_display.h"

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

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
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
    // picture, before the animation's first frame. The advert runs freely from then on. With a
    // size, the window is given that size at the first presentation.
    window_image finished_picture_presented(int width = 0, int height = 0)
    {
        for (;;) {
            if (!advert_->wait_stopped(10s))
                throw std::runtime_error("no presentation");
            if (window_ == 0) {
                find_the_window();
                if (width != 0)
                    x_.resize(window_, width, height);
            }
            window_image shot = x_.capture(window_);
            if (caption_green(shot) && (width == 0 || (shot.width == width && shot.height == height))) {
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
            if (caption_green(shot))
                return shot;
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the caption did not turn green");
            std::this_thread::sleep_for(5ms);
        }
    }

    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        testing::command_output(args, {x_.display_variable()});
    }

    // Started with the presentation shim, the advert counts its presentations in a file.
    std::vector<std::string> counting_presentations()
    {
        return {std::string("LD_PRELOAD=") + PRESENTATION_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
            "QV_PRESENTATION_COUNTER=" + (folder_.path() / "presented").string()};
    }
    std::uint64_t presentations() const
    {
        std::uint64_t count = 0;
        std::ifstream(folder_.path() / "presented", std::ios::binary)
            .read(reinterpret_cast<char*>(&count), sizeof count);
        return count;
    }
    // Waits until no presentation came for `quiet`; false if they went on for `timeout`.
    bool presentations_stop(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint64_t seen = presentations();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            const std::uint64_t now = presentations();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return true;
            }
        }
        return false;
    }

    temp_dir folder_{"bbsadvert-window"};
    xvfb_display x_{1920, 1200};
    int keyboard_[2] = {-1, -1}; // standard input of the advert: open, nothing waiting
    std::optional<child_process> advert_;
    Window window_ = 0;
};

// How many screen rows each source row of the picture got in one column, telling rows apart by
// the reference image's colours; only rows whose colour differs from both neighbours' count.
std::vector<int> row_heights(const window_image& shot, int source_x)
{
    const rgb_image reference = read_png(testing::finished_picture);
    const picture_geometry picture(shot);
    const int screen_x = static_cast<int>(picture.left + (source_x + 0.5) * picture.width / 320);
    const auto distance = [](std::uint32_t a, std::uint32_t b) {
        int sum = 0;
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
        return sum;
    };
    std::vector<int> rows(200);
    for (int y = static_cast<int>(picture.top); y < static_cast<int>(picture.top + picture.height); ++y) {
        const int estimate = static_cast<int>((y - picture.top + 0.5) * 200 / picture.height);
        int nearest = -1;
        for (int candidate = std::max(0, estimate - 1); candidate <= std::min(199, estimate + 1); ++candidate) {
            if (nearest == -1
                || distance(shot.rgb_at(screen_x, y), reference.at(source_x, candidate))
                    < distance(shot.rgb_at(screen_x, y), reference.at(source_x, nearest)))
                nearest = candidate;
        }
        ++rows[nearest];
    }
    std::vector<int> heights;
    for (int y = 2; y < 184; ++y) {
        bool distinct = true;
        for (int near = y - 2; near <= y + 2; ++near)
            distinct &= near == y || reference.at(source_x, near) != reference.at(source_x, y);
        if (distinct)
            heights.push_back(rows[y]);
    }
    return heights;
}

// Presented at the display's refresh, the finished picture may be skipped for the first animation
// frames: each pixel that differs from the reference must then be in the colour of one of their
// lines, palette entries 2 to 21, which the reference shows at (2, 0) to (21, 0).
std::string differences_beside_first_frames(const rgb_image& shown)
{
    const rgb_image reference = read_png(testing::finished_picture);
    std::vector<std::uint32_t> line_colors;
    for (int entry = 2; entry <= 21; ++entry)
        line_colors.push_back(reference.at(entry, 0));
    rgb_image masked = shown;
    int on_lines = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool line = std::find(line_colors.begin(), line_colors.end(), shown.at(x, y)) != line_colors.end();
            if (shown.at(x, y) != reference.at(x, y) && line) {
                masked.at(x, y) = reference.at(x, y);
                ++on_lines;
            }
        }
    }
    if (on_lines > 4000)
        return std::to_string(on_lines) + " pixels in line colours: more than a few frames";
    return testing::finished_picture_differences(masked);
}

struct presentation_case {
    const char* name;
    int width;
    int height;
    std::vector<std::string> environment;
    bool every_frame_presented = true; // false where presentation may follow the display's refresh
};

class bbsadvert_window_sizes : public bbsadvert_window, public ::testing::WithParamInterface<presentation_case> { };

// 960 x 720 puts 3.6 screen rows on each source row; 1600 x 1200 is a whole multiple (5 x 6).
TEST_P(bbsadvert_window_sizes, shows_the_finished_picture_before_the_first_frame_with_rows_of_even_height)
{
    std::vector<std::string> environment = stopping_at_each_presentation();
    environment.insert(environment.end(), GetParam().environment.begin(), GetParam().environment.end());
    start(environment);
    const window_image shot = finished_picture_presented(GetParam().width, GetParam().height);
    const rgb_image sampled = picture_geometry(shot).sampled(shot);
    if (GetParam().every_frame_presented) {
        EXPECT_EQ(testing::finished_picture_differences(sampled), "");
    } else {
        EXPECT_EQ(differences_beside_first_frames(sampled), "");
    }

    // Column 159 is crossed by no line before frame 313.
    const std::vector<int> heights = row_heights(shot, 159);
    ASSERT_GT(heights.size(), 150u);
    const auto [fewest, most] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_LE(*most - *fewest, 1) << "rows from " << *fewest << " to " << *most << " screen rows high";
    if (GetParam().height % 200 == 0) {
        EXPECT_EQ(*fewest, GetParam().height / 200) << "a whole multiple";
        EXPECT_EQ(*most, GetParam().height / 200);
    }
}

INSTANTIATE_TEST_SUITE_P(presentation, bbsadvert_window_sizes,
    ::testing::Values(presentation_case{"window_pixels_960x720", 960, 720, {}},
        presentation_case{"window_pixels_1600x1200", 1600, 1200, {}},
        presentation_case{"sdl_software_renderer_960x720", 960, 720, {"SDL_RENDER_DRIVER=software"}, false},
        presentation_case{"sdl_opengl_renderer_1600x1200", 1600, 1200, {"SDL_RENDER_DRIVER=opengl"}, false}),
    [](const ::testing::TestParamInfo<presentation_case>& info) { return std::string(info.param.name); });

// As a window manager hides a window or marks it minimised: no presentation until it is back.
TEST_F(bbsadvert_window, presents_nothing_while_hidden_or_minimised)
{
    start(counting_presentations());
    find_the_window();
    first_full_picture();
    for (const bool unmapped : {true, false}) {
        SCOPED_TRACE(unmapped ? "unmapped" : "minimised");
        if (unmapped) {
            x_.set_mapped(window_, false);
        } else {
            x_.set_minimised(window_, true);
        }
        EXPECT_TRUE(presentations_stop(1s, 5s)) << "still presenting";
        const std::uint64_t while_away = presentations();
        if (unmapped) {
            x_.set_mapped(window_, true);
        } else {
            x_.set_minimised(window_, false);
        }
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (presentations() < while_away + 10 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_GE(presentations(), while_away + 10) << "presenting again once back";
    }
    EXPECT_FALSE(advert_->wait_for(0ms)) << "still running";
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

// A driver that shows nothing, named for other SDL programs or left over from a test's
// environment, does not take the advert's window off the display the environment names.
TEST_F(bbsadvert_window, an_invisible_video_driver_in_the_environment_still_shows_the_animation)
{
    for (const char* drivers : {"SDL_VIDEODRIVER=dummy", "SDL_VIDEODRIVER=offscreen,dummy"}) {
        SCOPED_TRACE(drivers);
        start({drivers});
        find_the_window();
        const picture_geometry picture(first_full_picture());
        const rgb_image before = picture.sampled(x_.capture(window_));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(picture.sampled(x_.capture(window_)) != before) << "the lines did not move";

        xdotool({"windowfocus", "--sync", std::to_string(window_)});
        xdotool({"key", "space"});
        const auto status = advert_->wait_for(5s);
        ASSERT_TRUE(status) << "still running after the key";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
        advert_.reset();
        window_ = 0;
        close(keyboard_[1]);
        keyboard_[1] = -1;
    }
}

TEST_F(bbsadvert_window, closing_the_window_ends_it)
{
    start();
    find_the_window();
    first_full_picture();
    x_.request_close(window_);
    const auto status = advert_->wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

// The backdrop alone takes 63 presentations; the close is sent at the fifth.
TEST_F(bbsadvert_window, closing_the_window_during_the_backdrop_ends_it_at_once)
{
    std::vector<std::string> environment = stopping_at_each_presentation();
    const std::vector<std::string> counting = counting_presentations();
    environment.push_back(counting.back());
    start(environment);
    for (int presented = 1; presented <= 5; ++presented) {
        ASSERT_TRUE(advert_->wait_stopped(10s));
        if (presented < 5)
            advert_->resume();
    }
    find_the_window();
    x_.request_close(window_);
    std::filesystem::remove(stop_flag());
    advert_->resume();
    const auto status = advert_->wait_for(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    EXPECT_LE(presentations(), 8u);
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
