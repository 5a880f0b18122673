#pragma once

#include "core/clearancemap.h"
#include "core/distancefield.h"
#include "core/lawnpicture.h"
#include "core/mowersetup.h"
#include "core/picturepixel.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

// The wires a mower that does not know where it is follows to its charging
// station, as owners lay them: the boundary wire round the outer edge of
// the lawn's piece that holds the station, one pixel in, and a guide wire
// from the station into the far parts of the garden.
//
// A way home by a wire: the mower drives on in its heading, in moves of one
// pixel length, until it crosses the wire or the next move would leave the
// lawn. On the boundary way, a mower stopped at the outer edge is on the
// boundary wire; one stopped by an obstacle inside the lawn takes the
// shortest way to the wire. It then follows the wire in its direction to
// the wire's pixel nearest the station, and the shortest way from there to
// the station. On the guide way, a mower stopped at the outer edge follows
// the boundary until it meets the guide wire (where the boundary never
// meets it, and after an obstacle inside the lawn, it takes the shortest way
// to the guide wire), then the guide wire to the station.
// The pixels of a polyline of pixels, each one move from the one before
// (none repeated in a row): the wire as it lies on the picture.
std::vector<PicturePixel> wirePixels(const std::vector<PicturePixel>& vertices);

class WireWays {
public:
    // `home` is the distance field to the station over `lawn` (with a body,
    // over where it fits: the boundary is then at the body's clearance).
    // Raises EStationError when the guide wire leaves the lawn the station
    // is on.
    WireWays(const LawnPicture& lawn, const DistanceField& home, const MowerSetup& setup,
             const ClearanceMap* body = nullptr);

    // A trip: the points driven through, each one move from the one before
    // (the mower stands before the first), and the part of them that
    // follows a wire.
    struct Way {
        std::vector<long double> xs, ys;
        std::size_t followFrom = 0; // the moves to points followFrom .. followTo - 1
        std::size_t followTo = 0;   // follow a wire
        bool alongBoundary = false;
        bool alongGuide = false;
    };

    // The way home from (x, y), heading `angle` radians, which must stand
    // on the station's lawn. Points along the guide wire keep `offset`
    // pixels to its side (left of the way out for a positive one) where that
    // is lawn; along the boundary, whose other side is no lawn, twice
    // |offset| inside: a corridor from -M/2 to M/2 about the guide wire is
    // one from 0 to M inside the boundary.
    Way home(long double x, long double y, long double angle, long double offset) const;
    // The way out from the station along the guide wire to `distance`
    // pixel lengths along it (its end when it is shorter).
    Way out(long double distance, long double offset) const;

    // Pixel lengths that no way home of this kind exceeds, from anywhere
    // on the lawn: the battery keeps a reserve for it.
    long double longest() const { return longest_; }
    // Pixel lengths of the guide wire from the station to its end.
    long double guideLength() const { return guideLength_.empty() ? 0 : guideLength_.back(); }

    const std::vector<PicturePixel>& boundary() const { return loop_; }
    const std::vector<PicturePixel>& guide() const { return guide_; }

private:
    long long key(long long x, long long y) const { return y * width_ + x; }
    int loopIndex(long long x, long long y) const;
    int guideIndex(long long x, long long y) const;
    // Adds the points of the wire from `from` to `to` (loop: in the wire's
    // direction), offset to the side.
    void followLoop(Way& way, int from, int to, long double offset) const;
    void followGuide(Way& way, int from, int to, long double offset) const;
    // Along `wire` from pixel `from` to `to`, `step` (1 or -1) at a time,
    // round its end when it is a loop.
    void follow(Way& way, const std::vector<PicturePixel>& wire, bool loop, int from, int to,
                int step, long double offset) const;
    void add(Way& way, long double x, long double y) const;
    void addPixels(Way& way, const std::vector<PicturePixel>& pixels) const;
    PicturePixel aside(const std::vector<PicturePixel>& wire, int i, bool loop,
                       long double offset) const;

    const LawnPicture& lawn_;
    const DistanceField& home_;
    long long width_ = 0;
    WayHome way_ = WayHome::Shortest;
    bool forward_ = true; // along the loop in the order of its pixels
    std::vector<PicturePixel> loop_;   // the boundary, clockwise on screen
    int loopStation_ = 0;              // its pixel nearest the station
    std::vector<int> loopToGuide_;     // per loop pixel: the guide pixel beside it, or -1
    std::vector<PicturePixel> guide_;  // from the station
    std::vector<long double> guideLength_; // pixel lengths from the station to each
    std::unordered_map<long long, int> loopAt_, guideAt_;
    std::unique_ptr<DistanceField> toWire_; // to the wire the way follows
    long double longest_ = 0;
};
