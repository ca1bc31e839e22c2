#include "platform/display/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace display {

scale_axis::scale_axis(scale_mode mode, int source_size, int target_size)
    : mode_(mode)
    , source_(source_size)
    , first_target_(static_cast<std::size_t>(source_size), target_size)
    , last_target_(static_cast<std::size_t>(source_size), -1)
{
    first_.reserve(static_cast<std::size_t>(target_size));
    begin_.reserve(static_cast<std::size_t>(target_size) + 1);
    begin_.push_back(0);
    if (mode == scale_mode::sharp) {
        total_ = 256;
        const int factor = std::max(1, target_size / source_size);
        const int prescaled = factor * source_size;
        for (int t = 0; t < target_size; ++t) {
            // The centre of target pixel t in the prescaled picture, and its two nearest prescaled pixels.
            const double position = (t + 0.5) * prescaled / target_size - 0.5;
            const double below = std::floor(position);
            int near = static_cast<int>(below);
            auto weight = static_cast<std::uint32_t>(std::lround((position - below) * 256));
            if (near < 0) {
                near = 0;
                weight = 0;
            }
            if (weight == 256) {
                ++near;
                weight = 0;
            }
            const int far = std::min(near + 1, prescaled - 1);
            if (near / factor == far / factor || weight == 0)
                add(near / factor, {256});
            else
                add(near / factor, {256 - weight, weight});
        }
    } else {
        // Target pixel o covers [o*s, (o+1)*s) and source pixel i covers [i*d, (i+1)*d), in units of
        // 1/d of a source pixel (s, d: source and target size): every overlap is whole, and they add up to s.
        const std::int64_t s = source_size;
        const std::int64_t d = target_size;
        total_ = static_cast<std::uint32_t>(s);
        for (std::int64_t o = 0; o < d; ++o) {
            const std::int64_t begin = o * s;
            const std::int64_t end = (o + 1) * s;
            std::vector<std::uint32_t> weights;
            for (std::int64_t i = begin / d; i * d < end; ++i)
                weights.push_back(static_cast<std::uint32_t>(std::min(end, (i + 1) * d) - std::max(begin, i * d)));
            add(static_cast<int>(begin / d), std::move(weights));
        }
    }
    if (std::all_of(begin_.begin() + 1, begin_.end(),
            [&, t = 0](int end) mutable { return end - begin_[static_cast<std::size_t>(t++)] <= 2; })) {
        for (int t = 0; t < target_size; ++t) {
            const std::uint32_t* w = weights(t);
            pairs_.push_back(
                count(t) == 1 ? pair_mix{first(t), first(t), w[0], 0} : pair_mix{first(t), first(t) + 1, w[0], w[1]});
        }
    }
    run_end_.resize(first_.size());
    for (int t = target_size - 1; t >= 0; --t) {
        const auto at = static_cast<std::size_t>(t);
        run_end_[at] = t + 1 < target_size && same_mix(t, t + 1) ? run_end_[at + 1] : t + 1;
    }
}

void scale_axis::add(int first, std::vector<std::uint32_t> weights)
{
    const int t = static_cast<int>(first_.size());
    first_.push_back(first);
    weights_.insert(weights_.end(), weights.begin(), weights.end());
    begin_.push_back(static_cast<int>(weights_.size()));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const auto s = static_cast<std::size_t>(first) + i;
        first_target_[s] = std::min(first_target_[s], t);
        last_target_[s] = std::max(last_target_[s], t);
    }
}

bool scale_axis::same_mix(int a, int b) const
{
    if (!pairs_.empty()) {
        const pair_mix& x = pair(a);
        const pair_mix& y = pair(b);
        return x.first == y.first && x.second_weight == y.second_weight;
    }
    return first(a) == first(b) && count(a) == count(b) && std::equal(weights(a), weights(a) + count(a), weights(b));
}

// The targets of a source pixel follow its position, so those of a range lie between the first
// target of its first pixel and the last target of its last.
std::pair<int, int> scale_axis::targets_of(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, source_ - 1);
    // Shrunk, some source pixels have no targets at all.
    while (first <= last && last_target_[static_cast<std::size_t>(first)] < 0)
        ++first;
    while (first <= last && last_target_[static_cast<std::size_t>(last)] < 0)
        --last;
    if (first > last)
        return {target_size(), -1};
    return {first_target_[static_cast<std::size_t>(first)], last_target_[static_cast<std::size_t>(last)]};
}

