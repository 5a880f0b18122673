#pragma once

#include "core/largeallocator.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// A colour as 0x00BBGGRR: red in the lowest byte, then green, then blue.
using TGraphicsColor = std::uint32_t;

inline constexpr TGraphicsColor ObstacleColor = 0x000000;  // black: not drivable
inline constexpr TGraphicsColor MowedColor = 0xFF0000;     // blue
inline constexpr TGraphicsColor MowedLightColor = 0xFFA0A0; // light blue
inline constexpr TGraphicsColor OutsideColor = 0xFFFFFFFF; // what a read off the picture gives

// Lawns of more pixels than this are refused unless the caller allows more:
// a 100 x 100 m lawn drawn at 1 cm a pixel.
inline constexpr std::int64_t DefaultMaxPixels = 100000000;

// The lawn picture in memory: width x height colours, row by row from the top
// left, no padding. Reads outside the picture give OutsideColor without
// touching memory; writes are plain stores (the window repaints from this
// memory at its refresh, never per pixel).
//
// Colours are 24-bit. The top byte of each word, which no colour uses and
// the window's view ignores, holds the mowed mark: a pixel the mower's
// stamps wrote at least once. So coverage is known at every step without a
// second array for the step to touch. The per-pixel count of stamps, for
// the heatmap, is kept only when asked for. Beside them the picture keeps
// the rectangle changed since the window last repainted, so that a refresh
// brings only that part to the screen.
class LawnPicture {
public:
    static constexpr TGraphicsColor ColorBits = 0x00FFFFFF;
    static constexpr TGraphicsColor MowedMark = 0x01000000;
    using Pixels = std::vector<TGraphicsColor, LargeAllocator<TGraphicsColor>>;

