/*
 * Renders the model's start-up screen once for each cursor phase at the test window's size; the
 * window tests rely on cursor off being entry 0 and cursor on entry 1.
 */
#include "tests/platform/console/window/reference_images.h"

#include "tests/support/model_screens.h"
#include "tests/platform/console/window/reference_picture.h"

std::vector<reference_image> startup_references()
{
    const text_screen screen = install_screen_after({});
    std::vector<reference_image> images;
    for (bool cursor_on : {false, true}) {
        images.push_back({cursor_on ? "startup-cursor-on.png" : "startup-cursor-off.png",
            area_scaled(vga_text_picture(screen, cursor_on), test_window_width, test_window_height)});
    }
    return images;
}
