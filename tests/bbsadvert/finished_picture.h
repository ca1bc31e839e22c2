#pragma once
// The reference image of the advert's picture once the caption is green, before any animation
// frame: reference/finished_picture.png, made by reference/make_finished_picture.py from the
// picture's rules with the default caption.

#include <cstring>
#include <filesystem>

#include "bbsadvert/model/picture.h"
#include "tests/support/image_comparison.h"

namespace bbs::testing {

inline const std::filesystem::path finished_picture = QV_REFERENCE_DIR "/finished_picture.png";
inline const std::filesystem::path actual_images = QV_ACTUAL_DIR;

// Built with another name or number, the caption row cannot match the reference's.
inline bool caption_as_in_reference()
{
    return std::strcmp(caption_text, "     Ring KOMETA: 01/234567.") == 0;
}

// The differences from the reference, leaving out the caption row when the build's caption is another.
inline std::string finished_picture_differences(rgb_image shown)
{
    if (caption_as_in_reference())
        return reference_differences(finished_picture, shown, actual_images);
    rgb_image reference = read_png(finished_picture);
    for (int y = 192; y < 200; ++y) {
        for (int x = 0; x < shown.width; ++x)
            shown.at(x, y) = reference.at(x, y) = 0;
    }
    const std::string differences = image_differences(reference, shown);
    if (!differences.empty())
        write_png(actual_images / "finished_picture-ACTUAL.png", shown);
    return differences;
}

} // namespace bbs::testing
