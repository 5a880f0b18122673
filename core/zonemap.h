#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Named parts of a lawn, such as the zones of a garden plan, pixel by
// pixel: reports give the kept share of each.
struct ZoneMap {
    std::vector<std::string> names;   // of zone k at k
    std::vector<std::uint8_t> labels; // row by row: k + 1 for a pixel of zone k, 0 for none
    int width = 0;
    int height = 0;

    bool empty() const { return names.empty(); }
    // At most this many zones, so that a label is a byte.
    static constexpr std::size_t MaxZones = 255;
};
