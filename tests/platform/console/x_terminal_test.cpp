// install in the terminal emulators people use, each with its own TERM, on a private X server: the
// start-up screen, and the exit screen once the shell's prompt is back, compared with the PC's screen
// by sampling every cell of a screenshot. Each terminal has its own palette and font, so the colours are
// learnt from the screenshot itself: a blank is one colour, its background's; a character shows its
// background and an ink; every PC colour looks the same wherever it is used and unlike every other one.
// The terminal and the X server run under time limits and are stopped by their process ids.

// Before Xlib's headers, whose macros take some of its names.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_display.h"
#include "tests/install/install_screens.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_dir.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bbs::testing::child_process;
using bbs::testing::window_image;
using bbs::testing::xvfb_display;

namespace {

constexpr auto patience = 20s;
constexpr const char* title = "qv-terminal";

struct x_terminal {
    const char* name;
    std::vector<std::string> argv; // up to the command it runs
    const char* term;
};

void PrintTo(const x_terminal& t, std::ostream* out)
{
    *out << t.name;
}

// A font with every box and shade character (Debian's fonts-dejavu-core): the X server has no other.
const x_terminal x_terminals[] = {
    {"xterm", {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "9", "-b", "0", "-geometry", "80x25+0+0", "-T", title, "-e"},
        "xterm"},
    {"xterm_256_colours",
        {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "9", "-b", "0", "-geometry", "80x25+0+0", "-T", title, "-tn",
            "xterm-256color", "-e"},
        "xterm-256color"},
    {"rxvt_unicode",
        {"urxvt", "-fn", "xft:DejaVu Sans Mono:pixelsize=12", "-b", "0", "-geometry", "80x25+0+0", "-title", title,
            "+sb", "-e"},
        "rxvt-unicode-256color"},
    // No configuration of the user's, no GPU needed; it sets COLORTERM itself.
    {"kitty",
        {"kitty", "--config", "NONE", "-o", "font_family=DejaVu Sans Mono", "-o", "font_size=9", "-o",
            "window_padding_width=0", "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o",
            "initial_window_height=25c", "-o", "cursor_blink_interval=0", "-o", "enable_audio_bell=no", "-o",
            "update_check_interval=0", "-T", title},
        "xterm-kitty"},
};

int distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return d;
}

