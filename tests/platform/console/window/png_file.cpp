/*
 * Converts between packed 0xRRGGBB pixels and PNG files through libpng's simplified interface, as
 * 8-bit RGB without row padding, so that a picture written and read back keeps its exact pixels.
 */
#include "tests/platform/console/window/png_file.h"

#include <png.h>

#include <stdexcept>

rgb_picture read_png(const std::string& path)
{
    // libpng expects the structure zeroed, with just the version filled in, before its first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        throw std::runtime_error(path + ": " + image.message);
    // Chosen between the two read calls: libpng converts a palette or grey file to this layout,
    // and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0)
        throw std::runtime_error(path + ": " + image.message);
    rgb_picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    // A row stride of 0 means tightly packed rows, so pixel i starts at byte 3 * i.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return picture;
}

void write_png(const std::string& path, const rgb_picture& picture)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(picture.pixels.size() * 3);
    for (uint32_t p : picture.pixels) {
        bytes.push_back(static_cast<uint8_t>(p >> 16));
        bytes.push_back(static_cast<uint8_t>(p >> 8));
        bytes.push_back(static_cast<uint8_t>(p));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0)
        throw std::runtime_error(path + ": " + image.message);
}
