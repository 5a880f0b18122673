#include "core/disccutter.h"

#include "core/model.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>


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

} // namespace

DiscCutter::DiscCutter(long double diameter)
    : diameter_(diameter), measureRows_(DiscRows::measure(DiscRows::widest()))
{
    if (!(diameter > 0) || !std::isfinite(diameter))
        throw std::invalid_argument("DiscCutter: the diameter must be a positive number");
}

bool DiscCutter::measureWith(DiscRows::Set set)
{
    const DiscRows::Measure measure = DiscRows::measure(set);
    if (!measure)
        return false;
    measureRows_ = measure;
    return true;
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

DiscCutter::Bits DiscCutter::bitsOf(const long double& v)
{
    Bits bits;
    std::memcpy(&bits.low, &v, sizeof bits.low);
    std::memcpy(&bits.high, reinterpret_cast<const unsigned char*>(&v) + sizeof bits.low,
                sizeof bits.high);
    return bits;
}

void DiscCutter::rescale(const Model& model)
{
    const long double r = radiusPixels(model);
    r_ = r;
    r2_ = r * r;
    rd_ = static_cast<double>(r);
    r2d_ = static_cast<double>(r2_);
    tiny_ = !(r2_ >= 0.5L);
    scaleWidth_ = bitsOf(model.Area.Width);
    scalePixels_ = model.Area.PixelWidth;
    scaleKnown_ = true;
}

// Where the disc is cut, and how each row's span is found.
//
// Exactly, each end is settled by the definition itself, from a first
// estimate within a pixel. Quickly, in doubles, in two ways, each only where
// its own error and that of the 80-bit arithmetic cannot change the result
// (u = 2^-53; |X|, |Y| <= P; R = r + 3 bounds |i - X| and |j - Y| wherever
// a test looks):
//  - The ends are X -+ h, h = sqrt(r^2 - (j - Y)^2). Where h >= 1/4, the
//    double h is off by at most 4 u (2 R P + 9 R^2) + 4 u^2 P^2 (the error
//    of r^2 - (j - Y)^2 over 2h), X -+ h then by u (2 R + 2 P) more, and
//    the 80-bit test draws its line at most 2^-59 R^2 away: in all below
//    2^-47 (R + P)^2, the margin. An end farther than that from every whole
//    number is the whole number on its inner side. The rows reached, those
//    where |j - Y| <= r in 80 bits, lie within the margin of Y -+ r.
//  - Elsewhere (the rows nearest the top and bottom), the sums themselves:
//    (i - X)^2 + (j - Y)^2 in doubles is off by at most u (4 R P + 10 R^2) +
//    2 u^2 P^2, and the 80-bit sum and r^2 by far less than u R^2: below
//    the margin in all. A sum farther than that from r^2 is on the same
//    side of it as the 80-bit one.
// Positions and radii below 2^40 pixels, on lawns narrower than 2^30, go
// the quick ways; the rest, and what they leave open, the exact way.
struct DiscCutter::Place {
    const long double& X; // the mower's
    const long double& Y;
    double x, y;      // the same, rounded to doubles
    double margin;    // of an end from a whole number, or a sum from r^2
    long long width;  // of the lawn within the picture, pixels
    long long height;
    bool quick;
};

namespace {

// Ceilings and floors of values within +-2^41, by truncation.
long long ceilOf(double v)
{
    const long long t = static_cast<long long>(v);
    return t + (static_cast<double>(t) < v);
}

long long floorOf(double v)
{
    const long long t = static_cast<long long>(v);
    return t - (static_cast<double>(t) > v);
}

// The nearest whole number in [0, limit), by the rounding that needs no
// change of the x87 rounding mode.
long long near(long double v, long long limit)
{
    return trig::roundToInt(std::clamp<long double>(v, 0, static_cast<long double>(limit - 1)));
}

} // namespace

// (Inlined into Cut, its only caller: the call's spills cost a small disc
// as much as its rows.)
[[gnu::always_inline]] inline void DiscCutter::measure(const Place& place, long long& top,
                                                       long long& bottom)
{
    const long double X = place.X;
    const long double Y = place.Y;
    const long long width = place.width;
    const long long height = place.height;
    if (place.quick) {
        top = std::max(ceilOf(place.y - rd_ - place.margin), 0LL);
        bottom = std::min(floorOf(place.y + rd_ + place.margin), height - 1);
    } else {
        top = near(Y - r_, height);
        bottom = near(Y + r_, height);
        settle(top, bottom, height, [&](long long j) {
            const long double dy = static_cast<long double>(j) - Y;
            return dy * dy <= r2_;
        });
    }
    // The nearest pixel, which a disc of r^2 >= 1/2 always holds. The pixels
    // (i, j) the disc takes are those where |i - X| and |j - Y|, rounded,
    // are small enough; so the rows it reaches are an interval around this
    // pixel's, and in this pixel's row it reaches this pixel or none.
    long long nx = -1, ny = -1;
    if (tiny_) {
        nx = trig::roundToInt(X);
        ny = trig::roundToInt(Y);
        if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
            top = std::min(top, ny);
            bottom = std::max(bottom, ny);
        } else {
            ny = -1;
        }
    }
    const long long count = bottom - top + 1;
    if (count <= 0)
        return;
    Span* const out = spans_.data();

    // The spans in a loop of their own: with no jump to mispredict between
    // them, the processor works on several rows at once.
    if (place.quick) {
        // Several rows at a time, in the widest vector registers there
        // are: the rows that may be wrong are few, and settled apart.
        const DiscRows disc{place.x, place.y, r2d_, place.margin, static_cast<double>(width)};
        if (!measureRows_(disc, top, count, out)) [[unlikely]] {
            for (long long k = 0; k < count; ++k)
                if (out[k].left == DiscRows::Open)
                    out[k] = closeSpan(place, top + k);
        }
    } else {
        for (long long k = 0; k < count; ++k) {
            const long double dy = static_cast<long double>(top + k) - Y;
            const long double h = std::sqrt(std::max(r2_ - dy * dy, 0.0L));
            out[k] = exactSpan(place, top + k, near(X - h, width), near(X + h, width));
        }
    }
    if (ny >= 0) {
        Span& row = out[ny - top];
        if (row.left > row.right)
            row = {static_cast<int>(nx), static_cast<int>(nx)};
    }
}

