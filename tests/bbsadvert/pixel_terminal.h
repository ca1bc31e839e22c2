#pragma once
// A small reference of what a terminal that shows pixels makes of its output: cursor moves, screen
// clears, sixel images (raster attributes, colour registers in RGB percent, repeats, and P2 for
// what unset pixels do) and the kitty graphics commands for one image (sent whole and placed,
// edited in place by raw or PNG pixels, deleted; the pieces of a command read as kitty reads them). Written from the
// two formats and what kitty does with them, not from the encoders.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bbs::testing {

class pixel_terminal {
public:
    // What a pixel holds where nothing was drawn since the last clear.
    static constexpr std::uint32_t blank = 0xFF000000u;
    // A sixel pixel that an image with P2 other than 1 filled with the background.
    static constexpr std::uint32_t background = 0xFE000000u;

    pixel_terminal(int rows, int columns, int cell_width, int cell_height);

    void feed(std::string_view bytes);

    // Sixel pixels hold their register's colour as percentages, 0xRRGGBB with each 0-100; kitty
    // image pixels are 8-bit RGB and lie over them where the image is placed.
    std::uint32_t pixel(int x, int y) const;
    int width() const { return columns_ * cell_width_; }
    int height() const { return rows_ * cell_height_; }

    // Faults seen: an image past the screen's edge or reaching its last row, an unknown command.
    const std::vector<std::string>& faults() const { return faults_; }
    bool cursor_shown() const { return cursor_shown_; }
    int images() const { return images_; }

private:
    void control_sequence(std::string_view body);
    void sixel(std::string_view body);
    void kitty(std::string_view body);
    void kitty_command(std::map<std::string, std::string> key, const std::string& payload);
    void put(int x, int y, std::uint32_t color);

    int rows_, columns_, cell_width_, cell_height_;
    std::vector<std::uint32_t> screen_;
    int cursor_row_ = 1, cursor_column_ = 1;
    bool cursor_shown_ = true;
    int images_ = 0;
    std::string pending_; // an escape sequence not yet complete
    // A command sent in pieces
    std::map<std::string, std::string> kitty_keys_;
    std::string kitty_payload_;
    bool kitty_continued_ = false;
    // The kitty image and its placement.
    std::vector<std::uint32_t> image_;
    int image_width_ = 0, image_height_ = 0, image_x_ = 0, image_y_ = 0;
    bool image_placed_ = false;
    std::vector<std::string> faults_;
};

} // namespace bbs::testing
