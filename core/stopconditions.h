#pragma once

#include <cstdint>

// The fewest mowed pixels that make `percent` of a lawn of `lawnPixels`
// pixels: the smallest m with m * 100 >= lawnPixels * percent (the product
// in 80 bits, so that 99.5 % of 3 pixels is 3 and 50 % of 200 is 100).
// 0 for a percentage of 0 or less (reached at once); for more than 100,
// more than the lawn has, UINT64_MAX (never reached). std::invalid_argument
// for a percentage that is not a number.
std::uint64_t mowedPixelsFor(std::uint64_t lawnPixels, long double percent);
