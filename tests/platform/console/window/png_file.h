#pragma once
// RGB pictures as PNG files, for the reference images of the window console.

#include <cstdint>
#include <string>
#include <vector>

struct rgb_picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row by row

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    friend bool operator==(const rgb_picture&, const rgb_picture&) = default;
};

// Throws std::runtime_error when the file cannot be read or written.
rgb_picture read_png(const std::string& path);
void write_png(const std::string& path, const rgb_picture& picture);
