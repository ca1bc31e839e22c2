// The window console's start: from exec of install to the start-up screen complete in its window,
// on a private X server.

#include <benchmark/benchmark.h>

// After Google Benchmark: Xlib defines names it uses.
#include "tests/support/xvfb_display.h"
#include "tests/support/image_comparison.h"
#include "tests/platform/console/window/reference_images.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace {

// Copies the capture pixel by pixel into the type of the reference pictures, so that the two can
// be compared with ==.
rgb_image picture_of(const bbs::testing::window_image& shot)
{
    rgb_image picture(shot.width, shot.height);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            picture.at(x, y) = shot.rgb_at(x, y);
    return picture;
}

void window_first_frame(benchmark::State& state)
{
    // One display serves all iterations and the references are loaded once, so neither is timed.
    bbs::testing::xvfb_display x;
    std::vector<rgb_image> startup;
    for (const reference_image& image : startup_references())
        startup.push_back(image.picture);
    const std::string dir = std::filesystem::temp_directory_path().string();
    for (auto _ : state) {
        // The shell takes dir as $0 and the program as $1; exec then puts install in the shell's
        // place, so the child to stop is install itself.
        bbs::testing::child_process install({"sh", "-c", "cd \"$0\" && exec \"$1\"", dir, INSTALL_PROGRAM},
            {x.display_variable(), "WAYLAND_DISPLAY=", "QV_CONSOLE=window", "QV_WINDOW_GEOMETRY="});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            // A zero wait leaves the polling to this loop and its ten-second deadline. The window
            // can exist before its picture is complete, so each pass captures it afresh.
            if (auto window = x.find_window("install - Quorvantile #08", std::chrono::milliseconds(0))) {
                const rgb_image shot = picture_of(x.capture(*window));
                // Either of the first two references will do, but the match must be exact: one
                // differing pixel means another pass.
                shown = shot == startup[0] || shot == startup[1];
            }
        }
        if (!shown) {
            state.SkipWithError("the start-up screen did not appear");
            break;
        }
        // Only the start is measured, so stopping install is not timed.
        state.PauseTiming();
        install.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(window_first_frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
