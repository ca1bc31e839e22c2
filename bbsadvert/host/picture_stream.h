#pragma once
// What the program holds of the picture sent as terminal graphics. The encoders behind it, and the
// libraries under them, live in a module of ours, loaded only once a terminal is to show pixels.

#include <string>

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

class picture_stream {
public:
    virtual ~picture_stream() = default;

    virtual const graphics_choice& choice() const = 0;
    // A new scale, after a resize; the next begin() shows the picture at it.
    virtual void set_scale(int scale) = 0;
    // A screen cleared for the picture, which the next present() sends whole.
    virtual void begin(std::string& out) = 0;
    // What changed since the last presentation, the cursor left below the picture.
    virtual void present(const vga_frame& frame, const palette_colors& palette, std::string& out) = 0;
    // The picture removed and the cursor shown again.
    virtual void end(std::string& out) const = 0;
    // What a signal that ends or stops the program must send: a string cut short ended, the
    // cursor below the picture and shown.
    virtual std::string leave() const = 0;
};

// The module, beside the program, and its entry point: a stream for the choice made.
inline constexpr const char* terminal_graphics_module = "qv_terminal_graphics.so";
inline constexpr const char* make_picture_stream_entry = "qv_make_picture_stream";
using make_picture_stream_fn = picture_stream* (*)(const graphics_choice& choice);

} // namespace bbs
