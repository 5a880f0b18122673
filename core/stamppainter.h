#pragma once

// Inside the core only: the classic stamps painted without sines of their
// own, shared by TMower and the run loops, inlined into both.

#include "core/model.h"
#include "core/mower.h"
#include "core/trig.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// Is x exactly halfway between two whole numbers, given r = round(x)? (The
// difference is exact: r is the whole number nearest to x.)
inline bool isTie(double x, long long r)
{
    const double d = x - static_cast<double>(r);
    return d == 0.5 || d == -0.5;
}

// A slot holds the sine and cosine of the argument it was last given: a
// heading that did not change costs no new ones. Equal non-zero values are
// the same bits. The zeros are told apart without testing their sign (which
// costs as much as the rest of a step): the sine of +0 or -0 is that zero
// itself, and the cosine 1, exactly as fsin and fcos give them.
inline bool TMower::takeSinCos(SinCos& slot, long double arg)
{
    if (arg == slot.arg && arg != 0)
        return false;
    if (arg == 0) {
        slot.sin = arg;
        slot.cos = 1;
    } else {
        trig::sincos(arg, slot.sin, slot.cos);
    }
    slot.arg = arg;
    return true;
}

// Paints the classic two stamps of a mower at (x, y) whose heading's sine and
// cosine are known: the blue one diagonally ahead and to the right, then the
// light blue one on the mower, each as the five-pixel plus around the pixel
// its centre rounds to, without a sine or cosine of its own, wherever that
// is exact; elsewhere sample by sample, through `exact`.
//
// The light blue stamp's centre is cos(Angle - pi/4) * 0 + X: a zero of
// either sign plus X, which is X. The blue stamp's centre is
// cos(Angle + pi/4) * 1 + X, and it matters only which pixel it rounds to
// and whether it lies exactly halfway between two. By the angle sum,
// cos(a + pi/4) = (cos a - sin a) * sqrt(1/2) and sin(a + pi/4) =
// (sin a + cos a) * sqrt(1/2). How far can that estimate be from the centre
// the exact stamp computes, for |Angle| < 2^30 and |X| < 2^30?
//  - Angle + pi/4 rounded to 80 bits is off by at most half an ulp of 2^30,
//    2^-34 radians, which moves a sine or cosine by as much.
//  - fsin, fcos and fsincos reduce their argument with the processor's
//    66-bit pi: an error below 2^30 / pi * 2^-66 < 2^-37, plus an ulp of
//    the result, in each of the three values used.
//  - The subtraction, the product and the sum add an ulp each (< 2^-33 for
//    the sum near 2^30), and the exact centre is then rounded to a double,
//    half an ulp: at most 2^-23.
// Together well below 2^-22. So when the estimate lies more than 2^-20 from
// every halfway point, the exact centre rounds to the same pixel and is no
// tie, and the stamp is the plus around that pixel. Otherwise, and for
// headings or positions beyond 2^30, the stamp is painted the exact way.
class StampPainter {
public:
    // `grass`: the clock the pluses write their time into, when they do.
    explicit StampPainter(const Model& model, LawnPicture& picture, GrassClock* grass = nullptr)
        : picture_(picture), grass_(grass)
    {
        const TArea& area = model.Area;
        width_ = std::min(area.PixelWidth, picture.width());
        height_ = std::min(area.PixelHeight, picture.height());
        rowLength_ = static_cast<std::size_t>(picture.width());
    }

    // Is the heading within the range where the estimate holds?
    static bool nearZero(long double v) { return v < Bound && v > -Bound; }

    // `exact(color, angleOffset, distance)` paints one stamp sample by
    // sample from the mower's fields. With `Grass`, the pluses write the
    // time of the cut into the model's GrassClock too (`exact` does it
    // through TMower).
    template <bool Grass = false, class Exact>
    [[gnu::always_inline]] void paint(long double x, long double y,
                                      const TMower::SinCos& heading, bool headingNear,
                                      Exact&& exact)
    {
        constexpr long double pi = trig::Pi;
        if (!headingNear) {
            exact(MowedColor, pi / 4, 1);
            exact(MowedLightColor, -pi / 4, 0);
            return;
        }
        constexpr long double HalfRoot = 0xb.504f333f9de6484p-4L; // sqrt(1/2)
        constexpr long double Safe = 0.5L - 0x1p-20L;
        const long double bx = (heading.cos - heading.sin) * HalfRoot + x;
        const long double by = (heading.sin + heading.cos) * HalfRoot + y;
        const long long rx = trig::roundToInt(bx);
        const long long ry = trig::roundToInt(by);
        const long double ox = bx - rx;
        const long double oy = by - ry;
        if (ox < Safe && ox > -Safe && oy < Safe && oy > -Safe && nearZero(rx) && nearZero(ry)) {
            prefetchAhead(rx, ry, heading);
            plus<Grass>(MowedColor, rx, ry);
        } else {
            exact(MowedColor, pi / 4, 1);
        }
        const double cx = static_cast<double>(x);
        const double cy = static_cast<double>(y);
        const long long lx = trig::roundToInt(cx);
        const long long ly = trig::roundToInt(cy);
        if (!isTie(cx, lx) && !isTie(cy, ly))
            plus<Grass>(MowedLightColor, lx, ly);
        else
            exact(MowedLightColor, -pi / 4, 0);
    }

