#include "bbsadvert/host/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bbs {

sharp_axis::sharp_axis(int source_size, int target_size)
    : source_(source_size)
    , first_target_(static_cast<std::size_t>(source_size), target_size)
    , last_target_(static_cast<std::size_t>(source_size), -1)
{
    const int factor = std::max(1, target_size / source_size);
    const int prescaled = factor * source_size;
    taps_.reserve(static_cast<std::size_t>(target_size));
    for (int t = 0; t < target_size; ++t) {
        // The centre of target pixel t in the prescaled picture, and its two nearest prescaled pixels.
        const double position = (t + 0.5) * prescaled / target_size - 0.5;
        const double below = std::floor(position);
        int near = static_cast<int>(below);
        int weight = static_cast<int>(std::lround((position - below) * 256));
        if (near < 0) {
            near = 0;
            weight = 0;
        }
        if (weight == 256) {
            ++near;
            weight = 0;
        }
        const int far = std::min(near + 1, prescaled - 1);
        scale_tap tap{near / factor, far / factor, weight};
        if (tap.first == tap.second || tap.weight == 0) {
            tap.second = tap.first;
            tap.weight = 0;
        }
        taps_.push_back(tap);
        for (const int s : {tap.first, tap.second}) {
            first_target_[static_cast<std::size_t>(s)] = std::min(first_target_[static_cast<std::size_t>(s)], t);
            last_target_[static_cast<std::size_t>(s)] = std::max(last_target_[static_cast<std::size_t>(s)], t);
        }
    }
    run_end_.resize(taps_.size());
    for (int t = target_size - 1; t >= 0; --t) {
        const auto at = static_cast<std::size_t>(t);
        const bool same_as_next = at + 1 < taps_.size() && taps_[at] == taps_[at + 1];
        run_end_[at] = same_as_next ? run_end_[at + 1] : t + 1;
    }
}

// The targets of a source pixel follow its position, so those of a range lie between the first
// target of its first pixel and the last target of its last.
std::pair<int, int> sharp_axis::targets_of(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, source_ - 1);
    // Below 1x some source pixels have no targets at all.
    while (first <= last && last_target_[static_cast<std::size_t>(first)] < 0)
        ++first;
    while (first <= last && last_target_[static_cast<std::size_t>(last)] < 0)
        --last;
    if (first > last)
        return {target_size(), -1};
    return {first_target_[static_cast<std::size_t>(first)], last_target_[static_cast<std::size_t>(last)]};
}

namespace {

// Per channel (a / 256 of b, the rest of a), two channels at a time.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, int weight)
{
    const auto w = static_cast<std::uint32_t>(weight);
    const std::uint32_t even = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8 & 0x00FF00FFu;
    const std::uint32_t odd = ((a >> 8 & 0x00FF00FFu) * (256 - w) + (b >> 8 & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return even | odd;
}

std::uint32_t sample_row(const std::uint8_t* row, const std::uint32_t* colors, const scale_tap& tap)
{
    const std::uint32_t first = colors[row[tap.first]];
    return tap.weight == 0 ? first : blend(first, colors[row[tap.second]], tap.weight);
}

} // namespace

// One target row from the two source rows its tap names, a run of like column taps at a time.
void scale_row(const indexed_source& source, const sharp_axis& x_axis, const scale_tap& row_tap, int left, int right,
    std::uint32_t* out)
{
    const std::uint8_t* upper = source.pixels + static_cast<std::ptrdiff_t>(row_tap.first) * source.width;
    const std::uint8_t* lower = source.pixels + static_cast<std::ptrdiff_t>(row_tap.second) * source.width;
    for (int x = left; x < right;) {
        const scale_tap& tap = x_axis.tap(x);
        std::uint32_t color = sample_row(upper, source.colors, tap);
        if (row_tap.weight != 0)
            color = blend(color, sample_row(lower, source.colors, tap), row_tap.weight);
        const int end = std::min(x_axis.run_end(x), right);
        std::fill(out + x, out + end, color);
        x = end;
    }
}

void sharp_scale(const indexed_source& source, const sharp_axis& x_axis, const sharp_axis& y_axis, int left, int top,
    int right, int bottom, std::uint32_t* target, int pitch)
{
    const std::uint32_t* previous = nullptr;
    scale_tap previous_tap{-1, -1, -1};
    for (int y = top; y < bottom; ++y) {
        const scale_tap& row_tap = y_axis.tap(y);
        std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * pitch;
        // The rows of one source row within the whole-factor prescale come out alike.
        if (previous != nullptr && row_tap == previous_tap) {
            std::memcpy(out + left, previous + left, static_cast<std::size_t>(right - left) * sizeof *out);
        } else {
            scale_row(source, x_axis, row_tap, left, right, out);
        }
        previous = out;
        previous_tap = row_tap;
    }
}

} // namespace bbs
