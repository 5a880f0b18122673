#include "core/lawnpicture.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

LawnPicture::LawnPicture(int width, int height, TGraphicsColor fill)
    : LawnPicture(width, height,
                  Pixels(static_cast<std::size_t>(std::max(width, 0)) *
                             static_cast<std::size_t>(std::max(height, 0)),
                         fill))
{
}

LawnPicture::LawnPicture(int width, int height, const std::vector<TGraphicsColor>& pixels)
    : LawnPicture(width, height, Pixels(pixels.begin(), pixels.end()))
{
}

LawnPicture::LawnPicture(int width, int height, Pixels pixels)
    : width_(width), height_(height), pixels_(std::move(pixels))
{
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("LawnPicture: pixel count does not match the size");
    adoptPixels();
}

void LawnPicture::adoptPixels()
{
    std::uint64_t lawn = 0;
    for (TGraphicsColor& c : pixels_) {
        c &= ColorBits;
        lawn += c != ObstacleColor;
    }
    lawnPixels_ = lawn;
}

void LawnPicture::setPixel(long long x, long long y, TGraphicsColor color)
{
    if (!contains(x, y))
        return;
    const std::size_t i = index(x, y);
    const TGraphicsColor old = pixels_[i];
    color &= ColorBits;
    const bool wasLawn = old != ObstacleColor;
    const bool isLawn = color != ObstacleColor;
    lawnPixels_ = lawnPixels_ - wasLawn + isLawn;
    if (isLawn) {
        pixels_[i] = color | (old & MowedMark);
    } else {
        mowedPixels_ -= (old & MowedMark) != 0;
        pixels_[i] = ObstacleColor;
    }
    markChanged(x, y, x, y);
}

void LawnPicture::keepMowCounts()
{
    if (counted_)
        return;
    mowCounts_.resize(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        mowCounts_[i] = (pixels_[i] & MowedMark) != 0;
    counted_ = true;
}

long double LawnPicture::coverage() const
{
    return lawnPixels_ == 0 ? 0.0L
                            : static_cast<long double>(mowedPixels_) /
                                  static_cast<long double>(lawnPixels_);
}

LawnPicture::Rect LawnPicture::takeChanged()
{
    const long long left = std::max<long long>(changedLeft_, 0);
    const long long top = std::max<long long>(changedTop_, 0);
    const long long right = std::min<long long>(changedRight_, width_ - 1);
    const long long bottom = std::min<long long>(changedBottom_, height_ - 1);
    changedLeft_ = changedTop_ = std::numeric_limits<long long>::max();
    changedRight_ = changedBottom_ = std::numeric_limits<long long>::min();
    if (left > right || top > bottom)
        return {0, 0, 0, 0};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
            static_cast<int>(bottom - top + 1)};
}
