/*
 * Estimates the threshold in floating point, then walks to the exact pixel count.
 */
#include "core/stopconditions.h"

#include <cmath>
#include <limits>
#include <stdexcept>

std::uint64_t mowedPixelsFor(std::uint64_t lawnPixels, long double percent)
{
    if (std::isnan(percent))
        throw std::invalid_argument("coverage percentage is not a number");
    if (percent <= 0)
        return 0;
    if (percent > 100)
        return std::numeric_limits<std::uint64_t>::max();
    const long double wanted = static_cast<long double>(lawnPixels) * percent;
    // A first guess from a division, then the comparison itself decides.
    auto m = static_cast<std::uint64_t>(std::ceil(wanted / 100));
    if (m > lawnPixels)
        m = lawnPixels;
    const auto enough = [&](std::uint64_t k) {
        return static_cast<long double>(k) * 100 >= wanted;
    };
    // Steps down while one pixel fewer still suffices, since the rounded quotient may land too
    // high; testing m > 0 first keeps m - 1 from wrapping.
    while (m > 0 && enough(m - 1))
        --m;
    while (m < lawnPixels && !enough(m))
        ++m;
    return m;
}
