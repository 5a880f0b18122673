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

// Floors of two doubles below 2^51 in magnitude, and in `sure` whether each
// lies more than `margin` from every whole number. (Adding and taking away
// 1.5 * 2^52 leaves the whole number nearest to a double.)
[[gnu::always_inline]] inline __m128d floorsClear(__m128d t, __m128d margin, __m128d& sure)
{
    const __m128d magic = _mm_set1_pd(0x1.8p52);
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(t, magic), magic);
    const __m128d off = _mm_sub_pd(t, nearest);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    sure = _mm_and_pd(sure, _mm_cmpgt_pd(_mm_and_pd(off, magnitude), margin));
    return _mm_sub_pd(nearest,
                      _mm_and_pd(_mm_cmplt_pd(off, _mm_setzero_pd()), _mm_set1_pd(1)));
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

void DiscCutter::rescale(const Model& model)
{
    const long double r = radiusPixels(model);
    r_ = r;
    r2_ = r * r;
    rd_ = static_cast<double>(r);
    r2d_ = static_cast<double>(r2_);
    tiny_ = !(r2_ >= 0.5L);
    scaleWidth_ = model.Area.Width;
    scalePixels_ = model.Area.PixelWidth;
    scaleKnown_ = true;
}

// The disc at (X, Y) within `width` x `height` pixels: the rows it reaches,
// and each row's span.
//
// Exactly, each end is settled by the definition itself, from a first
// estimate within a pixel. Quickly, in doubles, in two ways, each only where
// its own error and that of the 80-bit arithmetic cannot change the result
// (u = 2^-53; |X|, |Y| <= P; R = r + 3 bounds |i - X| and |j - Y| wherever
// a test looks):
//  - The ends are X -+ h, h = sqrt(r^2 - (j - Y)^2), and the rows' Y -+ r.
//    Where h >= 1, the double h is off by at most u (2 R P + 9 R^2) +
//    u^2 P^2 (the error of r^2 - (j - Y)^2 over 2h), X -+ h then by
//    u (2 R + 2 P) more, and the 80-bit test draws its line at most
//    2^-61 R^2 away: in all below 2^-49 (R + P)^2. An end farther than that
//    from every whole number is the whole number on its inner side.
//  - Elsewhere (the rows near the top and bottom), the sums themselves:
//    (i - X)^2 + (j - Y)^2 in doubles is off by at most u (4 R P + 10 R^2) +
//    2 u^2 P^2, and the 80-bit sum and r^2 by far less than u R^2: below
//    2^-48 (R + P)^2 in all. A sum farther than that from r^2 is on the
//    same side of it as the 80-bit one.
// Positions and radii below 2^40 pixels, on lawns narrower than 2^30, go
// the quick ways; the rest, and what they leave open, the exact way.
class DiscCutter::Shape {
public:
    Shape(const DiscCutter& cutter, long double X, long double Y, long long width,
          long long height)
        : X_(X), Y_(Y), r2_(cutter.r2_), width_(width), height_(height),
          x_(static_cast<double>(X)), y_(static_cast<double>(Y)), r2d_(cutter.r2d_)
    {
        const double r = cutter.rd_;
        const double reach = std::max(std::fabs(x_), std::fabs(y_)) + r + 3;
        quick_ = reach < 0x1p40 && width < (1LL << 30);
        margin_ = 0x1p-49 * reach * reach;
        if (quick_) {
            // Both ends at once, as in spans().
            __m128d sure = _mm_castsi128_pd(_mm_set1_epi64x(-1));
            const __m128d ends =
                floorsClear(_mm_set_pd(y_ + r, r - y_), _mm_set1_pd(margin_), sure);
            top = std::max(-static_cast<long long>(_mm_cvtsd_f64(ends)), 0LL);
            bottom = std::min(static_cast<long long>(_mm_cvtsd_f64(_mm_unpackhi_pd(ends, ends))),
                              height - 1);
            if (_mm_movemask_pd(sure) != 3)
                exactRows(std::clamp(top, 0LL, height - 1), std::clamp(bottom, 0LL, height - 1));
        } else {
            exactRows(near(Y - cutter.r_, height), near(Y + cutter.r_, height));
        }

        // The nearest pixel, which a disc of r^2 >= 1/2 always holds. The
        // pixels (i, j) the disc takes are those where |i - X| and |j - Y|,
        // rounded, are small enough; so the rows it reaches are an interval
        // around this pixel's, and in this pixel's row it reaches this pixel
        // or none.
        if (cutter.tiny_) {
            nx_ = trig::roundToInt(X);
            ny_ = trig::roundToInt(Y);
            nearest_ = nx_ >= 0 && ny_ >= 0 && nx_ < width && ny_ < height;
            if (nearest_ && top > bottom)
                top = bottom = ny_;
        }
    }

    long long top = 0; // the rows the disc reaches; none when bottom < top
    long long bottom = -1;

