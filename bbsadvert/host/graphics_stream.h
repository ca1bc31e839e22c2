#pragma once
// What the terminal is sent to show the picture in pixels, from the first clear to the removal at
// the end: host-free, so tests can read it back through a decoder.

#include <memory>
#include <string>

#include "bbsadvert/host/kitty_encoder.h"
#include "bbsadvert/host/sixel_encoder.h"
#include "bbsadvert/host/terminal_picture.h"

namespace bbs {

enum class pixel_protocol { sixel, kitty };

// What was learnt at start: the protocol and where the picture goes.
struct graphics_choice {
    pixel_protocol protocol = pixel_protocol::sixel;
    picture_layout layout; // its cell is the unit patches are placed in: 1 x 1 for kitty; the stream
                           // sets how readily it joins them
    pixel_size cell; // one character cell; 0 x 0 when the terminal did not tell
    int color_registers = 256;
    pixel_size available; // the screen's pixels the picture may fill
};

class graphics_stream {
public:
    explicit graphics_stream(const graphics_choice& choice);

    const graphics_choice& choice() const { return choice_; }
    // A new scale, after a resize; the next begin() shows the picture at it.
    void set_scale(int scale);
    // A screen cleared for the picture, which the next present() sends whole.
    void begin(std::string& out);
    // What changed since the last presentation, the cursor left below the picture.
    void present(const vga_frame& frame, const palette_colors& palette, std::string& out);
    // The picture removed and the cursor shown again.
    void end(std::string& out) const;
    // What a signal that ends or stops the program must send: a string cut short ended, the
    // cursor below the picture and shown.
    std::string leave() const;

private:
    int park_row() const;

    graphics_choice choice_;
    std::unique_ptr<terminal_picture> picture_;
    sixel_encoder sixels_;
    kitty_encoder kitty_;
    bool whole_next_ = true; // kitty: the next patch sends the whole image anew
};

std::string cursor_to(int row, int column);

} // namespace bbs
