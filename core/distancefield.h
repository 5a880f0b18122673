#pragma once

#include "core/clearancemap.h"
#include "core/largeallocator.h"
#include "core/lawnpicture.h"
#include "core/picturepixel.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// The length of the shortest way from every pixel of a lawn to one pixel,
// the charging station, over pixels that are not black: the mower goes home
// along it. A way runs from pixel centre to pixel centre, to any of the
// eight neighbours: one pixel length straight, sqrt(2) diagonally (the
// mower's own step may end on any neighbour, and passes between two black
// pixels that touch only at a corner just as well). Computed once, at about
// the cost of a few passes over the picture, in a float a pixel.
//
// The cells have a border one cell wide around the picture, and a black
// pixel (or the border) holds a NaN: no distance is ever smaller than a
// NaN, so the search needs neither a bounds test nor a look at the picture.
// They are stored in tiles of 4 x 4, each tile one cache line: the search
// moves as a wave over the whole lawn, and a wave front that runs down the
// picture needs a quarter of the cache lines it would row by row.
class DistanceField {
public:
    // `station` must be a lawn pixel of `lawn`. With `body`, the way runs
    // only over pixels where the body fits (the station among them): lawn
    // where it does not counts as black. Raises std::bad_alloc.
    DistanceField(const LawnPicture& lawn, PicturePixel station,
                  const ClearanceMap* body = nullptr);
    // The shortest way to the nearest of several lawn pixels (a wire): each
    // holds 0, and station() is the first.
    DistanceField(const LawnPicture& lawn, const std::vector<PicturePixel>& sources,
                  const ClearanceMap* body = nullptr);

    int width() const { return width_; }
    int height() const { return height_; }
    PicturePixel station() const { return station_; }
    // The body's diameter in pixels it was made for; 0 for a point.
    long double bodyDiameter() const { return bodyDiameter_; }

    // The cell of pixel (x, y), which must lie on the picture or its border.
    std::size_t cell(long long x, long long y) const
    {
        const auto cx = static_cast<std::size_t>(x + 1);
        const auto cy = static_cast<std::size_t>(y + 1);
        return ((cy >> 2) * tilesAcross_ + (cx >> 2)) * 16 + (cy & 3) * 4 + (cx & 3);
    }
    // What a cell holds: the distance in pixel lengths, infinity where the
    // station cannot be reached from, NaN on black.
    const float& cellValue(std::size_t cell) const { return cells_[cell]; }

    // Pixel lengths from pixel (x, y) to the station; infinity for a black
    // pixel, one off the picture and one the station cannot be reached from.
    float at(long long x, long long y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return std::numeric_limits<float>::infinity();
        const float d = cells_[cell(x, y)];
        return std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
    }
    bool reaches(long long x, long long y) const { return std::isfinite(at(x, y)); }

    // The pixels of the shortest way from pixel (x, y), which must reach the
    // station, to the station: each a neighbour of the one before, the last
    // the station; empty from the station itself.
    std::vector<PicturePixel> wayHome(long long x, long long y) const;

    // The length of a straight and of a diagonal move, as the field adds them.
    static constexpr float Straight = 1.0f;
    static constexpr float Diagonal = 1.41421356237309504880f;

private:
    int width_;
    int height_;
    std::size_t tilesAcross_;
    PicturePixel station_;
    long double bodyDiameter_ = 0;
    std::vector<float, LargeAllocator<float>> cells_;
};
