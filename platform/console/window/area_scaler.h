#pragma once
// Scales a picture of colour indices to any size, each output pixel the average of the source over the
// area it covers. Enlarged, every source pixel becomes a block of whole pixels and only the pixels on a
// block's border mix two neighbours: sharp edges without the uneven widths of nearest-neighbour.

#include "platform/console/window/text_mode_frame.h"

#include <array>
#include <cstdint>
#include <vector>

class area_scaler {
public:
    void set_sizes(int source_width, int source_height, int output_width, int output_height);

    // The output pixels that the source pixels of `source` contribute to.
    pixel_rect output_of(const pixel_rect& source) const;

    // Writes the output pixels of `part` as 0xRRGGBB; `output` points at pixel (0, 0), `pitch` in pixels.
    void scale(const uint8_t* source, const std::array<uint32_t, 16>& colors, const pixel_rect& part, uint32_t* output,
        int pitch) const;

    int output_width() const { return columns_.outputs(); }
    int output_height() const { return rows_.outputs(); }

private:
    // One direction: which source pixels each output pixel covers, and how much of each.
    struct axis {
        std::vector<int> first_source; // per output pixel
        std::vector<int> first_weight; // per output pixel, into weights; the next one's ends it
        std::vector<uint32_t> weights;
        std::vector<int> first_output; // per source pixel
        std::vector<int> end_output;
        uint32_t total = 1; // what the weights of one output pixel add up to

        void set(int source_size, int output_size);
        int outputs() const { return static_cast<int>(first_source.size()); }
        int count(int output) const { return first_weight[output + 1] - first_weight[output]; }
    };

    axis columns_;
    axis rows_;
    int source_width_ = 0;
};
