#pragma once
// The checked-in pictures of the start-up screen and how they are made.

#include "tests/support/image_comparison.h"

#include <string>
#include <vector>

// The size of the window on the tests' 1280 x 1024 display: 720 x 400 shown at 4:3.
constexpr int test_window_width = 720;
constexpr int test_window_height = 540;

struct reference_image {
    std::string file;
    rgb_image picture;
};

// Start-up screen with the cursor off, then on.
std::vector<reference_image> startup_references();
