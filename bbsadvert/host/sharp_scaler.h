#pragma once
// Sharp scaling of the 320 x 200 picture: each axis is first scaled by the largest whole factor
// that fits, nearest neighbour, and that is then scaled smoothly (linearly) to the target size.
// Every source row comes out with the same height to within one target pixel, the edges between
// them softened by at most one blended row. Works on 32-bit pixels of any channel order.

#include <cstdint>
#include <utility>
#include <vector>

namespace bbs {

// Where each target pixel of one axis takes its colour from: `weight` / 256 of `second`, the rest of `first`.
struct scale_tap {
    int first;
    int second;
    int weight;

    bool operator==(const scale_tap&) const = default;
};

class sharp_axis {
public:
    sharp_axis() = default;
    sharp_axis(int source_size, int target_size);

    int source_size() const { return source_; }
    int target_size() const { return static_cast<int>(taps_.size()); }
    const scale_tap& tap(int target) const { return taps_[static_cast<std::size_t>(target)]; }
    // The first target pixel after `target` whose tap differs from its tap.
    int run_end(int target) const { return run_end_[static_cast<std::size_t>(target)]; }
    // The target pixels that take colour from any source pixel first..last (inclusive), as first, last.
    std::pair<int, int> targets_of(int first, int last) const;

private:
    int source_ = 0;
    std::vector<scale_tap> taps_;
    std::vector<int> run_end_;
    std::vector<int> first_target_; // per source pixel
    std::vector<int> last_target_;
};

// The source as palette indices (row by row, `source_width` wide) and the 32-bit colour of each index.
struct indexed_source {
    const std::uint8_t* pixels;
    int width;
    const std::uint32_t* colors;
};

// Scales target pixels [left, right) of one target row, from the source rows `row_tap` names.
void scale_row(const indexed_source& source, const sharp_axis& x_axis, const scale_tap& row_tap, int left, int right,
    std::uint32_t* out);

// Scales the target rectangle [left, right) x [top, bottom) of the picture, writing it at
// `target` + y * `pitch` + x (pitch in pixels).
void sharp_scale(const indexed_source& source, const sharp_axis& x_axis, const sharp_axis& y_axis, int left, int top,
    int right, int bottom, std::uint32_t* target, int pitch);

} // namespace bbs
