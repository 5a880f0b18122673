#include "core/disccutter.h"

#include "core/model.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <emmintrin.h>

namespace {

// Brings `lo` and `hi`, estimates within [0, limit) of the ends of the whole
// numbers i in [0, limit) where `in(i)` holds, to those ends exactly (lo >
// hi when there are none). `in` must hold on an interval, and the estimates
// must not miss it by more than one: lo <= its end + 1, hi >= its start - 1.
template <class In>
void settle(long long& lo, long long& hi, long long limit, In&& in)
{
    while (lo > 0 && in(lo - 1))
        --lo;
    while (lo <= hi && !in(lo))
        ++lo;
    while (hi < limit - 1 && in(hi + 1))
        ++hi;
    while (hi >= lo && !in(hi))
        --hi;
}

// A row's span where the disc is not: none, beyond every column.
constexpr int Beyond = std::numeric_limits<int>::max();

// 1.5 * 2^52: added to and taken from a double below 2^51 in magnitude, it
// leaves the whole number nearest to it.
constexpr double RoundingMagic = 0x1.8p52;

} // namespace

DiscCutter::DiscCutter(long double diameter) : diameter_(diameter)
{
    if (!(diameter > 0) || !std::isfinite(diameter))
        throw std::invalid_argument("DiscCutter: the diameter must be a positive number");
}

long double DiscCutter::radiusPixels(const Model& model) const
{
    const long double metresPerPixel =
        model.Area.Width / static_cast<long double>(model.Area.PixelWidth);
    const long double radius = diameter_ / metresPerPixel / 2;
    return metresPerPixel > 0 && std::isfinite(radius) ? radius : 0;
}

long double DiscCutter::widthPixels(const Model& model) const
{
    return radiusPixels(model) * 2;
}

long double DiscCutter::radiusSquared(const Model& model)
{
    // Two divisions cost as much as a small disc's step.
    const TArea& area = model.Area;
    if (!scaleKnown_ || !trig::sameBits(scaleWidth_, area.Width) ||
        scalePixels_ != area.PixelWidth) {
        const long double r = radiusPixels(model);
        r_ = r;
        r2_ = r * r;
        scaleWidth_ = area.Width;
        scalePixels_ = area.PixelWidth;
        scaleKnown_ = true;
    }
    return r2_;
}

