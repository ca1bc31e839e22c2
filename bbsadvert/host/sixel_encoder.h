#pragma once
// Patches of the picture as sixel images, encoded by libsixel from the exact colours: no
// quantising, one colour register for each colour, pixels a patch leaves alone transparent.

#include <string>
#include <string_view>

#include "bbsadvert/host/terminal_picture.h"

namespace bbs {

class sixel_encoder {
public:
    // `color_registers`: how many colours one image may define.
    explicit sixel_encoder(int color_registers);

    // Appends the images that draw `patch` with its top-left corner at the cursor, each one after
    // `place`, which puts the cursor there. More colours than registers take more images.
    void encode(const screen_patch& patch, std::string_view place, std::string& out) const;

private:
    int color_registers_;
};

} // namespace bbs
