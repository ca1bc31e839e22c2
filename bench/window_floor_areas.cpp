#include "bench/window_floor_areas.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace floor_bench {
namespace {

using bbs::screen_height;
using bbs::screen_width;

// The advert's window finds what a frame changed in tiles of 4 x 4 frame pixels, joined along each
// row of tiles, and sends the window pixels that show each such area's changed pixels; it joins
// two rectangles when that sends at most this many pixels more than both.
constexpr int tile = 4;
static_assert(std::endian::native == std::endian::little, "the first pixel of a word is its lowest byte");
constexpr long join_slack = 256;

long size_of(const area& r)
{
    return static_cast<long>(r.width) * r.height;
}

area joined(const area& a, const area& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

} // namespace

void window_floor_areas::lay_out(int width, int height)
{
    width_ = width;
    height_ = height;
    picture_.width = width * 3 > height * 4 ? height * 4 / 3 : width;
    picture_.height = width * 3 > height * 4 ? height : width * 3 / 4;
    picture_.x = (width - picture_.width) / 2;
    picture_.y = (height - picture_.height) / 2;
    valid_ = false;
}

const std::vector<area>& window_floor_areas::update(const bbs::vga_frame& frame, const bbs::palette_colors& palette)
{
    sent_.clear();
    // A new palette, like a new window, changes every pixel.
    if (!valid_ || palette != shown_palette_) {
        sent_.push_back({0, 0, width_, height_});
        shown_palette_ = palette;
        valid_ = true;
    } else {
        find_changes(frame);
    }
    shown_ = frame;
    return sent_;
}

// The window pixels that show frame pixels first..last along one axis; at a size that is no whole
// multiple, also the pixel before them, in which a sharp scaling blends the first with its neighbour.
window_floor_areas::span window_floor_areas::shown_on(span frame_pixels, int frame_size, int picture_size)
{
    const int blend = picture_size % frame_size == 0 ? 0 : 1;
    const int first = frame_pixels.first * picture_size / frame_size - blend;
    const int last = ((frame_pixels.last + 1) * picture_size + frame_size - 1) / frame_size - 1;
    return {std::max(first, 0), std::min(last, picture_size - 1)};
}

// Per row of tiles, each run of changed tiles gives the box of its changed pixels.
void window_floor_areas::find_changes(const bbs::vga_frame& frame)
{
    constexpr int columns = screen_width / tile;
    for (int top = 0; top < screen_height; top += tile) {
        const int bottom = std::min(top + tile, screen_height) - 1;
        span across[columns];
        span down[columns];
        std::fill(std::begin(across), std::end(across), span{screen_width, -1});
        std::fill(std::begin(down), std::end(down), span{screen_height, -1});
        bool any = false;
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* was = &shown_[bbs::pixel_offset(0, y)];
            const std::uint8_t* is = &frame[bbs::pixel_offset(0, y)];
            if (std::memcmp(was, is, screen_width) == 0)
                continue;
            for (int x = 0; x < screen_width; x += 8) {
                std::uint64_t a;
                std::uint64_t b;
                std::memcpy(&a, was + x, sizeof a);
                std::memcpy(&b, is + x, sizeof b);
                // The changed bytes of each half-word, which is one tile's width, from their first and last bits.
                const std::uint64_t changed = a ^ b;
                for (int half = 0; half < 2 && changed != 0; ++half) {
                    const auto bits = static_cast<std::uint32_t>(changed >> (32 * half));
                    if (bits == 0)
                        continue;
                    const int left = x + 4 * half + std::countr_zero(bits) / 8;
                    const int right = x + 4 * half + (31 - std::countl_zero(bits)) / 8;
                    span& a_span = across[left / tile];
                    span& d_span = down[left / tile];
                    a_span = {std::min(a_span.first, left), std::max(a_span.last, right)};
                    d_span = {std::min(d_span.first, y), std::max(d_span.last, y)};
                    any = true;
                }
            }
        }
        for (int c = 0; any && c < columns; ++c) {
            if (across[c].last < 0)
                continue;
            span box_across = across[c];
            span box_down = down[c];
            while (c + 1 < columns && across[c + 1].last >= 0) {
                ++c;
                box_across.last = across[c].last;
                box_down = {std::min(box_down.first, down[c].first), std::max(box_down.last, down[c].last)};
            }
            send_box(box_across, box_down);
        }
    }
}

void window_floor_areas::send_box(span across, span down)
{
    const span x = shown_on(across, screen_width, picture_.width);
    const span y = shown_on(down, screen_height, picture_.height);
    const area box{picture_.x + x.first, picture_.y + y.first, x.last - x.first + 1, y.last - y.first + 1};
    for (area& other : sent_) {
        const area both = joined(other, box);
        if (size_of(both) <= size_of(other) + size_of(box) + join_slack) {
            other = both;
            return;
        }
    }
    sent_.push_back(box);
}

} // namespace floor_bench