    // Hands the rectangle the pluses changed to the picture.
    void flush()
    {
        if (changedLeft_ <= changedRight_)
            picture_.markChanged(changedLeft_, changedTop_, changedRight_, changedBottom_);
        changedLeft_ = changedTop_ = std::numeric_limits<long long>::max();
        changedRight_ = changedBottom_ = std::numeric_limits<long long>::min();
    }

private:
    static constexpr long double Bound = 0x1p30L;

    static bool nearZero(long long v) { return v < (1LL << 30) && v > -(1LL << 30); }

    // On a large lawn a step that leaves its rows behind (driving up or
    // down) waits for memory at every step. The heading seldom changes, so
    // the rows the stamps will touch some steps ahead are known: they are
    // asked for now and are there when the mower arrives.
    void prefetchAhead(long long x, long long y, const TMower::SinCos& heading)
    {
        constexpr long double Ahead = 12; // steps
        // (A hint only: +0 and -0 may share one.)
        if (!(aheadFor_ == heading.arg)) {
            aheadX_ = trig::roundToInt(heading.cos * Ahead);
            aheadY_ = trig::roundToInt(heading.sin * Ahead);
            aheadFor_ = heading.arg;
        }
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(picture_.data());
        const std::intptr_t row = static_cast<std::intptr_t>(rowLength_) * 4;
        const std::uintptr_t at =
            base + static_cast<std::uintptr_t>((y + aheadY_) * row + (x + aheadX_) * 4);
        __builtin_prefetch(reinterpret_cast<const void*>(at - 2 * row), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at - row), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at + row), 1);
    }

    template <bool Grass>
    [[gnu::always_inline]] void plus(TGraphicsColor color, long long x, long long y)
    {
        if (x >= 1 && y >= 1 && x + 1 < width_ && y + 1 < height_) {
            const std::size_t i = static_cast<std::size_t>(y) * rowLength_ +
                                  static_cast<std::size_t>(x);
            picture_.mowAt(i, color);
            picture_.mowAt(i + 1, color);
            picture_.mowAt(i - 1, color);
            picture_.mowAt(i + rowLength_, color);
            picture_.mowAt(i - rowLength_, color);
            if constexpr (Grass) {
                // Black pixels take the time too: nobody reads theirs.
                float* const t = grass_->times();
                const float now = grass_->cutTime();
                t[i] = now;
                t[i + 1] = now;
                t[i - 1] = now;
                t[i + rowLength_] = now;
                t[i - rowLength_] = now;
            }
        } else {
            plusAtEdge(color, x, y);
        }
        changedLeft_ = std::min(changedLeft_, x - 1);
        changedTop_ = std::min(changedTop_, y - 1);
        changedRight_ = std::max(changedRight_, x + 1);
        changedBottom_ = std::max(changedBottom_, y + 1);
    }

    // The plus where it may reach past the edge of the lawn.
    [[gnu::noinline]] void plusAtEdge(TGraphicsColor color, long long x, long long y)
    {
        const long long px[] = {x, x + 1, x - 1, x, x};
        const long long py[] = {y, y, y, y + 1, y - 1};
        for (int k = 0; k < 5; ++k)
            if (px[k] >= 0 && py[k] >= 0 && px[k] < width_ && py[k] < height_) {
                const std::size_t i =
                    static_cast<std::size_t>(py[k]) * rowLength_ + static_cast<std::size_t>(px[k]);
                picture_.mowAt(i, color);
                if (grass_)
                    grass_->cutAt(i);
            }
    }

    LawnPicture& picture_;
    GrassClock* grass_; // null: the pluses write no time
    long long width_ = 0; // pixels the stamps may paint: the lawn area within the picture
    long long height_ = 0;
    std::size_t rowLength_ = 0;
    long double aheadFor_ = std::numeric_limits<long double>::quiet_NaN();
    long long aheadX_ = 0; // pixels the mower will have driven some steps ahead
    long long aheadY_ = 0;
    long long changedLeft_ = std::numeric_limits<long long>::max();
    long long changedTop_ = std::numeric_limits<long long>::max();
    long long changedRight_ = std::numeric_limits<long long>::min();
    long long changedBottom_ = std::numeric_limits<long long>::min();
};
