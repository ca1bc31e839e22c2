/*
 * Converts between PNG files and pictures held as one 0xRRGGBB number per pixel, and describes how
 * two pictures differ. reference_differences ties these together: it reads the reference,
 * compares, and on a mismatch saves the actual picture so that both can be looked at. An empty
 * string means equal. PNG read and write failures are thrown as std::runtime_error with the path
 * and libpng's message.
 */
#include "tests/support/image_comparison.h"

#include <png.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace {

// Pads to six digits so that leading zero channels stay visible: 0xff gives 0000ff.
std::string hex(std::uint32_t rgb)
{
    std::ostringstream text;
    text << std::hex << std::setw(6) << std::setfill('0') << rgb;
    return text.str();
}

} // namespace

rgb_image read_png(const std::filesystem::path& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        throw std::runtime_error(path.string() + ": " + png.message);
    // Set between the two read calls, the format makes libpng convert what the file holds to three
    // bytes per pixel; PNG_IMAGE_SIZE depends on it.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        throw std::runtime_error(path.string() + ": " + png.message);
    }
    rgb_image image(static_cast<int>(png.width), static_cast<int>(png.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    return image;
}

void write_png(const std::filesystem::path& path, const rgb_image& image)
{
    std::vector<png_byte> bytes;
    bytes.reserve(image.pixels.size() * 3);
    for (const std::uint32_t rgb : image.pixels) {
        // The casts keep the low eight bits: 0x12ab34 becomes 12, ab, 34.
        bytes.push_back(static_cast<png_byte>(rgb >> 16));
        bytes.push_back(static_cast<png_byte>(rgb >> 8));
        bytes.push_back(static_cast<png_byte>(rgb));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) == 0)
        throw std::runtime_error(path.string() + ": " + png.message);
}

std::string image_differences(const rgb_image& expected, const rgb_image& actual)
{
    std::ostringstream text;
    // Sizes must match before pixels are compared, since the loops take their bounds from expected
    // and index actual with them.
    if (expected.width != actual.width || expected.height != actual.height) {
        text << "size " << actual.width << " x " << actual.height << ", want " << expected.width << " x "
             << expected.height << "\n";
        return text.str();
    }
    int differing = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (expected.at(x, y) == actual.at(x, y))
                continue;
            // Counts each difference but lists the first eight: ten differing pixels give eight
            // lines, then the total 10.
            if (differing++ < 8)
                text << "pixel " << x << "," << y << ": " << hex(actual.at(x, y)) << ", want " << hex(expected.at(x, y))
                     << "\n";
        }
    }
    if (differing > 0)
        text << differing << " pixels differ\n";
    return text.str();
}

std::string reference_differences(
    const std::filesystem::path& reference, const rgb_image& actual, const std::filesystem::path& actual_dir)
{
    // An unreadable reference throws here, before any folder or picture is written.
    const std::string differences = image_differences(read_png(reference), actual);
    if (differences.empty())
        return differences;
    const std::filesystem::path written = actual_dir / (reference.stem().string() + "-ACTUAL.png");
    std::filesystem::create_directories(actual_dir);
    write_png(written, actual);
    return differences + "what was shown: " + written.string() + "\n";
}
