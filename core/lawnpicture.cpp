#include "core/lawnpicture.h"

#include <algorithm>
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

double LawnPicture::coverage() const
{
    return lawnPixels_ == 0 ? 0.0
                            : static_cast<double>(mowedPixels_) / static_cast<double>(lawnPixels_);
}
