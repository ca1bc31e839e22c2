#pragma once
// Scaling of an indexed picture to any size, one axis at a time, each target pixel a weighted mix of a
// few source pixels. Two ways of choosing the weights:
// - sharp: the largest whole factor that fits, nearest neighbour, then linearly to the target size;
//   every source pixel comes out the same size to within one target pixel, the edges between them
//   softened by at most one blended pixel (the advert's VGA picture);
// - area: each target pixel the average of the source over the area it covers, exact to the rounding
//   of the result (the text mode's picture, whose reference pictures are averaged that way).
// A sharp pixel is blended across and then down, each rounded down: it costs a few operations, and
// the picture changes at the retrace rate.
// Works on 32-bit pixels of any channel order: every byte is mixed on its own. The two axes' totals
// multiplied by 255 fit in 32 bits: in area mode, sources of up to 16 million pixels.

#include <cstdint>
#include <utility>
#include <vector>

namespace display {

enum class scale_mode { sharp, area };

class scale_axis {
public:
    scale_axis() = default;
    scale_axis(scale_mode mode, int source_size, int target_size);

    int source_size() const { return source_; }
    int target_size() const { return static_cast<int>(first_.size()); }
    // Target pixel t mixes `count(t)` source pixels from `first(t)` on, `weight(t)[i]` / total() of each.
    int first(int t) const { return first_[static_cast<std::size_t>(t)]; }
    int count(int t) const { return begin_[static_cast<std::size_t>(t) + 1] - begin_[static_cast<std::size_t>(t)]; }
    const std::uint32_t* weights(int t) const
    {
        return &weights_[static_cast<std::size_t>(begin_[static_cast<std::size_t>(t)])];
    }
    std::uint32_t total() const { return total_; }
    bool pure(int t) const { return count(t) == 1; }
    bool same_mix(int a, int b) const;
    // Where every mix is of two neighbours at most (always when sharp, when enlarged by area): `first`
    // and `second` with those weights; second == first and weight 0 for a pure one.
    struct pair_mix {
        int first;
        int second;
        std::uint32_t first_weight;
        std::uint32_t second_weight;
    };
    scale_mode mode() const { return mode_; }
    const pair_mix& pair(int t) const { return pairs_[static_cast<std::size_t>(t)]; }
    // The first target pixel after `t` whose mix differs from its mix.
    int run_end(int t) const { return run_end_[static_cast<std::size_t>(t)]; }
    // The target pixels that take colour from any source pixel first..last (inclusive), as first,
    // last; {target_size(), -1} when none does.
    std::pair<int, int> targets_of(int first, int last) const;

private:
    void add(int first, std::vector<std::uint32_t> weights);

    scale_mode mode_ = scale_mode::sharp;
    int source_ = 0;
    std::uint32_t total_ = 1;
    std::vector<int> first_; // per target pixel
    std::vector<int> begin_; // per target pixel, into weights_; one more at the end
    std::vector<std::uint32_t> weights_;
    std::vector<int> run_end_;
    std::vector<pair_mix> pairs_; // where every mix is of two at most
    std::vector<int> first_target_; // per source pixel
    std::vector<int> last_target_;
};

// The source as palette indices (row by row, `width` wide) and the 32-bit pixel of each index.
struct indexed_source {
    const std::uint8_t* pixels;
    int width;
    const std::uint32_t* colors;
};

// Target pixels [left, right) of target row `row`.
void scale_row(const indexed_source& source, const scale_axis& x_axis, const scale_axis& y_axis, int row, int left,
    int right, std::uint32_t* out);

// The target rectangle [left, right) x [top, bottom), written at `target` + y * `pitch` + x (pitch in pixels).
void scale_rect(const indexed_source& source, const scale_axis& x_axis, const scale_axis& y_axis, int left, int top,
    int right, int bottom, std::uint32_t* target, int pitch);

} // namespace display
