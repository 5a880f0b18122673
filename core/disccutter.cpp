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

// 1.5 * 2^52: added to and taken from a double below 2^51 in magnitude, it
// leaves the whole number nearest to it.
inline __m128d roundingMagic()
{
    return _mm_set1_pd(0x1.8p52);
}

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

void DiscCutter::measure(long double X, long double Y, long double r2, long long width,
                         long long height)
{
    // Exactly: each end settled by the definition itself, from a first
    // estimate within a pixel. (Whole numbers come from the rounding that
    // needs no change of the x87 rounding mode.)
    const auto near = [](long double v, long long limit) {
        return trig::roundToInt(std::clamp<long double>(v, 0, static_cast<long double>(limit - 1)));
    };
    const auto exactRows = [&](long long& top, long long& bottom) {
        settle(top, bottom, height, [&](long long j) {
            const long double dy = static_cast<long double>(j) - Y;
            return dy * dy <= r2;
        });
    };
    // A row's span from estimates of its ends; none as {p, p - 1}.
    const auto exactRow = [&](long long j, long long lo, long long hi) {
        const long double dy = static_cast<long double>(j) - Y;
        const long double dy2 = dy * dy;
        lo = std::clamp(lo, 0LL, width - 1);
        hi = std::clamp(hi, 0LL, width - 1);
        settle(lo, hi, width, [&](long long i) {
            const long double dx = static_cast<long double>(i) - X;
            return dx * dx + dy2 <= r2;
        });
        return lo <= hi ? Span{static_cast<int>(lo), static_cast<int>(hi)}
                        : Span{static_cast<int>(lo), static_cast<int>(lo - 1)};
    };

    // Quickly: the same sums in doubles decide wherever they lie farther
    // from r^2 than their own error and that of the 80-bit sums can reach.
    // With |X|, |Y| <= P, |i - X|, |j - Y| <= R and u = 2^-53, the double
    // sum is off by at most u (4 R P + 10 R^2) + 2 u^2 P^2, the 80-bit sum
    // and r^2 in a double by far less than u R^2: below 2^-48 (R + P)^2 in
    // all. Only positions and radii below 2^40 pixels go this way.
    const double x = static_cast<double>(X);
    const double y = static_cast<double>(Y);
    const double r = static_cast<double>(r_);
    const double reach = r + 3; // R: the farthest pixel any test below looks at
    const double P = std::max(std::fabs(x), std::fabs(y));
    const bool quick = P < 0x1p40 && r < 0x1p40;
    const double slack = 0x1p-48 * (reach + P) * (reach + P);
    const double below = static_cast<double>(r2) - slack; // a sum under it is surely in
    const double above = static_cast<double>(r2) + slack; // one over it surely out
    // Ceilings and floors of values within +-2^41, by truncation.
    const auto ceilOf = [](double v) {
        const long long t = static_cast<long long>(v);
        return t + (static_cast<double>(t) < v);
    };
    const auto floorOf = [](double v) {
        const long long t = static_cast<long long>(v);
        return t - (static_cast<double>(t) > v);
    };

    long long top, bottom;
    if (quick) {
        top = std::max(ceilOf(y - r), 0LL);
        bottom = std::min(floorOf(y + r), height - 1);
        const auto rowSum = [&](long long j) {
            const double dy = static_cast<double>(j) - y;
            return dy * dy;
        };
        const bool sure = top <= bottom && rowSum(top) < below && rowSum(bottom) < below &&
                          (top == 0 || rowSum(top - 1) > above) &&
                          (bottom == height - 1 || rowSum(bottom + 1) > above);
        if (!sure) {
            top = std::clamp(top, 0LL, height - 1);
            bottom = std::clamp(bottom, 0LL, height - 1);
            exactRows(top, bottom);
        }
    } else {
        top = near(Y - r_, height);
        bottom = near(Y + r_, height);
        exactRows(top, bottom);
    }

    next_.top = top;
    next_.rows.resize(static_cast<std::size_t>(std::max(bottom - top + 1, 0LL)));
    Span* const rows = next_.rows.data();
    const long long count = bottom - top + 1;
    if (quick) {
        // Both ends of a row at once, in the two lanes of an SSE2 register
        // (which every x86-64 has): lane 0 works on -left, lane 1 on right,
        // so that both are floors and both step outwards by +1.
        const __m128d signedX = _mm_set_pd(x, -x);
        const __m128d one = _mm_set1_pd(1);
        const __m128d lowest = _mm_set_pd(-1, -static_cast<double>(width));
        const __m128d highest = _mm_set_pd(static_cast<double>(width - 1), 0);
        const __m128d flip = _mm_set_pd(1, -1);
        const __m128d surelyIn = _mm_set1_pd(below);
        const __m128d surelyOut = _mm_set1_pd(above);
        for (long long k = 0; k < count; ++k) {
            const double dy = static_cast<double>(top + k) - y;
            const __m128d dy2 = _mm_set1_pd(dy * dy);
            const __m128d h =
                _mm_sqrt_pd(_mm_max_pd(_mm_sub_pd(_mm_set1_pd(static_cast<double>(r2)), dy2),
                                       _mm_setzero_pd()));
            // floor(h - x) = -ceil(x - h) and floor(h + x), within the picture.
            const __m128d t = _mm_add_pd(h, signedX);
            const __m128d nearest = _mm_sub_pd(_mm_add_pd(t, roundingMagic()), roundingMagic());
            __m128d ends = _mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, t), one));
            ends = _mm_min_pd(_mm_max_pd(ends, lowest), highest);
            // The sums at each end and one pixel beyond it.
            const __m128d d = _mm_sub_pd(ends, signedX);
            const __m128d beyond = _mm_add_pd(d, one);
            const __m128d inSum = _mm_add_pd(_mm_mul_pd(d, d), dy2);
            const __m128d outSum = _mm_add_pd(_mm_mul_pd(beyond, beyond), dy2);
            const __m128d sure =
                _mm_and_pd(_mm_cmplt_pd(inSum, surelyIn),
                           _mm_or_pd(_mm_cmpgt_pd(outSum, surelyOut), _mm_cmpeq_pd(ends, highest)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&rows[k]),
                             _mm_cvttpd_epi32(_mm_mul_pd(ends, flip)));
            if (_mm_movemask_pd(sure) != 3)
                unsure_.push_back(k);
        }
        for (const long long k : unsure_)
            rows[k] = exactRow(top + k, rows[k].left, rows[k].right);
        unsure_.clear();
    } else {
        for (long long k = 0; k < count; ++k) {
            const long double dy = static_cast<long double>(top + k) - Y;
            const long double h = std::sqrt(r2 - dy * dy);
            rows[k] = exactRow(top + k, near(X - h, width), near(X + h, width));
        }
    }

    // The nearest pixel, when the disc left it out. The pixels (i, j) the
    // disc takes are those where |i - X| and |j - Y|, rounded, are small
    // enough; so the rows it reaches are an interval around this pixel's,
    // and in this pixel's row it reaches this pixel or none.
    const long long nx = trig::roundToInt(X);
    const long long ny = trig::roundToInt(Y);
    if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
        if (top > bottom) {
            next_.top = ny;
            next_.rows.assign(1, {static_cast<int>(nx), static_cast<int>(nx)});
        } else {
            Span& row = next_.rows[static_cast<std::size_t>(ny - top)];
            if (row.left > row.right)
                row = {static_cast<int>(nx), static_cast<int>(nx)};
        }
    }
}