// The disc at (X, Y) within `width` x `height` pixels: the rows it reaches,
// and each row's span.
//
// Exactly, each end is settled by the definition itself, from a first
// estimate within a pixel. Quickly, in doubles, in two ways, each only where
// its own error and that of the 80-bit arithmetic cannot change the result
// (u = 2^-53; |X|, |Y| <= P; R = r + 1 bounds |j - Y| in the rows reached):
//  - A row's ends are X -+ h, h = sqrt(r^2 - (j - Y)^2). Where h >= 1, the
//    double h is off by at most u (2 R P + 9 R^2) + u^2 P^2 (the error of
//    r^2 - (j - Y)^2 over 2h), X -+ h then by u (2 R + 2 P) more, and the
//    80-bit test draws its line at most 2^-61 R^2 away: in all below
//    2^-49 (R + P + 1)^2. An end farther than that from every whole number
//    is the whole number on its inner side.
//  - Elsewhere (the rows near the top and bottom), and for the rows reached,
//    the sums themselves: (i - X)^2 + (j - Y)^2 in doubles is off by at most
//    u (4 R P + 10 R^2) + 2 u^2 P^2 and the 80-bit sum and r^2 by far less
//    than u R^2, below 2^-48 (R + P + 2)^2 in all. A sum farther than that
//    from r^2 is on the same side of it as the 80-bit one.
// Positions and radii below 2^40 pixels, on lawns narrower than 2^30, go
// the quick ways; the rest, and what they leave open, the exact way.
class DiscCutter::Shape {
public:
    Shape(long double X, long double Y, long double r, long double r2, long long width,
          long long height)
        : X_(X), Y_(Y), r2_(r2), width_(width), height_(height),
          x_(static_cast<double>(X)), y_(static_cast<double>(Y)),
          r2d_(static_cast<double>(r2))
    {
        const double rd = static_cast<double>(r);
        const double P = std::max(std::fabs(x_), std::fabs(y_));
        quick_ = P < 0x1p40 && rd < 0x1p40 && width < (1LL << 30);
        const double reach = rd + 1 + P + 2;
        margin_ = 0x1p-49 * reach * reach;
        slack_ = 0x1p-48 * reach * reach;

        if (quick_) {
            const auto sum = [&](long long j) {
                const double dy = static_cast<double>(j) - y_;
                return dy * dy;
            };
            top = std::max(ceilOf(y_ - rd), 0LL);
            bottom = std::min(floorOf(y_ + rd), height - 1);
            const double in = r2d_ - slack_, out = r2d_ + slack_;
            const bool sure = top <= bottom && sum(top) < in && sum(bottom) < in &&
                              (top == 0 || sum(top - 1) > out) &&
                              (bottom == height - 1 || sum(bottom + 1) > out);
            if (!sure)
                exactRows(std::clamp(top, 0LL, height - 1), std::clamp(bottom, 0LL, height - 1));
        } else {
            exactRows(near(Y - r, height), near(Y + r, height));
        }

        // The nearest pixel, which a disc of r^2 >= 1/2 always holds. The
        // pixels (i, j) the disc takes are those where |i - X| and |j - Y|,
        // rounded, are small enough; so the rows it reaches are an interval
        // around this pixel's, and in this pixel's row it reaches this pixel
        // or none.
        if (!(r2 >= 0.5L)) {
            nx_ = trig::roundToInt(X);
            ny_ = trig::roundToInt(Y);
            nearest_ = nx_ >= 0 && ny_ >= 0 && nx_ < width && ny_ < height;
            if (nearest_ && top > bottom)
                top = bottom = ny_;
        }
    }

    long long top = 0; // the rows the disc reaches; none when bottom < top
    long long bottom = -1;

    // The span of each row from top to bottom, into `out`.
    void spans(Span* out) const
    {
        const long long count = bottom - top + 1;
        if (quick_) {
            // Both ends of a row at once, in the two lanes of an SSE2 register
            // (which every x86-64 has): lane 0 works on -left, lane 1 on
            // right, so that both are floors.
            const __m128d signedX = _mm_set_pd(x_, -x_);
            const __m128d magic = _mm_set1_pd(RoundingMagic);
            const __m128d one = _mm_set1_pd(1);
            const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
            const __m128d margin = _mm_set1_pd(margin_);
            const __m128d lowest = _mm_set_pd(-1, -static_cast<double>(width_));
            const __m128d highest = _mm_set_pd(static_cast<double>(width_ - 1), 0);
            const __m128d flip = _mm_set_pd(1, -1);
            double j = static_cast<double>(top);
            for (long long k = 0; k < count; ++k, j += 1) {
                const double dy = j - y_;
                const double h2 = r2d_ - dy * dy;
                if (h2 >= 1) [[likely]] {
                    const __m128d h = _mm_sqrt_pd(_mm_set1_pd(h2));
                    const __m128d t = _mm_add_pd(h, signedX); // h - x, h + x
                    const __m128d nearest = _mm_sub_pd(_mm_add_pd(t, magic), magic);
                    const __m128d off = _mm_sub_pd(t, nearest);
                    const __m128d floors = _mm_sub_pd(
                        nearest, _mm_and_pd(_mm_cmplt_pd(off, _mm_setzero_pd()), one));
                    const __m128d ends =
                        _mm_mul_pd(_mm_min_pd(_mm_max_pd(floors, lowest), highest), flip);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_cvttpd_epi32(ends));
                    if (_mm_movemask_pd(_mm_cmpgt_pd(_mm_and_pd(off, magnitude), margin)) == 3)
                        [[likely]] continue;
                }
                out[k] = closeSpan(top + k);
            }
        } else {
            for (long long k = 0; k < count; ++k) {
                const long double dy = static_cast<long double>(top + k) - Y_;
                const long double h = std::sqrt(r2_ - dy * dy);
                out[k] = exactSpan(top + k, near(X_ - h, width_), near(X_ + h, width_));
            }
        }
        if (nearest_) {
            Span& row = out[ny_ - top];
            if (row.left > row.right)
                row = {static_cast<int>(nx_), static_cast<int>(nx_)};
        }
    }