namespace {

// Bytes 0 and 2 of a pixel in the low halves of two 32-bit lanes, so one multiplication weighs both.
std::uint64_t spread(std::uint32_t bytes)
{
    return (bytes & 0xFF) | std::uint64_t{bytes >> 16 & 0xFF} << 32;
}

// The lanes' sums, rounded, divided by the total and put back together as a pixel.
std::uint32_t finished(std::uint64_t even, std::uint64_t odd, std::uint64_t total)
{
    const std::uint64_t half = total / 2 | (total / 2) << 32;
    even += half;
    odd += half;
    // The sharp mix's total is a power of two: a shift instead of four divisions.
    if ((total & (total - 1)) == 0) {
        const int shift = __builtin_ctzll(total);
        return static_cast<std::uint32_t>((even >> shift & 0xFF) | (odd >> shift & 0xFF) << 8
            | (even >> (32 + shift) & 0xFF) << 16 | (odd >> (32 + shift) & 0xFF) << 24);
    }
    return static_cast<std::uint32_t>(((even & 0xFFFFFFFF) / total) | ((odd & 0xFFFFFFFF) / total) << 8
        | ((even >> 32) / total) << 16 | ((odd >> 32) / total) << 24);
}

// The mix of the source pixels one target pixel takes, each byte rounded to the nearest. A lane
// holds at most 255 times the total.
std::uint32_t mixed(const indexed_source& source, const scale_axis& x_axis, const scale_axis& y_axis, int x, int y)
{
    std::uint64_t even = 0; // bytes 0 and 2
    std::uint64_t odd = 0; // bytes 1 and 3
    const std::uint32_t* row_weights = y_axis.weights(y);
    const std::uint32_t* column_weights = x_axis.weights(x);
    const int columns = x_axis.count(x);
    const std::uint8_t* first_row
        = source.pixels + static_cast<std::ptrdiff_t>(y_axis.first(y)) * source.width + x_axis.first(x);
    for (int j = 0; j < y_axis.count(y); ++j) {
        const std::uint8_t* row = first_row + static_cast<std::ptrdiff_t>(j) * source.width;
        for (int i = 0; i < columns; ++i) {
            const std::uint64_t weight = std::uint64_t{row_weights[j]} * column_weights[i];
            const std::uint32_t color = source.colors[row[i]];
            even += weight * spread(color);
            odd += weight * spread(color >> 8);
        }
    }
    return finished(even, odd, std::uint64_t{x_axis.total()} * y_axis.total());
}

// Per channel (weight / 256 of b, the rest of a), two channels at a time, rounded down.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    const std::uint32_t even = ((a & 0x00FF00FFu) * (256 - weight) + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
    const std::uint32_t odd = ((a >> 8 & 0x00FF00FFu) * (256 - weight) + (b >> 8 & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return even | odd;
}

std::uint32_t sample(const std::uint8_t* row, const std::uint32_t* colors, const scale_axis::pair_mix& across)
{
    const std::uint32_t first = colors[row[across.first]];
    return across.second_weight == 0 ? first : blend(first, colors[row[across.second]], across.second_weight);
}

// A sharp row: each mix is of two neighbours at most, in 256ths, blended across and then down.
void scale_sharp_row(const indexed_source& source, const scale_axis& x_axis, const scale_axis& y_axis, int row,
    int left, int right, std::uint32_t* out)
{
    const scale_axis::pair_mix& down = y_axis.pair(row);
    const std::uint8_t* upper = source.pixels + static_cast<std::ptrdiff_t>(down.first) * source.width;
    const std::uint8_t* lower = source.pixels + static_cast<std::ptrdiff_t>(down.second) * source.width;
    for (int x = left; x < right;) {
        const scale_axis::pair_mix& across = x_axis.pair(x);
        std::uint32_t color = sample(upper, source.colors, across);
        if (down.second_weight != 0)
            color = blend(color, sample(lower, source.colors, across), down.second_weight);
        const int end = std::min(x_axis.run_end(x), right);
        std::fill(out + x, out + end, color);
        x = end;
    }
}

} // namespace

// A run of like column mixes at a time; a pure pixel is its source's colour.
void scale_row(const indexed_source& source, const scale_axis& x_axis, const scale_axis& y_axis, int row, int left,
    int right, std::uint32_t* out)
{
    if (x_axis.mode() == scale_mode::sharp && y_axis.mode() == scale_mode::sharp) {
        scale_sharp_row(source, x_axis, y_axis, row, left, right, out);
        return;
    }
    const bool pure_row = y_axis.pure(row);
    const std::uint8_t* pixels = source.pixels + static_cast<std::ptrdiff_t>(y_axis.first(row)) * source.width;
    for (int x = left; x < right;) {
        const std::uint32_t color = pure_row && x_axis.pure(x) ? source.colors[pixels[x_axis.first(x)]]
                                                               : mixed(source, x_axis, y_axis, x, row);
        const int end = std::min(x_axis.run_end(x), right);
        std::fill(out + x, out + end, color);
        x = end;
    }
}

void scale_rect(const indexed_source& source, const scale_axis& x_axis, const scale_axis& y_axis, int left, int top,
    int right, int bottom, std::uint32_t* target, int pitch)
{
    const std::uint32_t* previous = nullptr;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * pitch;
        // The rows of one source row within the whole-factor prescale come out alike.
        if (previous != nullptr && y_axis.same_mix(y, y - 1)) {
            std::memcpy(out + left, previous + left, static_cast<std::size_t>(right - left) * sizeof *out);
        } else {
            scale_row(source, x_axis, y_axis, y, left, right, out);
        }
        previous = out;
    }
}

} // namespace display
