#pragma once

#include "core/cutter.h"
#include "core/discrows.h"
#include "core/lawnpicture.h"

#include <cstdint>
#include <functional>
#include <vector>

// A round cutter: a filled disc of the given diameter around the mower, at
// the lawn's scale (metres per pixel = Area.Width / Area.PixelWidth, read
// at every cut, so that an edit of the width counts at once).
//
// With the mower at (X, Y) and r the radius in pixels, the disc is the
// pixels (i, j) with (i - X)^2 + (j - Y)^2 <= r^2, in 80-bit arithmetic in
// that order, and always the pixel nearest to (X, Y) (halves to even), so
// that a cutter smaller than a pixel still cuts. On a lawn without a size
// (a width or picture width of 0, or less) it cuts that nearest pixel only.
// It paints MowedColor, never over black and never off the picture.
//
// A cut writes only the pixels that enter the disc: those under it now and
// not at its last cut on the same picture. The rest are cut already, and
// stay so while the picture changes only by cuts (its edition() stays), so
// the lawn is the same as if the whole disc were painted at every step,
// while a step of one pixel costs about the disc's diameter in pixels, not
// its area. A count of cuts (LawnPicture::keepMowCounts) then counts the
// times the mower passed over a pixel. The first cut on a picture, or on
// one that changed otherwise, writes the whole disc. It remembers the last
// cut on two pictures, so that a planner's cuts on a scratch copy of the
// lawn do not make it start over on the lawn itself.
class DiscCutter : public Cutter {
public:
    // `diameter` in metres, a positive number (else std::invalid_argument).
    explicit DiscCutter(long double diameter);

    long double diameter() const { return diameter_; } // metres
    // The radius in pixels at the model's scale now; 0 on a lawn without a size.
    long double radiusPixels(const Model& model) const;

    void Cut(Model& model) override;
    // The same cut with the mower at (X, Y), for a loop that keeps the
    // mower's place in locals of its own and has not handed it to the
    // fields. False, having done nothing, when the cut needs memory first
    // (the first cut on a picture, or on one that changed otherwise): the
    // loop then hands its state back and calls Cut.
    bool cutAt(Model& model, const long double& X, const long double& Y);
    long double widthPixels(const Model& model) const override;

    // The instruction set its rows are measured in (the widest the
    // processor has, unless told): the same cut in each, for tests and
    // benchmarks. False, changing nothing, where the processor lacks it.
    bool measureWith(DiscRows::Set set);

    // Receives, at each cut, the pixels that were under the disc at the last
    // cut on the same picture and are no longer: a run of row y from column
    // left to right, inclusive, black ones among them. Empty: nobody asks,
    // and a cut costs nothing more.
    using Runs = std::function<void(long long y, long long left, long long right)>;
    void onLeaving(Runs leaving) { leaving_ = std::move(leaving); }

    // Calls `f(y, left, right)` for each row of pixels under the disc at the
    // last cut (within the lawn area, black ones among them).
    template <class F>
    void forEachUnder(F&& f) const
    {
        const Disc& d = discs_[0];
        for (long long j = d.top; j <= d.bottom; ++j) {
            const Span s = d.rows[static_cast<std::size_t>(j)];
            if (s.left <= s.right)
                f(j, s.left, s.right);
        }
    }
    // The same for the last cut on `picture`; nothing when the cutter holds
    // none for it (it never cut it, or the picture changed since).
    template <class F>
    void forEachUnder(const LawnPicture& picture, F&& f) const
    {
        for (const Disc& d : discs_) {
            if (d.edition == 0 || d.edition != picture.edition())
                continue;
            for (long long j = d.top; j <= d.bottom; ++j) {
                const Span s = d.rows[static_cast<std::size_t>(j)];
                if (s.left <= s.right)
                    f(j, s.left, s.right);
            }
            return;
        }
    }

private:
    // Columns of one row under the disc, inclusive; none as {p, p - 1}.
    using Span = DiscSpan;
    // What the last cut on one picture left under the disc: a span for each
    // row of the lawn (8 bytes a row), none outside the rows from `top` to
    // `bottom`.
    struct Disc {
        std::uint64_t edition = 0; // the picture's; 0 for none
        long long top = 0;
        long long bottom = -1;
        std::vector<Span> rows;
        double x = 0, y = 0; // where it was cut, pixels
    };
    // Where one cut is, in doubles, and how far those may be trusted.
    struct Place;

    // The cut; without `Allocate`, none (false) where it needs memory.
    template <bool Allocate>
    bool cutFrom(Model& model, const long double& X, const long double& Y);
    // The radius for the scale now, kept until the scale changes (two
    // divisions cost as much as a small disc's cut).
    void rescale(const Model& model);
    // What the last cut on `picture` left, or nothing.
    Disc& discFor(const LawnPicture& picture, long long height);
    // The rows the disc reaches at `place`, from `top` to `bottom` (some of
    // them maybe none), and their spans into spans_.
    void measure(const Place& place, long long& top, long long& bottom);
    // One row's span, by the sums, or exactly from estimates of its ends.
    Span closeSpan(const Place& place, long long j) const;
    Span exactSpan(const Place& place, long long j, long long lo, long long hi) const;
    // Writes what entered the disc since `disc`, and hands what left it to
    // `leaving_` when `Leaving`; `disc` becomes the rows measured. The ends
    // that grew are asked for from memory some steps ahead, `ahead` pixels
    // on, meanwhile.
    template <bool Leaving>
    void cut(LawnPicture& picture, Disc& disc, long long top, long long bottom,
             std::ptrdiff_t ahead);

    long double diameter_;
    // The 80 bits of a long double, compared without an x87 register (the
    // same bits give the same radius, a NaN's too).
    struct Bits {
        std::uint64_t low = 0;
        std::uint16_t high = 0;
        bool operator==(const Bits&) const = default;
    };
    static Bits bitsOf(const long double& v);
    Bits scaleWidth_; // the Area.Width and PixelWidth the radius is for
    long long scalePixels_ = 0;
    bool scaleKnown_ = false;
    long double r_ = 0;  // pixels
    long double r2_ = 0; // r_ * r_, the bound of the sums
    double rd_ = 0;      // the same in doubles
    double r2d_ = 0;
    bool tiny_ = false; // r2_ < 1/2: the nearest pixel may lie outside the disc
    Disc discs_[2];     // the last picture cut first
    std::vector<Span> spans_; // the rows of the cut in progress, and DiscRows::Slack more
    DiscRows::Measure measureRows_;
    Runs leaving_;
};