private:
    // Ceilings and floors of values within +-2^41, by truncation.
    static long long ceilOf(double v)
    {
        const long long t = static_cast<long long>(v);
        return t + (static_cast<double>(t) < v);
    }
    static long long floorOf(double v)
    {
        const long long t = static_cast<long long>(v);
        return t - (static_cast<double>(t) > v);
    }
    // The nearest whole number in [0, limit), by the rounding that needs no
    // change of the x87 rounding mode.
    static long long near(long double v, long long limit)
    {
        return trig::roundToInt(std::clamp<long double>(v, 0, static_cast<long double>(limit - 1)));
    }

    void exactRows(long long first, long long last)
    {
        settle(first, last, height_, [&](long long j) {
            const long double dy = static_cast<long double>(j) - Y_;
            return dy * dy <= r2_;
        });
        top = first;
        bottom = last;
    }

    // From estimates of the ends' columns.
    [[gnu::noinline]] Span exactSpan(long long j, long long lo, long long hi) const
    {
        const long double dy = static_cast<long double>(j) - Y_;
        const long double dy2 = dy * dy;
        lo = std::clamp(lo, 0LL, width_ - 1);
        hi = std::clamp(hi, 0LL, width_ - 1);
        settle(lo, hi, width_, [&](long long i) {
            const long double dx = static_cast<long double>(i) - X_;
            return dx * dx + dy2 <= r2_;
        });
        return {static_cast<int>(lo), static_cast<int>(lo <= hi ? hi : lo - 1)};
    }

    // By the sums at each end and one pixel beyond it (none beyond the
    // lawn's edge), then the exact way.
    [[gnu::noinline]] Span closeSpan(long long j) const
    {
        const double dy = static_cast<double>(j) - y_;
        const double dy2 = dy * dy;
        const double h = std::sqrt(std::max(r2d_ - dy2, 0.0));
        const long long lo = std::max(ceilOf(x_ - h), 0LL);
        const long long hi = std::min(floorOf(x_ + h), width_ - 1);
        const auto sum = [&](long long i) {
            const double dx = static_cast<double>(i) - x_;
            return dx * dx + dy2;
        };
        const double in = r2d_ - slack_, out = r2d_ + slack_;
        if (lo <= hi && sum(lo) < in && sum(hi) < in && (lo == 0 || sum(lo - 1) > out) &&
            (hi == width_ - 1 || sum(hi + 1) > out))
            return {static_cast<int>(lo), static_cast<int>(hi)};
        return exactSpan(j, lo, hi);
    }

    long double X_, Y_, r2_;
    long long width_, height_;
    double x_, y_, r2d_;
    double margin_ = 0; // of an end from a whole number, to be sure of it
    double slack_ = 0;  // of a sum from r^2, to be sure of it
    bool quick_ = false;
    bool nearest_ = false; // the nearest pixel is on the lawn and may lie outside the disc
    long long nx_ = 0, ny_ = 0;
};

DiscCutter::Disc& DiscCutter::discFor(const LawnPicture& picture, long long height)
{
    const std::uint64_t edition = picture.edition();
    if (discs_[0].edition != edition) {
        std::swap(discs_[0], discs_[1]);
        Disc& d = discs_[0];
        if (d.edition != edition) {
            for (long long j = d.top; j <= d.bottom; ++j)
                d.rows[static_cast<std::size_t>(j)] = {Beyond, Beyond - 1};
            d = {edition, 0, -1, std::move(d.rows)};
        }
    }
    Disc& d = discs_[0];
    if (d.rows.size() < static_cast<std::size_t>(height))
        d.rows.resize(static_cast<std::size_t>(height), {Beyond, Beyond - 1});
    return d;
}