// By the sums at each end and one pixel beyond it (none beyond the lawn's
// edge); a row that reaches no pixel by the sums at the two pixels around X,
// the nearest of all. Then the exact way.
DiscCutter::Span DiscCutter::closeSpan(const Place& place, long long j) const
{
    const double x = place.x;
    const double dy = static_cast<double>(j) - place.y;
    const double dy2 = dy * dy;
    const double h = std::sqrt(std::max(r2d_ - dy2, 0.0));
    const long long lo = std::max(ceilOf(x - h), 0LL);
    const long long hi = std::min(floorOf(x + h), place.width - 1);
    const auto sum = [&](long long i) {
        const double dx = static_cast<double>(i) - x;
        return dx * dx + dy2;
    };
    const double in = r2d_ - place.margin, out = r2d_ + place.margin;
    if (lo <= hi) {
        if (sum(lo) < in && sum(hi) < in && (lo == 0 || sum(lo - 1) > out) &&
            (hi == place.width - 1 || sum(hi + 1) > out))
            return {static_cast<int>(lo), static_cast<int>(hi)};
    } else if (lo == hi + 1 && hi >= 0 && lo < place.width && sum(hi) > out && sum(lo) > out) {
        return {static_cast<int>(lo), static_cast<int>(hi)};
    }
    return exactSpan(place, j, lo, hi);
}

DiscCutter::Span DiscCutter::exactSpan(const Place& place, long long j, long long lo,
                                       long long hi) const
{
    const long double X = place.X;
    const long double dy = static_cast<long double>(j) - place.Y;
    const long double dy2 = dy * dy;
    lo = std::clamp(lo, 0LL, place.width - 1);
    hi = std::clamp(hi, 0LL, place.width - 1);
    settle(lo, hi, place.width, [&](long long i) {
        const long double dx = static_cast<long double>(i) - X;
        return dx * dx + dy2 <= r2_;
    });
    return {static_cast<int>(lo), static_cast<int>(lo <= hi ? hi : lo - 1)};
}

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
    if (spans_.size() < static_cast<std::size_t>(height) + DiscRows::Slack)
        spans_.resize(static_cast<std::size_t>(height) + DiscRows::Slack);
    return d;
}

