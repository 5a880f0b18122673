#include "core/clearancemap.h"

#include <cmath>
#include <limits>

std::uint64_t ClearanceMap::squaredReach(long double radius)
{
    if (!(radius > 0))
        return 0;
    const long double r2 = std::floor(radius * radius);
    // Beyond every distance a picture holds.
    if (!(r2 < 0x1p62L))
        return std::uint64_t{1} << 62;
    return static_cast<std::uint64_t>(r2);
}

ClearanceMap::ClearanceMap(const LawnPicture& lawn, long double diameter)
    : width_(lawn.width()), height_(lawn.height()), diameter_(diameter),
      fits_(static_cast<std::size_t>(lawn.width()) * static_cast<std::size_t>(lawn.height()))
{
    // A pixel lies under the disc when its centre is within the radius:
    // the body fits where the nearest black pixel, or the nearest one off
    // the picture, lies further.
    const std::uint64_t reach = squaredReach(diameter / 2);
    const TGraphicsColor* pixels = lawn.data();
    squaredDistances(
        width_, height_,
        [pixels](std::size_t i) { return (pixels[i] & LawnPicture::ColorBits) == ObstacleColor; },
        true, [this, reach](std::size_t i, std::uint64_t d2) { fits_[i] = d2 > reach; });
}
