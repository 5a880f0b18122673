#include "core/bodyreach.h"

#include "core/clearancemap.h"
#include "core/model.h"
#include "core/trig.h"

#include <cmath>

namespace {

// Marks with `mark` every pixel of kind `from` connected to (x, y) through
// the eight neighbours, and says whether any of them satisfies `test`.
template <class Test>
bool fill(BodyReach& reach, std::vector<std::uint8_t>& kinds, std::uint8_t from, std::uint8_t mark,
          std::size_t start, Test test)
{
    const auto w = static_cast<long long>(reach.width);
    const auto h = static_cast<long long>(reach.height);
    bool any = false;
    std::vector<std::size_t> stack{start};
    kinds[start] = mark;
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        any = any || test(i);
        const long long x = static_cast<long long>(i) % w, y = static_cast<long long>(i) / w;
        for (long long dy = -1; dy <= 1; ++dy)
            for (long long dx = -1; dx <= 1; ++dx) {
                const long long nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const auto n = static_cast<std::size_t>(ny * w + nx);
                if (kinds[n] == from) {
                    kinds[n] = mark;
                    stack.push_back(n);
                }
            }
    }
    return any;
}

} // namespace

long double cutRadiusPixels(const Model& model)
{
    if (!model.cutter)
        return static_cast<long double>(TMower::SwathPixels) / 2;
    return model.cutter->widthPixels(model) / 2;
}

BodyReach bodyReach(const Model& model, long long sx, long long sy)
{
    const LawnPicture& lawn = model.picture;
    BodyReach reach;
    reach.width = lawn.width();
    reach.height = lawn.height();
    const std::size_t n = static_cast<std::size_t>(reach.width) * static_cast<std::size_t>(reach.height);
    reach.kinds.assign(n, BodyReach::Black);
    const TGraphicsColor* pixels = lawn.data();
    const ClearanceMap* body = model.clearance();
    // Scratch marks while the kinds are sorted out.
    constexpr std::uint8_t Fits = 4, Centre = 5, Unsorted = 6;
    for (std::size_t i = 0; i < n; ++i) {
        const bool isLawn = (pixels[i] & LawnPicture::ColorBits) != ObstacleColor;
        reach.lawnPixels += isLawn;
        if (isLawn)
            reach.kinds[i] = body ? (body->data()[i] != 0 ? Fits : Unsorted) : Fits;
    }
    if (!lawn.contains(sx, sy))
        return reach; // nothing reachable, nothing sorted: cannot be after a placement
    // Where the centre goes.
    const std::size_t start = static_cast<std::size_t>(sy) * static_cast<std::size_t>(reach.width) +
                              static_cast<std::size_t>(sx);
    if (reach.kinds[start] == Fits)
        fill(reach, reach.kinds, Fits, Centre, start, [](std::size_t) { return false; });
    // The cutter's and the body's reach about it; the centres that fit
    // elsewhere are lawn like any other until the pieces are sorted. The
    // cut is taken from those pixels' centres. A centre may stand anywhere
    // that rounds to such a pixel, and so nick the band now and then; the
    // body's sweep takes that in, half a pixel's diagonal further, so that
    // no cut ever lies out of reach.
    const long double slack = std::sqrt(2.0L) / 2;
    const std::uint64_t cut = ClearanceMap::squaredReach(cutRadiusPixels(model));
    const std::uint64_t swept =
        ClearanceMap::squaredReach(body ? body->diameter() / 2 + slack : 0);
    std::vector<std::uint8_t>& kinds = reach.kinds;
    squaredDistances(
        reach.width, reach.height, [&](std::size_t i) { return kinds[i] == Centre; }, false,
        [&](std::size_t i, std::uint64_t d2) {
            if (kinds[i] == BodyReach::Black)
                return;
            if (d2 <= cut || kinds[i] == Centre)
                kinds[i] = BodyReach::Reachable;
            else if (d2 <= swept)
                kinds[i] = BodyReach::EdgeBand;
            else if (kinds[i] == Fits)
                kinds[i] = Unsorted + 1; // a place for the body, not reached
            else
                kinds[i] = Unsorted;
        });
    // The lawn the body never reaches, piece by piece: out of reach where a
    // body fits in it, else edge band. The places for a body and the rest
    // make pieces together: the places become unsorted lawn, noted.
    constexpr std::uint8_t Place = Unsorted + 1;
    std::vector<std::uint8_t> places(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (kinds[i] == Place) {
            places[i] = 1;
            kinds[i] = Unsorted;
        }
    constexpr std::uint8_t Piece = Unsorted + 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (kinds[i] != Unsorted)
            continue;
        const bool out = fill(reach, kinds, Unsorted, Piece, i, [&](std::size_t j) { return places[j] != 0; });
        const std::uint8_t kind = out ? BodyReach::OutOfReach : BodyReach::EdgeBand;
        reach.outOfReachPieces += out;
        fill(reach, kinds, Piece, kind, i, [](std::size_t) { return false; });
    }
    // The counts, and the band's crossings of the lawn's edge.
    std::uint64_t across[4] = {0, 0, 0, 0}; // right, down, down-right, down-left
    const long long w = reach.width, h = reach.height;
    const auto edge = [&](long long x, long long y) {
        return x < 0 || y < 0 || x >= w || y >= h ||
               kinds[static_cast<std::size_t>(y * w + x)] == BodyReach::Black;
    };
    const auto band = [&](long long x, long long y) {
        return x >= 0 && y >= 0 && x < w && y < h &&
               kinds[static_cast<std::size_t>(y * w + x)] == BodyReach::EdgeBand;
    };
    const long long dxs[4] = {1, 0, 1, -1}, dys[4] = {0, 1, 1, 1};
    for (long long y = -1; y <= h; ++y)
        for (long long x = -1; x <= w; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            if (inside) {
                switch (kinds[static_cast<std::size_t>(y * w + x)]) {
                case BodyReach::Reachable:
                    ++reach.reachablePixels;
                    break;
                case BodyReach::OutOfReach:
                    ++reach.outOfReachPixels;
                    break;
                case BodyReach::EdgeBand:
                    ++reach.edgeBandPixels;
                    break;
                default:
                    break;
                }
            }
            for (int k = 0; k < 4; ++k) {
                const long long x2 = x + dxs[k], y2 = y + dys[k];
                if ((band(x, y) && edge(x2, y2)) || (edge(x, y) && band(x2, y2)))
                    ++across[k];
            }
        }
    // Lines of each of the four directions cross a curve of length L, on
    // average over its directions, 2 L / pi times a unit spacing; the
    // diagonals' spacing is 1 / sqrt(2).
    const long double sqrt2 = std::sqrt(2.0L);
    reach.edgeLength = trig::Pi / 8 *
                       (static_cast<long double>(across[0]) + static_cast<long double>(across[1]) +
                        (static_cast<long double>(across[2]) + static_cast<long double>(across[3])) /
                            sqrt2);
    return reach;
}
