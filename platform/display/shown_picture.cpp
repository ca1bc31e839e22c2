#include "platform/display/shown_picture.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/display/picture_changes.h"

namespace display {
namespace {

// Joins `r` into `into` where the pixels that sends needlessly cost less than the request saved.
// Both have pixels, so the join is the plain bounding box. Inlined: it is the joiner's inner loop.
[[gnu::always_inline]] inline bool join_if_cheaper(rect& into, const rect& r)
{
    const int left = std::min(into.x, r.x);
    const int top = std::min(into.y, r.y);
    const int right = std::max(into.right(), r.right());
    const int bottom = std::max(into.bottom(), r.bottom());
    if (static_cast<long>(right - left) * (bottom - top) > into.area() + r.area() + rect_cost)
        return false;
    into = {left, top, right - left, bottom - top};
    return true;
}

} // namespace

void shown_picture::lay_out(int width, int height, int source_width, int source_height)
{
    width_ = width;
    height_ = height;
    const int picture_width = width * 3 > height * 4 ? height * 4 / 3 : width;
    const int picture_height = width * 3 > height * 4 ? height : width * 3 / 4;
    left_ = (width - picture_width) / 2;
    top_ = (height - picture_height) / 2;
    x_axis_ = scale_axis(mode_, source_width, std::max(picture_width, 1));
    y_axis_ = scale_axis(mode_, source_height, std::max(picture_height, 1));
    shown_.assign(static_cast<std::size_t>(source_width) * source_height, 0);
    valid_ = false;
}

const std::vector<rect>& shown_picture::update(
    const indexed_picture& shown, const pixel_format& format, std::uint32_t* pixels, int pitch)
{
    sent_.clear();
    open_ = 0;
    if (width_ <= 0 || height_ <= 0 || shown.width != x_axis_.source_size() || shown.height != y_axis_.source_size())
        return sent_;
    // The colour table colours every pixel, so a new one is a new picture.
    if (!valid_ || *shown.colors != shown_colors_ || format != shown_format_) {
        for (std::size_t i = 0; i < formatted_.size(); ++i) {
            const std::uint32_t rgb = (*shown.colors)[i];
            formatted_[i] = format.opaque | (rgb >> 16 & 0xFF) << format.red_shift
                | (rgb >> 8 & 0xFF) << format.green_shift | (rgb & 0xFF) << format.blue_shift;
        }
        shown_colors_ = *shown.colors;
        shown_format_ = format;
        draw_whole(shown, pixels, pitch);
    } else {
        draw_changes(shown, pixels, pitch);
    }
    valid_ = true;
    return sent_;
}

void shown_picture::draw_whole(const indexed_picture& shown, std::uint32_t* pixels, int pitch)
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
    scale_rect({shown.pixels, shown.width, formatted_.data()}, x_axis_, y_axis_, 0, 0, x_axis_.target_size(),
        y_axis_.target_size(), picture, pitch);
    std::memcpy(shown_.data(), shown.pixels, shown_.size());
    sent_.push_back({0, 0, width_, height_});
}

// Only the window pixels that take colour from a changed source pixel are drawn again, each once.
void shown_picture::draw_changes(const indexed_picture& shown, std::uint32_t* pixels, int pitch)
{
    const int source_width = shown.width;
    changed_areas(shown_.data(), shown.pixels, source_width, shown.height, areas_);
    std::uint32_t* picture = pixels + static_cast<std::ptrdiff_t>(top_) * pitch + left_;
    const indexed_source source{shown.pixels, source_width, formatted_.data()};
    // The window's rows lie a page apart and are touched a few pixels each: asking for the start of
    // each of an area's rows ahead lets the memory fetch them (and their pages) at once instead of one
    // row after another. One line a row: on a large window, where the pages outnumber the TLB, asking
    // for every line costs more in page walks than it saves; the line's neighbours follow it anyway.
    const auto fetch_ahead = [&](const rect& area) {
        const int left = x_axis_.targets_of(area.x, area.right() - 1).first;
        const auto [top, bottom] = y_axis_.targets_of(area.y, area.bottom() - 1);
        for (int ty = top; ty <= bottom; ++ty)
            __builtin_prefetch(picture + static_cast<std::ptrdiff_t>(ty) * pitch + left, 1);
    };
    if (!areas_.empty())
        fetch_ahead(areas_.front());
    for (std::size_t a = 0; a < areas_.size(); ++a) {
        const rect& area = areas_[a];
        if (a + 1 < areas_.size())
            fetch_ahead(areas_[a + 1]);
        // Per row of the area: its changed pixels' targets across, as first..last; none (first past
        // every target, last before them) when the row did not change, so it widens nothing.
        int first[change_tile_height];
        int last[change_tile_height];
        for (int y = area.y; y < area.bottom(); ++y) {
            std::uint8_t* was = &shown_[static_cast<std::size_t>(y) * source_width];
            const std::uint8_t* now = shown.pixels + static_cast<std::ptrdiff_t>(y) * source_width;
            const auto [from, to] = changed_span(was, now, area.x, area.right());
            const int row = y - area.y;
            if (from > to) {
                first[row] = width_;
                last[row] = -1;
                continue;
            }
            std::memcpy(was + from, now + from, static_cast<std::size_t>(to - from + 1));
            std::tie(first[row], last[row]) = x_axis_.targets_of(from, to);
        }
        const auto [top, bottom] = y_axis_.targets_of(area.y, area.bottom() - 1);
        rect drawn;
        const std::uint32_t* previous = nullptr;
        int previous_row = -1;
        int previous_left = -1;
        int previous_right = -1;
        for (int ty = top; ty <= bottom; ++ty) {
            int left = width_;
            int right = -1;
            const int from = std::max(y_axis_.first(ty), area.y);
            const int to = std::min(y_axis_.first(ty) + y_axis_.count(ty), area.bottom());
            for (int y = from; y < to; ++y) {
                left = std::min(left, first[y - area.y]);
                right = std::max(right, last[y - area.y]);
            }
            if (right < left)
                continue;
            std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(ty) * pitch;
            if (previous != nullptr && left == previous_left && right == previous_right
                && y_axis_.same_mix(ty, previous_row)) {
                std::memcpy(out + left, previous + left, static_cast<std::size_t>(right - left + 1) * sizeof *out);
            } else {
                scale_row(source, x_axis_, y_axis_, ty, left, right + 1, out);
            }
            previous = out;
            previous_row = ty;
            previous_left = left;
            previous_right = right;
            // The area's rows are joined by the rule rectangles are sent by: a line across a large
            // window's area would otherwise send the whole box around it.
            const rect drawn_row{left_ + left, top_ + ty, right - left + 1, 1};
            if (drawn.empty()) {
                drawn = drawn_row;
            } else if (!join_if_cheaper(drawn, drawn_row)) {
                send(drawn);
                drawn = drawn_row;
            }
        }
        if (!drawn.empty())
            send(drawn);
    }
}

void shown_picture::send(const rect& r)
{
    // Rectangles come in the order of their rows, so one whose bottom lies more than rect_cost rows
    // above this one is not looked at again (the gap alone would cost more than a request): it is
    // moved before the rectangles still looked at.
    for (std::size_t i = open_; i < sent_.size(); ++i) {
        if (sent_[i].bottom() + rect_cost < r.y) {
            std::swap(sent_[i], sent_[open_++]);
            continue;
        }
        if (join_if_cheaper(sent_[i], r))
            return;
    }
    sent_.push_back(r);
}

} // namespace display
