// The terminal graphics module: the picture stream with its encoders and libsixel, libpng and zlib
// under them, for a program that opens it once its terminal is to show pixels.

#include "bbsadvert/host/graphics_stream.h"

extern "C" __attribute__((visibility("default"))) bbs::picture_stream* qv_make_picture_stream(
    const bbs::graphics_choice& choice)
{
    return new bbs::graphics_stream(choice);
}
