// Which of SDL's video drivers a window may open on, from the environment.

#include <gtest/gtest.h>

#include "platform/display/visible_drivers.h"
#include "tests/support/scoped_environment.h"

namespace {

TEST(visible_drivers, are_the_displays_named_in_the_order_sdl_videodriver_asks_for)
{
    struct driver_case {
        const char* display;
        const char* wayland_display;
        const char* asked; // SDL_VIDEODRIVER
        const char* drivers;
    };
    // An empty value is a variable not set.
    const driver_case cases[] = {
        {"", "", "", ""},
        {":1", "", "", "x11"},
        {"", "wayland-0", "", "wayland"},
        {":1", "wayland-0", "", "x11,wayland"},
        // Drivers that show nothing are passed over, also where no display is named.
        {":1", "", "dummy", "x11"},
        {":1", "wayland-0", "offscreen,dummy", "x11,wayland"},
        {"", "", "dummy", ""},
        // A display asked for comes first, whatever its case; one that is not named is not tried.
        {":1", "wayland-0", "wayland", "wayland,x11"},
        {":1", "wayland-0", "dummy,Wayland,x11", "wayland,x11"},
        {":1", "", "wayland", "x11"},
        {":1", "wayland-0", "x1,x11x,,wayland,", "wayland,x11"},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + c.display + " WAYLAND_DISPLAY=" + c.wayland_display
            + " SDL_VIDEODRIVER=" + c.asked);
        scoped_environment env;
        env.set("DISPLAY", c.display);
        env.set("WAYLAND_DISPLAY", c.wayland_display);
        env.set("SDL_VIDEODRIVER", c.asked);
        EXPECT_EQ(sdl_host::visible_drivers(), c.drivers);
    }
}

} // namespace
