#pragma once
// The picture in the kitty graphics protocol: one image holding the scaled picture in 24-bit
// colour, compressed with zlib and sent whole once, then edited in place rectangle by rectangle,
// each an indexed PNG from libpng; carried in base64 by GLib.

#include <string>

#include "bbsadvert/host/terminal_picture.h"

namespace bbs {

// The image's number on the terminal, chosen to stay clear of small ones other programs take.
inline constexpr int kitty_image_id = 8037;

class kitty_encoder {
public:
    // Appends what makes the image show `patch`: with `whole`, the patch is the whole picture and
    // becomes the image, placed at the cursor; otherwise it is drawn into the image.
    void encode(const screen_patch& patch, bool whole, std::string& out) const;
    // Removes the image and its placement.
    static void remove(std::string& out);
};

} // namespace bbs