// What is wrong with the screenshot's rows first_row to last_row against the model; the cursor's cell
// is left out (the terminal draws its own block there).
std::string cell_differences(const window_image& shot, const text_screen& model, int first_row, int last_row)
{
    const int width = shot.width / 80, height = shot.height / 25;
    const int border_x = (shot.width - 80 * width) / 2, border_y = (shot.height - 25 * height) / 2;
    std::array<std::optional<uint32_t>, 16> background, ink;
    std::ostringstream wrong;
    const auto learn = [&](std::array<std::optional<uint32_t>, 16>& colours, int pc, uint32_t seen, int tolerance) {
        if (!colours[pc])
            colours[pc] = seen;
        return distance(*colours[pc], seen) <= tolerance;
    };
    // Blanks first: they show their background alone.
    for (const bool blanks : {true, false})
        for (int row = first_row; row <= last_row; ++row)
            for (int column = 1; column <= 80; ++column) {
                const text_cell cell = model.at(column, row);
                if ((row == model.cursor_y && column == model.cursor_x) || (cell.character == ' ') != blanks)
                    continue;
                const int bg = (cell.attr >> 4) & 7, fg = cell.attr & 15;
                const auto pixel = [&](int x, int y) {
                    return shot.rgb_at(border_x + (column - 1) * width + x, border_y + (row - 1) * height + y);
                };
                bool fits = true;
                if (blanks) {
                    fits = learn(background, bg, pixel(0, 0), 0);
                    for (int y = 0; y < height && fits; ++y)
                        for (int x = 0; x < width && fits; ++x)
                            fits = pixel(x, y) == pixel(0, 0);
                } else {
                    // Its ink: the pixel least like the background.
                    bool has_background = !background[bg];
                    uint32_t farthest = background[bg].value_or(pixel(0, 0));
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            const uint32_t p = pixel(x, y);
                            has_background = has_background || distance(p, *background[bg]) <= 8;
                            if (background[bg] && distance(p, *background[bg]) > distance(farthest, *background[bg]))
                                farthest = p;
                        }
                    fits = has_background && (!background[bg] || distance(farthest, *background[bg]) > 40)
                        && learn(ink, fg, farthest, 60);
                }
                if (!fits)
                    wrong << "cell " << column << "," << row << " ";
            }
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b) {
            if (background[a] && background[b] && distance(*background[a], *background[b]) <= 16)
                wrong << "backgrounds " << a << " and " << b << " look alike ";
            if (ink[a] && ink[b] && distance(*ink[a], *ink[b]) <= 16)
                wrong << "foregrounds " << a << " and " << b << " look alike ";
        }
    // Below the exit screen, the prompt "PROMPT$" in the terminal's own colours: ink in each of its cells.
    if (last_row == 2)
        for (int column = 1; column <= 7; ++column) {
            const uint32_t corner = shot.rgb_at(border_x + (column - 1) * width, border_y + 2 * height);
            bool ink = false;
            for (int y = 0; y < height && !ink; ++y)
                for (int x = 0; x < width && !ink; ++x)
                    ink = distance(shot.rgb_at(border_x + (column - 1) * width + x, border_y + 2 * height + y), corner)
                        > 40;
            if (!ink)
                wrong << "no prompt at " << column << ",3 ";
        }
    std::string text = wrong.str();
    return text.size() > 300 ? text.substr(0, 300) + "..." : text;
}

struct x_terminal_test : ::testing::TestWithParam<x_terminal> {
    std::string wait_for(Window window, const text_screen& model, int first_row, int last_row)
    {
        std::string differences = "no screenshot";
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            differences = cell_differences(x.capture(window), model, first_row, last_row);
            if (differences.empty())
                break;
            std::this_thread::sleep_for(200ms);
        }
        return differences;
    }
    void type(Window window, const std::string& key)
    {
        child_process focus({"xdotool", "windowfocus", "--sync", std::to_string(window)}, {x.display_variable()});
        focus.wait_for(10s);
        child_process press({"xdotool", "key", key}, {x.display_variable()});
        press.wait_for(10s);
    }

    temp_dir scratch{"x-terminal-test"};
    xvfb_display x;
};

TEST_P(x_terminal_test, the_menu_and_the_exit_screen_under_the_prompt_show_cell_by_cell)
{
    const x_terminal& t = GetParam();
    if (found_in_path(t.argv.front()).empty())
        GTEST_SKIP() << t.argv.front() << " is not installed";
    std::vector<std::string> argv = t.argv;
    argv.insert(argv.end(),
        {"/bin/sh", "-c", "cd \"$1\" && \"$0\"; printf 'PROMPT$ '; sleep 60", INSTALL_PROGRAM,
            scratch.path().string()});
    const std::string home = scratch.path().string();
    child_process terminal(argv,
        {x.display_variable(), "WAYLAND_DISPLAY=", "HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
            "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=", "LIBGL_ALWAYS_SOFTWARE=1", std::string("TERM=") + t.term,
            "COLORTERM=", "TMUX=", "STY=", "LANG=C.UTF-8"});
    const auto window = x.find_window(title, patience);
    ASSERT_TRUE(window) << "no terminal window";

    EXPECT_EQ(wait_for(*window, menu_screen_cells(false), 1, 25), "") << "the menu";
    type(*window, "at");
    EXPECT_EQ(wait_for(*window, exit_screen_cells(9), 1, 2), "") << "the exit screen under the prompt";
}

INSTANTIATE_TEST_SUITE_P(terminals, x_terminal_test, ::testing::ValuesIn(x_terminals),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
