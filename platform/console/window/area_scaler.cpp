/*
 * Resamples a picture of palette indices by exact area averaging, working each direction out
 * separately. The sizes are turned once into tables of covered source pixels and integer weights,
 * and scaling multiplies a row weight by a column weight for each source pixel under an output
 * pixel. The same tables read the other way turn a changed source area into the output area to
 * redraw. Sizes must therefore be set before scaling, and again whenever either picture changes
 * size.
 */
#include "platform/console/window/area_scaler.h"

#include <algorithm>

// Output pixel o covers [o*s, (o+1)*s) and source pixel i covers [i*d, (i+1)*d), in units of 1/d of a
// source pixel (s, d: source and output size), so every overlap is a whole number and they add up to s.
void area_scaler::axis::set(int source_size, int output_size)
{
    const int64_t s = source_size;
    const int64_t d = output_size;
    first_source.assign(static_cast<size_t>(output_size), 0);
    // The extra entry closes the last output pixel's range, so count() can subtract neighbours
    // without a special case.
    first_weight.assign(static_cast<size_t>(output_size) + 1, 0);
    weights.clear();
    for (int64_t o = 0; o < d; ++o) {
        const int64_t begin = o * s;
        const int64_t end = (o + 1) * s;
        first_source[static_cast<size_t>(o)] = static_cast<int>(begin / d);
        first_weight[static_cast<size_t>(o)] = static_cast<int>(weights.size());
        // With s = 2 and d = 3, output 1 covers [2, 4) and gets weight 1 from source 0 and 1 from
        // source 1; outputs 0 and 2 get a single weight of 2.
        for (int64_t i = begin / d; i * d < end; ++i)
            weights.push_back(static_cast<uint32_t>(std::min(end, (i + 1) * d) - std::max(begin, i * d)));
    }
    first_weight.back() = static_cast<int>(weights.size());
    first_output.assign(static_cast<size_t>(source_size), 0);
    end_output.assign(static_cast<size_t>(source_size), 0);
    for (int64_t i = 0; i < s; ++i) {
        first_output[static_cast<size_t>(i)] = static_cast<int>(i * d / s);
        // Rounded up because the end is exclusive: for 2 to 3, source 0 reaches outputs 0 up to 2
        // and source 1 outputs 1 up to 3, sharing the mixed one.
        end_output[static_cast<size_t>(i)] = static_cast<int>(((i + 1) * d + s - 1) / s);
    }
    total = static_cast<uint32_t>(s);
}

void area_scaler::set_sizes(int source_width, int source_height, int output_width, int output_height)
{
    source_width_ = source_width;
    columns_.set(source_width, output_width);
    rows_.set(source_height, output_height);
}

pixel_rect area_scaler::output_of(const pixel_rect& source) const
{
    if (source.empty() || columns_.outputs() == 0 || rows_.outputs() == 0)
        return {};
    // The right and bottom edges are exclusive, hence the - 1 to look up the last source pixel;
    // the rectangle must lie within the source, as nothing is clamped here.
    return {columns_.first_output[static_cast<size_t>(source.left)],
        rows_.first_output[static_cast<size_t>(source.top)], columns_.end_output[static_cast<size_t>(source.right - 1)],
        rows_.end_output[static_cast<size_t>(source.bottom - 1)]};
}

void area_scaler::scale(const uint8_t* source, const std::array<uint32_t, 16>& colors, const pixel_rect& part,
    uint32_t* output, int pitch) const
{
    const uint64_t total = uint64_t(columns_.total) * rows_.total;
    for (int y = part.top; y < part.bottom; ++y) {
        const int row_count = rows_.count(y);
        const uint8_t* first_row
            = source + static_cast<size_t>(rows_.first_source[static_cast<size_t>(y)]) * source_width_;
        const uint32_t* row_weights = &rows_.weights[static_cast<size_t>(rows_.first_weight[static_cast<size_t>(y)])];
        uint32_t* out = output + static_cast<size_t>(y) * pitch;
        for (int x = part.left; x < part.right; ++x) {
            const int column_count = columns_.count(x);
            const uint8_t* first = first_row + columns_.first_source[static_cast<size_t>(x)];
            // A single source pixel carries the whole weight, so its colour is the average and the
            // division can be skipped.
            if (row_count == 1 && column_count == 1) {
                out[x] = colors[first[0] & 0x0F];
                continue;
            }
            const uint32_t* column_weights
                = &columns_.weights[static_cast<size_t>(columns_.first_weight[static_cast<size_t>(x)])];
            uint64_t red = 0, green = 0, blue = 0;
            for (int j = 0; j < row_count; ++j) {
                for (int i = 0; i < column_count; ++i) {
                    const uint64_t weight = uint64_t(row_weights[j]) * column_weights[i];
                    const uint32_t color = colors[first[static_cast<size_t>(j) * source_width_ + i] & 0x0F];
                    red += weight * (color >> 16);
                    green += weight * (color >> 8 & 0xFF);
                    blue += weight * (color & 0xFF);
                }
            }
            // Adding half the total rounds to nearest; an average never exceeds 255, so no channel
            // spills into the next.
            out[x] = static_cast<uint32_t>((red + total / 2) / total) << 16
                | static_cast<uint32_t>((green + total / 2) / total) << 8
                | static_cast<uint32_t>((blue + total / 2) / total);
        }
    }
}
