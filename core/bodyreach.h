#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Model;

// What a mower with a body can and cannot cut of its lawn, from where it
// starts. Its centre goes wherever the body fits and is connected to the
// start (through any of the eight neighbours: a step may end on a
// diagonal neighbour); the cutter reaches the lawn within its radius of
// such a pixel's centre, the body the lawn within its own and half a
// pixel's diagonal more (the centre stands anywhere that rounds to the
// pixel, and so the cutter may nick the band beyond its reach too).
//
// Every lawn pixel is one of three kinds:
// - reachable: the cutter reaches it;
// - out of reach: behind a passage narrower than the body, in a piece of
//   lawn the body never reaches into where a body would fit;
// - edge band: the rest, beside reachable lawn, which only a trimmer cuts
//   (the cutter may nick its inner edge): the strip between the cut and an
//   edge, the corners, and slots too narrow for the body.
struct BodyReach {
    enum Kind : std::uint8_t { Black = 0, Reachable = 1, OutOfReach = 2, EdgeBand = 3 };

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> kinds; // a Kind a pixel, row by row

    std::uint64_t lawnPixels = 0;
    std::uint64_t reachablePixels = 0;
    std::uint64_t outOfReachPixels = 0;
    std::uint64_t outOfReachPieces = 0; // pieces of lawn out of reach, apart from each other
    std::uint64_t edgeBandPixels = 0;
    // The length of the lawn's edge (black, or the picture's edge) that
    // the band lies along, in pixel lengths: from the band's crossings of
    // that edge in the four directions of the grid (Cauchy and Crofton),
    // within 6 % of a straight edge's length at any angle.
    long double edgeLength = 0;

    Kind kind(long long x, long long y) const
    {
        return static_cast<Kind>(kinds[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(x)]);
    }
};

// The reach of `model`'s mower, with the setup's body and cutter at the
// lawn's scale, from picture pixel (x, y). Without a body every lawn pixel
// connected to the start is reachable. Raises std::bad_alloc.
BodyReach bodyReach(const Model& model, long long x, long long y);
// The cutter's radius in pixels as the reach takes it: the round cutter's,
// or half the classic stamps' swath (2 px), as the edge pass takes it.
long double cutRadiusPixels(const Model& model);
