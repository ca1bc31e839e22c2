// Writes the reference pictures of the window console from the console model: the start-up screen of
// install as the 720 x 540 window shows it, with the cursor in each of its phases.
//
// usage: make_reference_images DIR

#include "tests/support/model_screens.h"
#include "tests/platform/console/window/reference_images.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    try {
        const std::string dir = argv[1];
        for (const reference_image& image : startup_references())
            write_png(dir + "/" + image.file, image.picture);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_reference_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
