/*
 * Keeps a window's pixel buffer showing the frame, centred at 4:3 with black borders, and reports
 * which rectangles were redrawn. lay_out must come first and again at each resize: it sets the
 * scaling axes and marks the buffer as stale. update then draws everything if the buffer is stale
 * or the palette or pixel format changed, and otherwise only what differs from shown_, the copy of
 * the last frame drawn. Both ways of drawing record their rectangles in sent_, which update
 * returns.
 */
#include "bbsadvert/host/window_picture.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "bbsadvert/host/frame_changes.h"
#include "platform/pc/vga_palette.h"

namespace bbs {
namespace {

long area(const window_rect& r)
{
    return static_cast<long>(r.width) * r.height;
}

window_rect joined(const window_rect& a, const window_rect& b)
{
    // Neither rectangle may be empty: one of zero size at 0,0 would stretch the result to the
    // window's corner.
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

void window_picture::lay_out(int width, int height)
{
    width_ = width;
    height_ = height;
    // A window wider than 4:3 is limited by its height, any other by its width: 1920 x 1080 gives
    // a picture of 1440 x 1080 with left_ at 240, and 1000 x 1000 gives 1000 x 750 with top_ at
    // 125.
    const int picture_width = width * 3 > height * 4 ? height * 4 / 3 : width;
    const int picture_height = width * 3 > height * 4 ? height : width * 3 / 4;
    left_ = (width - picture_width) / 2;
    top_ = (height - picture_height) / 2;
    // A tiny window can round a side down to 0, as 1 x 1 does for the height; the axes get at
    // least 1.
    x_axis_ = sharp_axis(screen_width, std::max(picture_width, 1));
    y_axis_ = sharp_axis(screen_height, std::max(picture_height, 1));
    valid_ = false;
}

// The buffer must still hold what the last call drew, because unchanged pixels are not written
// again; after losing it, call lay_out. The pitch counts pixels, not bytes. The returned list is
// reused and lasts until the next call.
const std::vector<window_rect>& window_picture::update(
    const vga_frame& frame, const palette_colors& palette, const pixel_format& format, std::uint32_t* pixels, int pitch)
{
    sent_.clear();
    if (width_ <= 0 || height_ <= 0)
        return sent_;
    // The DAC colours every pixel, so a new palette is a new picture.
    if (!valid_ || palette != shown_palette_ || format != shown_format_) {
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t rgb = pc::shown_rgb(palette[i]);
            // With shifts of 16, 8 and 0 and opaque 0xFF000000, the colour 0x112233 becomes
            // 0xFF112233.
            colors_[static_cast<std::size_t>(i)] = format.opaque | (rgb >> 16 & 0xFF) << format.red_shift
                | (rgb >> 8 & 0xFF) << format.green_shift | (rgb & 0xFF) << format.blue_shift;
        }
        shown_palette_ = palette;
        shown_format_ = format;
        draw_whole(frame, pixels, pitch);
    } else {
        draw_changes(frame, pixels, pitch);
    }
    valid_ = true;
    return sent_;
}

void window_picture::draw_whole(const vga_frame& frame, std::uint32_t* pixels, int pitch)
{
    const std::uint32_t black = shown_format_.opaque;
    for (int y = 0; y < height_; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        if (y < top_ || y >= top_ + y_axis_.target_size()) {
            std::fill(row, row + width_, black);
            continue;
        }
        std::fill(row, row + left_, black);
        std::fill(row + left_ + x_axis_.target_size(), row + width_, black);
    }
    std::uint32_t* picture = pixels + static_cast<std::ptrdiff_t>(top_) * pitch + left_;
    sharp_scale({frame.data(), screen_width, colors_.data()}, x_axis_, y_axis_, 0, 0, x_axis_.target_size(),
        y_axis_.target_size(), picture, pitch);
    shown_ = frame;
    sent_.push_back({0, 0, width_, height_});
}

// Only the window pixels that take colour from a changed frame pixel are drawn again, each once.
void window_picture::draw_changes(const vga_frame& frame, std::uint32_t* pixels, int pitch)
{
    changed_areas(shown_, frame, areas_);
    std::uint32_t* picture = pixels + static_cast<std::ptrdiff_t>(top_) * pitch + left_;
    const indexed_source source{frame.data(), screen_width, colors_.data()};
    // The window's rows lie a page apart and are touched a few pixels each: asking for an area's
    // lines ahead lets the memory fetch them all at once instead of one row after another.
    const auto fetch_ahead = [&](const clip_rect& area) {
        const auto [left, right] = x_axis_.targets_of(area.left, area.right);
        const auto [top, bottom] = y_axis_.targets_of(area.top, area.bottom);
        constexpr int line_pixels = 64 / sizeof(std::uint32_t);
        for (int ty = top; ty <= bottom; ++ty) {
            const std::uint32_t* row = picture + static_cast<std::ptrdiff_t>(ty) * pitch;
            // Running up to 15 pixels past right, capped by the min, reaches the last cache line
            // too: from 10 to 33 the steps touch 10, 26 and 33.
            for (int x = left; x <= right + line_pixels - 1; x += line_pixels)
                __builtin_prefetch(row + std::min(x, right), 1);
        }
    };
    if (!areas_.empty())
        fetch_ahead(areas_.front());
    for (std::size_t a = 0; a < areas_.size(); ++a) {
        const clip_rect& area = areas_[a];
        if (a + 1 < areas_.size())
            fetch_ahead(areas_[a + 1]);
        // Per row of the area: its changed pixels' targets across, as first..last; none when first > last.
        int first[change_tile_height];
        int last[change_tile_height];
        // Bounds are inclusive, and an area may have at most change_tile_height rows, the size of
        // first and last. Equal pixels are trimmed from both ends only: changes at columns 12 and
        // 20 give the span 12 to 20.
        for (int y = area.top; y <= area.bottom; ++y) {
            const std::uint8_t* was = &shown_[pixel_offset(0, y)];
            const std::uint8_t* now = &frame[pixel_offset(0, y)];
            int from = area.left;
            while (from <= area.right && was[from] == now[from])
                ++from;
            int to = area.right;
            while (to > from && was[to] == now[to])
                --to;
            const int row = y - area.top;
            if (from > to) {
                first[row] = 1;
                last[row] = 0;
                continue;
            }
            // shown_ can be brought up to date before drawing because the scaling reads from
            // frame, not from shown_.
            std::memcpy(&shown_[pixel_offset(from, y)], now + from, static_cast<std::size_t>(to - from + 1));
            std::tie(first[row], last[row]) = x_axis_.targets_of(from, to);
        }
        const auto [top, bottom] = y_axis_.targets_of(area.top, area.bottom);
        int drawn_left = width_;
        int drawn_right = -1;
        int drawn_top = -1;
        int drawn_bottom = -1;
        const std::uint32_t* previous = nullptr;
        scale_tap previous_tap{-1, -1, -1};
        int previous_left = -1;
        int previous_right = -1;
        for (int ty = top; ty <= bottom; ++ty) {
            const scale_tap& tap = y_axis_.tap(ty);
            int left = width_;
            int right = -1;
            for (const int y : {tap.first, tap.second}) {
                const int row = y - area.top;
                // A tap can name a source row outside this area, for which first and last hold no
                // entry.
                if (row >= 0 && row < change_tile_height && y <= area.bottom) {
                    left = std::min(left, first[row]);
                    right = std::max(right, last[row]);
                }
            }
            if (right < left)
                continue;
            std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(ty) * pitch;
            // Rows with the same tap and span come out identical, so the last one is copied
            // instead of scaled again. This is common when enlarging: 200 rows shown on 1080 give
            // each source row about five.
            if (previous != nullptr && left == previous_left && right == previous_right && tap == previous_tap) {
                std::memcpy(out + left, previous + left, static_cast<std::size_t>(right - left + 1) * sizeof *out);
            } else {
                scale_row(source, x_axis_, tap, left, right + 1, out);
            }
            previous = out;
            previous_tap = tap;
            previous_left = left;
            previous_right = right;
            drawn_left = std::min(drawn_left, left);
            drawn_right = std::max(drawn_right, right);
            if (drawn_top < 0)
                drawn_top = ty;
            drawn_bottom = ty;
        }
        if (drawn_right >= drawn_left)
            send({left_ + drawn_left, top_ + drawn_top, drawn_right - drawn_left + 1, drawn_bottom - drawn_top + 1});
    }
}

void window_picture::send(const window_rect& rect)
{
    for (window_rect& other : sent_) {
        const window_rect both = joined(other, rect);
        // One rectangle replaces two when the extra area it covers is at most rect_cost. Two of 10
        // x 10 with a gap of 10 between them join into 30 x 10, which adds 100 pixels. The first
        // match is taken, and the grown rectangle is not compared with the rest.
        if (area(both) <= area(other) + area(rect) + rect_cost) {
            other = both;
            return;
        }
    }
    sent_.push_back(rect);
}

} // namespace bbs