template <bool Leaving>
[[gnu::noinline]] void DiscCutter::cut(LawnPicture& picture, Disc& disc, long long top,
                                       long long bottom, std::ptrdiff_t ahead)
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
    clear(disc.top, std::min(disc.bottom, top - 1));
    clear(std::max(disc.top, bottom + 1), disc.bottom);
    disc.top = top;
    disc.bottom = bottom;
    const long long count = bottom - top + 1;
    if (count <= 0)
        return;

    // What entered each row, against the span it had: mostly none, one or
    // two pixels at either end.
    const std::size_t stride = static_cast<std::size_t>(picture.width());
    std::size_t row = static_cast<std::size_t>(top) * stride;
    Span* const slots = rows + top;
    const Span* const spans = spans_.data();
    LawnPicture::Cutting cutting(picture, MowedColor);
    // (A hint only: an address off the picture is never read.)
    const std::uintptr_t pixels = reinterpret_cast<std::uintptr_t>(picture.data());
    for (long long k = 0; k < count; ++k, row += stride) {
        // (Member by member: as one 8-byte value the compiler would take the
        // two apart in a vector register.)
        const int nowLeft = spans[k].left, nowRight = spans[k].right;
        const int beforeLeft = slots[k].left, beforeRight = slots[k].right;
        slots[k].left = nowLeft;
        slots[k].right = nowRight;
        const std::uintptr_t at = pixels + (row + static_cast<std::size_t>(ahead)) * 4;
        const auto prefetch = [at](int column) {
            __builtin_prefetch(
                reinterpret_cast<const void*>(at + static_cast<std::uintptr_t>(column) * 4), 1);
        };
        // The parts of the span left and right of the one before. An end
        // that grew will grow on: its place some steps ahead is asked for.
        const int leftCount = std::min(nowRight, beforeLeft - 1) - nowLeft + 1;
        const int rightStart = std::max(nowLeft, beforeRight + 1);
        const int rightCount = nowRight - rightStart + 1;
        if (leftCount > 0) {
            prefetch(nowLeft);
            if (leftCount > nowRight - nowLeft) // a new row
                prefetch(nowRight);
            for (int i = 0; i < leftCount; ++i)
                cutting.at(row + static_cast<std::size_t>(nowLeft + i));
        }
        if (rightCount > 0) {
            prefetch(nowRight);
            for (int i = 0; i < rightCount; ++i)
                cutting.at(row + static_cast<std::size_t>(rightStart + i));
        }
        if constexpr (Leaving)
            leave(top + k, {beforeLeft, beforeRight}, {nowLeft, nowRight});
    }
}

template <bool Allocate>
[[gnu::always_inline]] inline bool DiscCutter::cutFrom(Model& model, const long double& X,
                                                       const long double& Y)
{
    LawnPicture& picture = model.picture;
    const TArea& area = model.Area;
    Place place{X, Y};
    place.width = std::min(area.PixelWidth, picture.width());
    place.height = std::min(area.PixelHeight, picture.height());
    if (place.width <= 0 || place.height <= 0)
        return true;
    const bool kept = discs_[0].edition == picture.edition() &&
                      discs_[0].rows.size() >= static_cast<std::size_t>(place.height) &&
                      spans_.size() >= static_cast<std::size_t>(place.height) + DiscRows::Slack;
    if constexpr (!Allocate) {
        if (!kept)
            return false;
    }
    if (!scaleKnown_ || !(scaleWidth_ == bitsOf(area.Width)) || scalePixels_ != area.PixelWidth)
        rescale(model);
    place.x = static_cast<double>(X);
    place.y = static_cast<double>(Y);
    const double reach = std::max(std::fabs(place.x), std::fabs(place.y)) + rd_ + 3;
    place.margin = 0x1p-47 * reach * reach;
    place.quick = reach < 0x1p40 && place.width < (1LL << 30);
    if (!place.quick && (!std::isfinite(X) || !std::isfinite(Y)))
        return true;
    Disc& disc = kept ? discs_[0] : discFor(picture, place.height);
    long long top = 0, bottom = -1;
    measure(place, top, bottom);
    if (top <= bottom) {
        // The disc's columns lie within r of X, its nearest pixel within
        // half a pixel.
        const long long left = place.quick ? std::max(floorOf(place.x - rd_) - 1, 0LL) : 0;
        const long long right =
            place.quick ? std::min(ceilOf(place.x + rd_) + 1, place.width - 1) : place.width - 1;
        picture.markChanged(left, top, right, bottom);
    }

    // A step that leaves its rows behind would wait for memory, even on the
    // sample garden (two mowers' lawns do not stay in the caches): where the
    // disc's rows grow, their ends some steps ahead, at the pace of the last
    // step, are asked for now.
    constexpr double Ahead = 8; // steps
    const double dx = place.x - disc.x, dy = place.y - disc.y;
    disc.x = place.x;
    disc.y = place.y;
    const bool onward = dx * dx + dy * dy <= 2;
    const std::ptrdiff_t ahead =
        onward ? static_cast<std::ptrdiff_t>(trig::roundToInt(dy * Ahead)) * picture.width() +
                     static_cast<std::ptrdiff_t>(trig::roundToInt(dx * Ahead))
               : 0;
    if (leaving_)
        cut<true>(picture, disc, top, bottom, ahead);
    else
        cut<false>(picture, disc, top, bottom, ahead);
    return true;
}

void DiscCutter::Cut(Model& model)
{
    cutFrom<true>(model, model.Mower.X, model.Mower.Y);
}

bool DiscCutter::cutAt(Model& model, const long double& X, const long double& Y)
{
    return cutFrom<false>(model, X, Y);
}
