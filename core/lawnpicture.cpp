#include "core/lawnpicture.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

LawnPicture::LawnPicture(int width, int height, TGraphicsColor fill)
    : LawnPicture(width, height,
                  std::vector<TGraphicsColor>(
                      static_cast<std::size_t>(std::max(width, 0)) *
                          static_cast<std::size_t>(std::max(height, 0)),
                      fill))
{
}

LawnPicture::LawnPicture(int width, int height, std::vector<TGraphicsColor> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels))
{
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("LawnPicture: pixel count does not match the size");
    mowCounts_.assign(pixels_.size(), 0);
    countLawn();
}

void LawnPicture::countLawn()
{
    lawnPixels_ = static_cast<std::uint64_t>(
        std::count_if(pixels_.begin(), pixels_.end(),
                      [](TGraphicsColor c) { return c != ObstacleColor; }));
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