template <bool Leaving>
void DiscCutter::cut(LawnPicture& picture, Disc& disc, const Shape& shape)
{
    constexpr Span None{Beyond, Beyond - 1};
    Span* const rows = disc.rows.data();
    // Of span `a`, the part left of span `b` and the part right of it. Both
    // may be none, as {p, p - 1}: the two parts then make up `a`.
    const auto outside = [](Span a, Span b, auto&& f) {
        f(a.left, std::min(a.right, b.left - 1));
        f(std::max(a.left, b.right + 1), a.right);
    };
    const auto leave = [&](long long j, Span before, Span now) {
        outside(before, now, [&](int from, int to) {
            if (from <= to)
                leaving_(j, from, to);
        });
    };

    // The rows the disc left whole.
    const auto clear = [&](long long first, long long last) {
        for (long long j = first; j <= last; ++j) {
            if constexpr (Leaving)
                leave(j, rows[j], None);
            rows[j] = None;
        }
    };
    clear(disc.top, std::min(disc.bottom, shape.top - 1));
    clear(std::max(disc.top, shape.bottom + 1), disc.bottom);

    // The spans first, in a loop of their own: with no jump to mispredict
    // between them, the processor works on several rows at once.
    const long long count = shape.bottom - shape.top + 1;
    if (count <= 0) {
        disc.top = 0;
        disc.bottom = -1;
        return;
    }
    if (spans_.size() < static_cast<std::size_t>(count))
        spans_.resize(static_cast<std::size_t>(count));
    shape.spans(spans_.data());

    // Then what entered each row: mostly none, one or two pixels at either
    // end.
    const std::size_t stride = static_cast<std::size_t>(picture.width());
    std::size_t row = static_cast<std::size_t>(shape.top) * stride;
    Span* const slots = rows + shape.top;
    int left = Beyond, right = -1;
    LawnPicture::Cutting cutting(picture, MowedColor);
    for (long long k = 0; k < count; ++k, row += stride) {
        const Span now = spans_[static_cast<std::size_t>(k)];
        const Span before = slots[k];
        slots[k] = now;
        const int leftEnd = std::min(now.right, before.left - 1);
        const int rightStart = std::max(now.left, before.right + 1);
        if (leftEnd - now.left < 3 && now.right - rightStart < 3) [[likely]] {
            for (int i = now.left; i <= leftEnd; ++i)
                cutting.at(row + static_cast<std::size_t>(i));
            for (int i = rightStart; i <= now.right; ++i)
                cutting.at(row + static_cast<std::size_t>(i));
        } else {
            outside(now, before, [&](int from, int to) {
                if (from <= to)
                    cutting.run(row + static_cast<std::size_t>(from),
                                static_cast<std::size_t>(to - from + 1));
            });
        }
        if constexpr (Leaving)
            leave(shape.top + k, before, now);
        left = std::min(left, now.left);
        right = std::max(right, now.right);
    }
    if (left <= right)
        picture.markChanged(left, shape.top, right, shape.bottom);
    disc.top = shape.top;
    disc.bottom = shape.bottom;
}

void DiscCutter::Cut(Model& model)
{
    const long double X = model.Mower.X;
    const long double Y = model.Mower.Y;
    if (!std::isfinite(X) || !std::isfinite(Y))
        return;
    LawnPicture& picture = model.picture;
    const long long width = std::min(model.Area.PixelWidth, picture.width());
    const long long height = std::min(model.Area.PixelHeight, picture.height());
    if (width <= 0 || height <= 0)
        return;
    const long double r2 = radiusSquared(model);
    Disc& disc = discFor(picture, height);
    const Shape shape(X, Y, r_, r2, width, height);
    if (leaving_)
        cut<true>(picture, disc, shape);
    else
        cut<false>(picture, disc, shape);
}
