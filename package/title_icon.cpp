// Writes the desktop icon from install's own title screen: the console model paints it, the text mode's
// picture is made of it as the window shows it, and each size gets the 4:3 screen centred in a square.
//
// usage: title_icon DIR SIZE... (writes DIR/SIZExSIZE/quorvantile08.png)

#include "install/title_screen.h"
#include "platform/console/console.h"
#include "platform/console/null_console_host.h"
#include "platform/console/text_console.h"
#include "platform/console/window/text_mode_frame.h"
#include "platform/display/picture_scaler.h"
#include "platform/pc/vga_palette.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool write_icon(const std::filesystem::path& file, const std::vector<uint8_t>& frame, int size)
{
    const int width = size;
    const int height = size * 3 / 4;
    const display::scale_axis across(display::scale_mode::area, frame_width, width);
    const display::scale_axis down(display::scale_mode::area, frame_height, height);
    // The text colours lead the palette.
    const std::array<uint32_t, 256> colors = pc::shown_colors(pc::default_vga_palette);
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
    display::scale_rect(
        {frame.data(), frame_width, colors.data()}, across, down, 0, 0, width, height, picture.data(), width);

    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0); // transparent above and below
    const int top = (size - height) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = picture[static_cast<size_t>(y) * width + x];
            uint8_t* out = &rgba[(static_cast<size_t>(top + y) * size + x) * 4];
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = 0xFF;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
        return 2;
    }
    null_console_host host;
    text_console console(host, 0x07);
    crt::use_console(console);
    crt::set_text_mode(3);
    draw_title_screen();
    text_mode_frame frame;
    frame.update(console.screen(), {false, true}); // the cursor in its off phase

    for (int i = 2; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        const std::filesystem::path dir
            = std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size));
        std::filesystem::create_directories(dir);
        if (!write_icon(dir / "quorvantile08.png", frame.pixels(), size)) {
            std::fprintf(stderr, "title_icon: cannot write %s\n", (dir / "quorvantile08.png").c_str());
            return 1;
        }
    }
    return 0;
}
