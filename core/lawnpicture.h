#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as 0x00BBGGRR: red in the lowest byte, then green, then blue.
using TGraphicsColor = std::uint32_t;

inline constexpr TGraphicsColor ObstacleColor = 0x000000;  // black: not drivable
inline constexpr TGraphicsColor MowedColor = 0xFF0000;     // blue
inline constexpr TGraphicsColor MowedLightColor = 0xFFA0A0; // light blue
inline constexpr TGraphicsColor OutsideColor = 0xFFFFFFFF; // what a read off the picture gives

// The lawn picture in memory: width x height colours, row by row from the top
// left, no padding. Reads outside the picture give OutsideColor without
// touching memory; writes are plain stores (the window repaints from this
// memory at its refresh, never per pixel).
//
// Beside the colours it keeps, per pixel, how many times the mower's stamps
// wrote it, so that coverage is known at every step without scanning.
class LawnPicture {
public:
    LawnPicture() = default;
    LawnPicture(int width, int height, TGraphicsColor fill);
    // Takes over `pixels` (width * height colours, row by row).
    LawnPicture(int width, int height, std::vector<TGraphicsColor> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    TGraphicsColor pixel(long long x, long long y) const
    {
        return contains(x, y) ? pixels_[index(x, y)] : OutsideColor;
    }
    // A plain write; a position outside the picture is ignored.
    void setPixel(long long x, long long y, TGraphicsColor color)
    {
        if (contains(x, y))
            pixels_[index(x, y)] = color;
    }

    // The mower's cut: writes `color` unless the pixel is black or off the
    // picture, and counts the write.
    void mow(long long x, long long y, TGraphicsColor color)
    {
        if (!contains(x, y))
            return;
        const std::size_t i = index(x, y);
        if (pixels_[i] == ObstacleColor)
            return;
        pixels_[i] = color;
        if (mowCounts_[i]++ == 0)
            ++mowedPixels_;
    }

    const TGraphicsColor* data() const { return pixels_.data(); }
    TGraphicsColor* data() { return pixels_.data(); }

    // Pixels that are not black, counted when the picture was made.
    std::uint64_t lawnPixels() const { return lawnPixels_; }
    // Distinct pixels the stamps have written since the picture was made.
    std::uint64_t mowedPixels() const { return mowedPixels_; }
    // Coverage as a fraction 0..1 (0 when there is no lawn).
    double coverage() const;
    // How many stamps wrote each pixel, row by row (a stamp counts once
    // however many of its samples fall on the pixel).
    const std::vector<std::uint32_t>& mowCounts() const { return mowCounts_; }

private:
    std::size_t index(long long x, long long y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    void countLawn();

    int width_ = 0;
    int height_ = 0;
    std::vector<TGraphicsColor> pixels_;
    std::vector<std::uint32_t> mowCounts_;
    std::uint64_t lawnPixels_ = 0;
    std::uint64_t mowedPixels_ = 0;
};
