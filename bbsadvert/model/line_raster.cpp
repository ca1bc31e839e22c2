#include "bbsadvert/model/line_raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace bbs {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{ // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b)
{ // b > 0
    return -floor_div(-a, b);
}

// Range of offsets k from `start` in direction `sign` for which start + sign * k lies in [lo, hi].
void offsets_inside(int start, int sign, int lo, int hi, std::int64_t& k_lo, std::int64_t& k_hi)
{
    k_lo = sign > 0 ? lo - start : start - hi;
    k_hi = sign > 0 ? hi - start : start - lo;
}

} // namespace

bool draw_clipped_line(vga_frame& frame, const clip_rect& clip, int x0, int y0, int x1, int y1, std::uint8_t color)
{
    const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
    // a is the longer axis, b the shorter.
    const int a0 = x_major ? x0 : y0;
    const int b0 = x_major ? y0 : x0;
    const int da = x_major ? x1 - x0 : y1 - y0;
    const int db = x_major ? y1 - y0 : x1 - x0;
    const int sa = da < 0 ? -1 : 1;
    const int sb = db < 0 ? -1 : 1;
    const std::int64_t n = std::abs(da);
    const std::int64_t m = std::abs(db);

    std::int64_t t_lo = 0;
    std::int64_t t_hi = 0;
    offsets_inside(a0, sa, x_major ? clip.left : clip.top, x_major ? clip.right : clip.bottom, t_lo, t_hi);
    t_lo = std::max<std::int64_t>(t_lo, 0);
    t_hi = std::min(t_hi, n);

    std::int64_t k_lo = 0;
    std::int64_t k_hi = 0;
    offsets_inside(b0, sb, x_major ? clip.top : clip.left, x_major ? clip.bottom : clip.right, k_lo, k_hi);
    if (m == 0) {
        if (k_lo > 0 || k_hi < 0)
            return false;
    } else {
        // Offset of pixel t is floor((2tm + n) / 2n); solve for the t whose offset lies in [k_lo, k_hi].
        t_lo = std::max(t_lo, ceil_div(2 * n * k_lo - n, 2 * m));
        t_hi = std::min(t_hi, ceil_div(2 * n * k_hi + n, 2 * m) - 1);
    }
    if (t_lo > t_hi)
        return false;

    // Walk from t_lo keeping the offset's numerator as a remainder modulo 2n.
    const std::int64_t twice_n = 2 * std::max<std::int64_t>(n, 1);
    const std::int64_t numerator = 2 * t_lo * m + n;
    std::int64_t k = numerator / twice_n;
    std::int64_t remainder = numerator % twice_n;
    for (std::int64_t t = t_lo; t <= t_hi; ++t) {
        const int a = a0 + sa * static_cast<int>(t);
        const int b = b0 + sb * static_cast<int>(k);
        frame[x_major ? pixel_offset(a, b) : pixel_offset(b, a)] = color;
        remainder += 2 * m;
        if (remainder >= twice_n) {
            remainder -= twice_n;
            ++k;
        }
    }
    return true;
}

} // namespace bbs
