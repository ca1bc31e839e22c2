#pragma once
// The picture a VGA monitor shows of a text screen, worked out here on its own from the screen's cells,
// the font and the standard text colours, for comparing with what the window shows.

#include "platform/console/console_host.h"
#include "tests/support/image_comparison.h"

// 720 x 400: 9 x 16 per cell; the ninth column repeats the eighth for 0xC0-0xDF; the underline cursor on
// scan lines 13 and 14 when cursor_on; blinking characters left out when blink_off.
rgb_image vga_text_picture(const text_screen& screen, bool cursor_on, bool blink_off = false);

// The picture brought to width x height by averaging over each output pixel's area, computed in
// exact fractions.
rgb_image area_scaled(const rgb_image& picture, int width, int height);
