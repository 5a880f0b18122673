#pragma once

#include "core/lawnpicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The exact squared Euclidean distance, in pixel lengths between pixel
// centres, from every pixel of a width x height picture to the nearest
// source pixel (Felzenszwalb and Huttenlocher's two passes: down each
// column, then the lower envelope of parabolas along each row). With
// `edgeIsSource` every pixel off the picture is a source too. A pixel
// with no source anywhere gets more than any distance on the picture.
// `isSource(i)` takes the pixel's index, row by row; `visit(i, d2)` gets
// each pixel's squared distance, row by row. Needs 4 bytes a pixel.
template <class IsSource, class Visit>
void squaredDistances(int width, int height, IsSource isSource, bool edgeIsSource, Visit visit);

// Where a mower with a round body may stand: the pixels whose disc of the
// body's diameter (every pixel whose centre lies within half the diameter
// of its centre) is all lawn and all on the picture. Computed once per
// lawn and body, from the squared distances to black and to the picture's
// edge; a mower's step then reads one byte.
class ClearanceMap {
public:
    // `diameter` in pixels, above 0. Raises std::bad_alloc.
    ClearanceMap(const LawnPicture& lawn, long double diameter);

    int width() const { return width_; }
    int height() const { return height_; }
    long double diameter() const { return diameter_; }

    // May the body's centre stand on pixel (x, y)? Never off the picture.
    bool fits(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               fits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(x)] != 0;
    }
    // One byte a pixel, row by row: 1 where the body fits.
    const std::uint8_t* data() const { return fits_.data(); }

    // The largest squared distance at which a pixel lies under a disc of
    // `radius` pixels about a pixel centre.
    static std::uint64_t squaredReach(long double radius);

private:
    int width_;
    int height_;
    long double diameter_;
    std::vector<std::uint8_t> fits_;
};

template <class IsSource, class Visit>
void squaredDistances(int width, int height, IsSource isSource, bool edgeIsSource, Visit visit)
{
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    // Beyond any distance on a picture of up to 2^31 pixels a side, and
    // small enough that its square and a sum of them stay in 64 bits.
    const std::uint32_t far = std::uint32_t{1} << 31;
    std::vector<std::uint32_t> d(w * h);
    // Down each column: the distance to the nearest source above or below,
    // row by row so that the pass runs along memory.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const std::uint32_t above = y == 0 ? (edgeIsSource ? 1 : far) : d[i - w] + 1;
            d[i] = isSource(i) ? 0 : (above < far ? above : far);
        }
    for (std::size_t y = h; y-- > 0;)
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const std::uint32_t below = y + 1 == h ? (edgeIsSource ? 1 : far) : d[i + w] + 1;
            if (below < d[i])
                d[i] = below;
        }
    // Along each row: the lower envelope of the parabolas (x - q)^2 + g(q)^2,
    // with the picture's edge as two more columns at distance 0 when it is
    // a source. Separations are whole: the first x at which a later
    // parabola lies below an earlier one, in exact integer arithmetic.
    const std::size_t n = w + 2;
    std::vector<std::int64_t> g(n), q(n), from(n);
    const auto f = [&](std::int64_t x, std::int64_t at) {
        const std::int64_t gx = g[static_cast<std::size_t>(at)];
        return (x - at) * (x - at) + gx * gx;
    };
    for (std::size_t y = 0; y < h; ++y) {
        const std::int64_t edge = edgeIsSource ? 0 : static_cast<std::int64_t>(far);
        g[0] = g[n - 1] = edge;
        for (std::size_t x = 0; x < w; ++x)
            g[x + 1] = static_cast<std::int64_t>(d[y * w + x]);
        std::size_t k = 0;
        q[0] = 0;
        from[0] = 0;
        for (std::int64_t u = 1; u < static_cast<std::int64_t>(n); ++u) {
            for (;;) {
                // Where parabola u starts to lie strictly below parabola q[k]:
                // the first x with f(x, u) < f(x, q[k]).
                const std::int64_t a = q[k];
                const std::int64_t num = u * u - a * a + g[static_cast<std::size_t>(u)] *
                                                             g[static_cast<std::size_t>(u)] -
                                         g[static_cast<std::size_t>(a)] * g[static_cast<std::size_t>(a)];
                const std::int64_t den = 2 * (u - a);
                // f(x, u) < f(x, a)  <=>  x * den > num  <=>  x > num / den.
                const std::int64_t floorDiv = num >= 0 ? num / den : -((-num + den - 1) / den);
                const std::int64_t start = floorDiv + 1;
                if (start <= from[k]) {
                    if (k == 0) {
                        q[0] = u;
                        from[0] = 0;
                        break;
                    }
                    --k;
                    continue;
                }
                if (start < static_cast<std::int64_t>(n)) {
                    ++k;
                    q[k] = u;
                    from[k] = start;
                }
                break;
            }
        }
        for (std::int64_t u = static_cast<std::int64_t>(n) - 2; u >= 1; --u) {
            while (from[k] > u)
                --k;
            visit(y * w + static_cast<std::size_t>(u - 1), static_cast<std::uint64_t>(f(u, q[k])));
        }
    }
}
