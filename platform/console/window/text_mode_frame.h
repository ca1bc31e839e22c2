#pragma once
// The picture the VGA makes of the 80 x 25 text screen: 720 x 400 pixels of text colours 0-15,
// 9 x 16 per cell.

#include "platform/console/console_host.h"
#include "platform/display/picture.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int cell_width = 9;
constexpr int cell_height = 16;
constexpr int frame_width = screen_columns * cell_width;
constexpr int frame_height = screen_rows * cell_height;

// Scan lines of the underline cursor in a 16-line cell.
constexpr int cursor_first_line = 13;
constexpr int cursor_last_line = 14;

// The two blink phases: the cursor toggles every 8 frames of the 70 Hz refresh, blinking text every 16.
struct blink_phase {
    bool cursor_on = true;
    bool text_on = true;
    friend bool operator==(const blink_phase&, const blink_phase&) = default;
};

// Keeps a frame showing a text screen, drawing only the cells whose look changed.
class text_mode_frame {
public:
    text_mode_frame();

    // Brings the frame up to the screen in that phase; the changed pixels lie within the result.
    display::rect update(const text_screen& screen, blink_phase phase);
    // Every cell is drawn again at the next update.
    void forget();
    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
    struct cell_look {
        uint8_t character;
        uint8_t attr;
        bool cursor; // the cursor is drawn on it
        bool hidden; // blinking text in its off phase
        friend bool operator==(const cell_look&, const cell_look&) = default;
    };
    void draw(int x, int y, const cell_look& look);

    std::vector<uint8_t> pixels_;
    std::array<cell_look, screen_columns * screen_rows> drawn_{};
    bool known_ = false;
};