template <bool Leaving>
void DiscCutter::paintChange(LawnPicture& picture, const Disc& last)
{
    // Of `now`, the part left of `before` and the part right of it. Both
    // spans may be none, as {p, p - 1}: the two parts then make up `now`.
    const auto entered = [](Span now, Span before, auto&& f) {
        f(now.left, std::min(now.right, before.left - 1));
        f(std::max(now.left, before.right + 1), now.right);
    };
    // A span that is none, beyond every row.
    constexpr Span Far{std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1};
    const auto spanOf = [&](const Disc& disc, long long j) {
        const long long k = j - disc.top;
        return k >= 0 && k < static_cast<long long>(disc.rows.size())
                   ? disc.rows[static_cast<std::size_t>(k)]
                   : Far;
    };

    const std::size_t stride = static_cast<std::size_t>(picture.width());
    const long long count = static_cast<long long>(next_.rows.size());
    int left = std::numeric_limits<int>::max();
    int right = -1;
    for (long long k = 0; k < count; ++k) {
        const long long j = next_.top + k;
        const Span now = next_.rows[static_cast<std::size_t>(k)];
        const std::size_t row = static_cast<std::size_t>(j) * stride;
        entered(now, spanOf(last, j), [&](int from, int to) {
            // Mostly a pixel or two at each end of a row.
            if (to - from < 4) {
                for (int i = from; i <= to; ++i)
                    picture.mowAt(row + static_cast<std::size_t>(i), MowedColor);
            } else {
                picture.mowRun(row + static_cast<std::size_t>(from),
                               static_cast<std::size_t>(to - from + 1), MowedColor);
            }
        });
        left = std::min(left, now.left);
        right = std::max(right, now.right);
    }
    if (count > 0)
        picture.markChanged(left, next_.top, right, next_.top + count - 1);

    if constexpr (Leaving) {
        const long long lastCount = static_cast<long long>(last.rows.size());
        for (long long k = 0; k < lastCount; ++k) {
            const long long j = last.top + k;
            entered(last.rows[static_cast<std::size_t>(k)], spanOf(next_, j),
                    [&](int from, int to) {
                        if (from <= to)
                            leaving_(j, from, to);
                    });
        }
    }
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

    // What was cut last on this picture, if it is still cut.
    const std::uint64_t edition = picture.edition();
    if (discs_[0].edition != edition) {
        std::swap(discs_[0], discs_[1]);
        if (discs_[0].edition != edition) {
            discs_[0].edition = edition;
            discs_[0].rows.clear();
        }
    }
    measure(X, Y, r2, width, height);
    if (leaving_)
        paintChange<true>(picture, discs_[0]);
    else
        paintChange<false>(picture, discs_[0]);
    discs_[0].top = next_.top;
    std::swap(discs_[0].rows, next_.rows);
}
