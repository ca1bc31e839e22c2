#pragma once
// Pictures as 24-bit RGB, read from and written to PNG files, and compared pixel by pixel with a
// reference image checked in beside its test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row

    rgb_image() = default;
    rgb_image(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    {
    }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    friend bool operator==(const rgb_image&, const rgb_image&) = default;
};

// Throws std::runtime_error when the file cannot be read as a PNG image.
rgb_image read_png(const std::filesystem::path& path);
void write_png(const std::filesystem::path& path, const rgb_image& image);

// Empty when the two are equal; otherwise their sizes or the number of differing pixels and the first few.
std::string image_differences(const rgb_image& expected, const rgb_image& actual);

// Compares `actual` with the reference PNG. On a difference it writes `actual` as
// <actual_dir>/<reference's stem>-ACTUAL.png and returns the differences and that path.
std::string reference_differences(
    const std::filesystem::path& reference, const rgb_image& actual, const std::filesystem::path& actual_dir);