    LawnPicture() = default;
    LawnPicture(int width, int height, TGraphicsColor fill);
    // Takes over `pixels` (width * height colours, row by row); their top
    // bytes are cleared.
    LawnPicture(int width, int height, Pixels pixels);
    LawnPicture(int width, int height, const std::vector<TGraphicsColor>& pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    TGraphicsColor pixel(long long x, long long y) const
    {
        return contains(x, y) ? pixels_[index(x, y)] & ColorBits : OutsideColor;
    }
    // A plain write of a colour; a position outside the picture is ignored.
    // Black unmarks a mowed pixel; lawn and mowed counts follow the change.
    void setPixel(long long x, long long y, TGraphicsColor color);
    // Has a stamp written this pixel? False off the picture.
    bool isMowed(long long x, long long y) const
    {
        return contains(x, y) && (pixels_[index(x, y)] & MowedMark) != 0;
    }

    // The mower's cut: writes `color` unless the pixel is black or off the
    // picture, and counts the write.
    void mow(long long x, long long y, TGraphicsColor color)
    {
        if (contains(x, y))
            mowAt(index(x, y), color);
    }
    // The same for the pixel at `i` in row-by-row order, known to be inside.
    [[gnu::always_inline]] void mowAt(std::size_t i, TGraphicsColor color)
    {
        const TGraphicsColor old = pixels_[i];
        if (old == ObstacleColor)
            return;
        pixels_[i] = color | MowedMark;
        mowedPixels_ += (old & MowedMark) == 0;
        if (counted_)
            ++mowCounts_[i];
    }

    // The same for `count` pixels in a row from `i`, known to be inside:
    // one cut writes each of them once.
    void mowRun(std::size_t i, std::size_t count, TGraphicsColor color);

    // Cuts of `color` at many scattered places, as mowAt makes them, with the
    // tally of newly mowed pixels kept in a register until the batch ends.
    class Cutting {
    public:
        Cutting(LawnPicture& picture, TGraphicsColor color)
            : picture_(picture), pixels_(picture.pixels_.data()),
              counts_(picture.counted_ ? picture.mowCounts_.data() : nullptr),
              marked_(color | MowedMark)
        {
        }
        Cutting(const Cutting&) = delete;
        Cutting& operator=(const Cutting&) = delete;
        ~Cutting() { picture_.mowedPixels_ += fresh_; }

        // mowAt(i).
        [[gnu::always_inline]] void at(std::size_t i)
        {
            const TGraphicsColor old = pixels_[i];
            if (old == ObstacleColor)
                return;
            pixels_[i] = marked_;
            fresh_ += (old & MowedMark) == 0;
            if (counts_)
                ++counts_[i];
        }

    private:
        LawnPicture& picture_;
        TGraphicsColor* const pixels_;
        std::uint32_t* const counts_; // null when not kept
        const TGraphicsColor marked_;
        std::uint64_t fresh_ = 0;
    };

    // Widens the changed rectangle to take in the pixels from (left, top) to
    // (right, bottom), inclusive; the painter calls it once per stamp.
    void markChanged(long long left, long long top, long long right, long long bottom)
    {
        changedLeft_ = left < changedLeft_ ? left : changedLeft_;
        changedTop_ = top < changedTop_ ? top : changedTop_;
        changedRight_ = right > changedRight_ ? right : changedRight_;
        changedBottom_ = bottom > changedBottom_ ? bottom : changedBottom_;
    }
    struct Rect {
        int left, top, width, height; // pixels; empty when width or height is 0
    };
    // The part of the picture changed since the last call, clipped to it.
    Rect takeChanged();

    // The words in memory, colours with the mowed mark in their top byte.
    const TGraphicsColor* data() const { return pixels_.data(); }

    // Pixels that are not black, counted when the picture was made.
    std::uint64_t lawnPixels() const { return lawnPixels_; }
    // Distinct pixels the stamps have written since the picture was made.
    std::uint64_t mowedPixels() const { return mowedPixels_; }
    // Coverage as a fraction 0..1 (0 when there is no lawn), in 80 bits so
    // that a report can print it to the last digit.
    long double coverage() const;
    // From now on, count how many stamps write each pixel (a stamp counts
    // once however many of its samples fall on the pixel; a round cutter
    // writes a pixel as it enters the disc). Pixels already mowed count 1.
    // Costs four bytes a pixel.
    void keepMowCounts();
    bool keepsMowCounts() const { return counted_; }
    // The counts, row by row; empty unless kept.
    std::span<const std::uint32_t> mowCounts() const { return mowCounts_; }
    // Counts a pass of the mower's wheels over pixel (x, y) that cut nothing
    // (a trip home or out), when counts are kept and the pixel is lawn.
    void countPass(long long x, long long y)
    {
        if (counted_ && contains(x, y) && pixel(x, y) != ObstacleColor)
            ++mowCounts_[index(x, y)];
    }

    // A number that no other picture has had, and that this one changes
    // whenever it changes by anything else than a cut: it is made, copied,
    // assigned or a pixel is set. A cutter that remembers what it cut can
    // trust that to be still cut while the number stays.
    std::uint64_t edition() const { return edition_.value(); }

private:
    std::size_t index(long long x, long long y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    void adoptPixels();

    // Takes a new number whenever the picture is made, copied or assigned.
    class Edition {
    public:
        Edition() : value_(next()) {}
        Edition(const Edition&) : value_(next()) {}
        Edition& operator=(const Edition&)
        {
            value_ = next();
            return *this;
        }
        void renew() { value_ = next(); }
        std::uint64_t value() const { return value_; }

    private:
        static std::uint64_t next();
        std::uint64_t value_;
    };

    int width_ = 0;
    int height_ = 0;
    Pixels pixels_;
    std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> mowCounts_;
    bool counted_ = false;
    std::uint64_t lawnPixels_ = 0;
    std::uint64_t mowedPixels_ = 0;
    Edition edition_;
    // Nothing changed: left beyond right.
    long long changedLeft_ = std::numeric_limits<long long>::max();
    long long changedTop_ = std::numeric_limits<long long>::max();
    long long changedRight_ = std::numeric_limits<long long>::min();
    long long changedBottom_ = std::numeric_limits<long long>::min();
};