    // The span of each row from top to bottom, into `out`, which has room
    // for one more.
    void spans(Span* out) const
    {
        const long long count = bottom - top + 1;
        if (quick_) {
            // Two rows at a time, in the two lanes of SSE2 registers (which
            // every x86-64 has): one square root for both, then their left
            // ends as floor(h - x) = -ceil(x - h), their right ends as
            // floor(h + x), within the lawn.
            const __m128d x = _mm_set1_pd(x_);
            const __m128d y = _mm_set1_pd(y_);
            const __m128d one = _mm_set1_pd(1);
            const __m128d margin = _mm_set1_pd(margin_);
            const __m128d r2 = _mm_set1_pd(r2d_);
            const __m128d width = _mm_set1_pd(static_cast<double>(width_));
            const __m128d lastColumn = _mm_sub_pd(width, one);
            __m128d j = _mm_set_pd(static_cast<double>(top + 1), static_cast<double>(top));
            for (long long k = 0; k < count; k += 2, j = _mm_add_pd(j, _mm_set1_pd(2))) {
                const __m128d dy = _mm_sub_pd(j, y);
                const __m128d h2 = _mm_sub_pd(r2, _mm_mul_pd(dy, dy));
                __m128d sure = _mm_cmpge_pd(h2, one);
                const __m128d h = _mm_sqrt_pd(_mm_max_pd(h2, one));
                const __m128d left = _mm_min_pd(
                    _mm_max_pd(_mm_sub_pd(_mm_setzero_pd(), floorsClear(_mm_sub_pd(h, x), margin, sure)),
                               _mm_setzero_pd()),
                    width);
                const __m128d right =
                    _mm_max_pd(_mm_min_pd(floorsClear(_mm_add_pd(h, x), margin, sure), lastColumn),
                               _mm_set1_pd(-1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                                 _mm_unpacklo_epi32(_mm_cvttpd_epi32(left),
                                                    _mm_cvttpd_epi32(right)));
                const int sureRows = _mm_movemask_pd(sure);
                if (sureRows != 3) [[unlikely]] {
                    if (!(sureRows & 1))
                        out[k] = closeSpan(top + k);
                    if (!(sureRows & 2) && k + 1 < count)
                        out[k + 1] = closeSpan(top + k + 1);
                }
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
    // lawn's edge); a row that reaches no pixel by the sums at the two
    // pixels around X, the nearest of all. Then the exact way.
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
        const double slack = 2 * margin_;
        const double in = r2d_ - slack, out = r2d_ + slack;
        if (lo <= hi) {
            if (sum(lo) < in && sum(hi) < in && (lo == 0 || sum(lo - 1) > out) &&
                (hi == width_ - 1 || sum(hi + 1) > out))
                return {static_cast<int>(lo), static_cast<int>(hi)};
        } else if (lo == hi + 1 && hi >= 0 && lo < width_ && sum(hi) > out && sum(lo) > out) {
            return {static_cast<int>(lo), static_cast<int>(hi)};
        }
        return exactSpan(j, lo, hi);
    }

    long double X_, Y_, r2_;
    long long width_, height_;
    double x_, y_, r2d_;
    double margin_ = 0; // of an end from a whole number, half that of a sum from r^2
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
    disc.top = shape.top;
    disc.bottom = shape.bottom;
    const long long count = shape.bottom - shape.top + 1;
    if (count <= 0)
        return;

    // The spans first, in a loop of their own: with no jump to mispredict
    // between them, the processor works on several rows at once.
    if (spans_.size() <= static_cast<std::size_t>(count)) {
        spans_.resize(static_cast<std::size_t>(count) + 1);
        entered_.resize(4 * static_cast<std::size_t>(count));
    }
    shape.spans(spans_.data());

    // Then what entered each row: mostly none, one or two pixels at either
    // end. Those are gathered without a jump that depends on how many, and
    // cut in one go after.
    std::size_t* const gathered = entered_.data();
    std::size_t n = 0;
    const std::size_t stride = static_cast<std::size_t>(picture.width());
    std::size_t row = static_cast<std::size_t>(shape.top) * stride;
    Span* const slots = rows + shape.top;
    const Span* const spans = spans_.data();
    int left = Beyond, right = -1;
    LawnPicture::Cutting cutting(picture, MowedColor);
    for (long long k = 0; k < count; ++k, row += stride) {
        const Span now = spans[k];
        const Span before = slots[k];
        slots[k] = now;
        const int leftEnd = std::min(now.right, before.left - 1);
        const int rightStart = std::max(now.left, before.right + 1);
        if (leftEnd - now.left < 2 && now.right - rightStart < 2) [[likely]] {
            gathered[n] = row + static_cast<std::size_t>(now.left);
            n += now.left <= leftEnd;
            gathered[n] = row + static_cast<std::size_t>(now.left) + 1;
            n += now.left < leftEnd;
            gathered[n] = row + static_cast<std::size_t>(rightStart);
            n += rightStart <= now.right;
            gathered[n] = row + static_cast<std::size_t>(rightStart) + 1;
            n += rightStart < now.right;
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
    for (std::size_t i = 0; i < n; ++i)
        cutting.at(gathered[i]);
    if (left <= right)
        picture.markChanged(left, shape.top, right, shape.bottom);
}

void DiscCutter::Cut(Model& model)
{
    LawnPicture& picture = model.picture;
    const TArea& area = model.Area;
    const long long width = std::min(area.PixelWidth, picture.width());
    const long long height = std::min(area.PixelHeight, picture.height());
    const long double X = model.Mower.X;
    const long double Y = model.Mower.Y;
    if (width <= 0 || height <= 0 || !std::isfinite(X) || !std::isfinite(Y))
        return;
    if (!scaleKnown_ || !trig::sameBits(scaleWidth_, area.Width) ||
        scalePixels_ != area.PixelWidth)
        rescale(model);
    Disc& disc = discs_[0].edition == picture.edition() &&
                         discs_[0].rows.size() >= static_cast<std::size_t>(height)
                     ? discs_[0]
                     : discFor(picture, height);
    const Shape shape(*this, X, Y, width, height);
    if (leaving_)
        cut<true>(picture, disc, shape);
    else
        cut<false>(picture, disc, shape);
}
