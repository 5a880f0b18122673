#include "core/lanes/lanesplanner.h"

#include "core/cutter.h"
#include "core/errors.h"
#include "core/lanes/edgepass.h"
#include "core/lanes/routedriver.h"
#include "core/lanes/targetmap.h"
#include "core/model.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The colour of uncut lawn on the scratch copy (any colour but black).
constexpr TGraphicsColor ScratchLawn = 0x00FF00;
// Lanes from the classic two stamps: driving right they cut the rows from
// one above the mower to two below it (left: two above to one below), a
// swath 4 px wide; lanes 3 px apart overlap by one row.
constexpr int ClassicSpacing = 3;
// How far a lane sample lies at most from the centre of its pixel, along
// or across the lanes: half a pixel's diagonal (0.71), and a margin.
constexpr long double NearSample = 0.75L;
// How far the search for the nearest target looks cell by cell, in moves.
constexpr std::size_t Near = 16;
// How many of the targets nearest in a straight line a search beyond that
// weighs by their paths.
constexpr int Tries = 4;
// How far from the route, in rows and columns, the route takes a detour
// to lawn it left uncut.
constexpr long long Aside = 2;

// A piece of a lane between obstacles: the samples u0 .. u1 along its
// lane, counted from the first sample of every lane. Its lane is told by
// where it lies among the pieces, which are kept lane after lane: eight
// bytes a piece, as a lawn with an obstacle every few pixels has hundreds
// of thousands of them.
struct Piece {
    std::uint32_t u0;
    std::uint32_t u1;
};

// What the decomposition says of a piece, a bit each. A region is a chain
// of pieces, one a lane; the link from a piece to the next is found again
// when it is needed, rather than kept.
enum PieceFlag : std::uint8_t {
    FromBefore = 1, // the region goes on into it from the lane before: not its first piece
    GoesOn = 2,     // the region goes on from it into the next lane: not its last piece
    Mowed = 4,      // a region's first piece: the region is mowed
};

// A piece and its lane.
struct LanePiece {
    std::size_t lane;
    std::size_t piece;
};

// Where a region can be entered: at either end of its first or last piece.
// Entries at one pixel are taken in this order: the region whose first
// piece comes first, from its first piece before its last, from the end
// with the lower u before the other.
struct Entry {
    LanePiece region; // its first piece
    bool fromLast;    // the region's last piece: its lanes are driven in reverse order
    bool atU1;        // the piece's end with the larger u
    bool before(const Entry& o) const
    {
        if (region.piece != o.region.piece)
            return region.piece < o.region.piece;
        if (fromLast != o.fromLast)
            return !fromLast;
        return !atU1 && o.atU1;
    }
};

// May the mower's centre stand on a pixel of this colour? Lawn may, black
// may not. Every "where may it drive" of the plan comes from the grid this
// test opens: a mower whose body is wider than a pixel narrows it here.
bool drivableCentre(TGraphicsColor word)
{
    return (word & LawnPicture::ColorBits) != ObstacleColor;
}

class Planner {
public:
    Planner(const Model& model, long double laneAngleRadians, LanesParts parts)
        : model_(model), picture_(model.picture), width_(picture_.width()),
          height_(picture_.height()), parts_(parts),
          plan_{LanesRoute(model.Mower.X, model.Mower.Y, laneAngleRadians), {}}, route_(plan_.route),
          summary_(plan_.summary), grid_(width_, height_),
          driver_(route_, grid_, width_, height_, scratch_, model.cutter.get()),
          tripRoute_(0, 0, laneAngleRadians),
          tripDriver_(tripRoute_, grid_, width_, height_, scratch_, model.cutter.get())
    {
    }

    // Memory comes in two rounds: the pieces of the lanes and the regions
    // while the lanes are planned, then the scratch lawn while the final
    // pass is; the route and the grid throughout. An edge pass needs the
    // scratch lawn from the start, beside the pieces.
    LanesPlan run()
    {
        summary_.lawnPixels = picture_.lawnPixels();
        summary_.spacing = laneSpacing(model_);
        if (width_ <= 0 || height_ <= 0)
            return std::move(plan_);
        progress(0);
        startOnPicture();
        findReachableLawn();
        progress(P1);
        measureReachableLawn();
        progress(P2);
        if (parts_.edgePass) {
            const std::uint64_t before = route_.steps();
            makeScratch();
            driveEdgePass(driver_, grid_, scratch_.picture, edgeRadius(model_));
            driver_.catchUp();
            summary_.edgeSteps = route_.steps() - before;
            edgeEnd_ = route_.steps();
            current_ = driver_.cell();
            measureWhatIsLeft();
        } else if (parts_.whatIsLeft) {
            makeScratch();
            measureWhatIsLeft();
        }
        if (!parts_.lanes)
            return std::move(plan_);
        findPieces();
        makeRegions();
        progress(P3);
        driveRegions();
        forgetPieces();
        if (!trimsLanes())
            makeScratch();
        progress(P4);
        const std::uint64_t beforeFinal = route_.steps();
        finalPass();
        progress(1);
        summary_.finalSteps = route_.steps() - beforeFinal;
        summary_.travelSteps = beforeFinal - summary_.laneSteps - summary_.edgeSteps;
        const std::uint64_t beforeBack = route_.steps();
        comeBack();
        summary_.travelSteps += route_.steps() - beforeBack;
        return std::move(plan_);
    }

private:
    // How far the plan has come, for the driver that asked (see Hooks); the
    // stages' shares of the whole are what a plain lawn takes.
    static constexpr double P0 = 0.05, P1 = 0.13, P2 = 0.33, P3 = 0.42, P4 = 0.59;
    void progress(double done) const
    {
        if (model_.hooks.progress && !model_.hooks.progress(done))
            throw EAbort();
    }
    void progressIn(double from, double to, std::uint64_t done, std::uint64_t all) const
    {
        if (model_.hooks.progress)
            progress(from + (to - from) * static_cast<double>(done) / static_cast<double>(all));
    }

    // The pixel the mower stands on, or the nearest one on the picture.
    void startOnPicture()
    {
        const auto clampTo = [](long double v, int size) {
            const long long r = std::isfinite(v) ? trig::roundToInt(v) : 0;
            return std::clamp<long long>(r, 0, size - 1);
        };
        const long long sx = clampTo(model_.Mower.X, width_);
        const long long sy = clampTo(model_.Mower.Y, height_);
        route_.stepTo(sx, sy);
        current_ = startCell_ = grid_.cell(sx, sy);
    }

    // The lawn the mower can reach: its start, and the lawn connected to
    // it in unit moves. A mower placed on black may drive off it, and
    // back over it to the lawn on its other sides; its lanes and its cut
    // take lawn only.
    void findReachableLawn()
    {
        const TGraphicsColor* words = picture_.data();
        // With a body its centre drives only where the body fits.
        const std::uint8_t* fits = model_.clearance() ? model_.clearance()->data() : nullptr;
        for (int y = 0; y < height_; ++y) {
            if (y % 256 == 0)
                progressIn(0, P0, static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(height_));
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
            for (int x = 0; x < width_; ++x)
                if (fits ? fits[row + static_cast<std::size_t>(x)] != 0
                         : drivableCentre(words[row + static_cast<std::size_t>(x)]))
                    grid_.open(grid_.cell(x, y));
        }
        startOnBlack_ = !grid_.isOpen(current_);
        grid_.open(current_);
        progress(P0);
        grid_.keepReachable(current_);
        if (startOnBlack_) {
            driver_.setNotLawn(startCell_);
            tripDriver_.setNotLawn(startCell_);
        }
    }

    bool lawn(std::size_t cell) const
    {
        return grid_.isOpen(cell) && !(startOnBlack_ && cell == startCell_);
    }
    bool reachable(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && lawn(grid_.cell(x, y));
    }

    // Counts the reachable lawn and notes its extent across and along the
    // lanes.
    void measureReachableLawn()
    {
        const long double c = route_.laneCos(), s = route_.laneSin();
        for (int y = 0; y < height_; ++y) {
            if (y % 256 == 0)
                progressIn(P1, P2, static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(height_));
            int first = -1, last = -1;
            forLawnIn(y, [&](int x, bool isLawn) {
                if (!isLawn)
                    return;
                if (first < 0)
                    first = x;
                last = x;
                ++summary_.reachablePixels;
            });
            if (first < 0)
                continue;
            // u and v are linear along the row: their extremes lie at its ends.
            for (const int x : {first, last})
                widenExtent(x, y, c, s);
        }
        summary_.skippedPixels = summary_.lawnPixels - summary_.reachablePixels;
    }

    // Widens the extent across (v) and along (u) the lanes to pixel (x, y);
    // c and s are the lanes' cosine and sine.
    void widenExtent(int x, int y, long double c, long double s)
    {
        const auto px = static_cast<long double>(x), py = static_cast<long double>(y);
        const long double u = px * c + py * s;
        const long double v = py * c - px * s;
        uMin_ = std::min(uMin_, u);
        uMax_ = std::max(uMax_, u);
        vMin_ = std::min(vMin_, v);
        vMax_ = std::max(vMax_, v);
    }

    // The lanes take only the lawn left uncut: after an edge pass, or in a
    // session at a new angle.
    bool trimsLanes() const { return parts_.edgePass || parts_.whatIsLeft; }

    // Then they cross only that lawn: its extent across and along them.
    void measureWhatIsLeft()
    {
        const long double c = route_.laneCos(), s = route_.laneSin();
        uMin_ = vMin_ = std::numeric_limits<long double>::infinity();
        uMax_ = vMax_ = -std::numeric_limits<long double>::infinity();
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                if (reachable(x, y) && !scratch_.picture.isMowed(x, y))
                    widenExtent(x, y, c, s);
            }
    }

    // After an edge pass a lane begins and ends where its cut first takes
    // lawn the pass left: it runs into the cut band just far enough that
    // nothing is left between the band and the lanes. Only what lies across
    // from the lane, within half a spacing, counts: the lanes beside it take
    // the rest.
    void trimToWhatIsLeft(std::size_t lane)
    {
        const long double heading = route_.laneAngleRadians();
        const long double c = route_.laneCos(), s = route_.laneSin();
        const long double half = summary_.spacing / 2;
        const long double v = route_.laneV(lane);
        const auto cuts = [&](std::uint32_t offset) {
            const auto fu = static_cast<long double>(uLo_ + offset);
            return driver_.cutsSomething(
                route_.laneX(fu, v), route_.laneY(fu, v), heading, [&](long long i, long long j) {
                    const long double across = static_cast<long double>(j) * c -
                                               static_cast<long double>(i) * s - v;
                    return across <= half && across >= -half;
                });
        };
        std::size_t kept = laneFirst_.back();
        for (std::size_t i = laneFirst_.back(); i < pieces_.size(); ++i) {
            Piece p = pieces_[i];
            while (p.u0 <= p.u1 && !cuts(p.u0))
                ++p.u0;
            while (p.u1 >= p.u0 && !cuts(p.u1))
                --p.u1;
            if (p.u0 <= p.u1)
                pieces_[kept++] = p;
        }
        pieces_.resize(kept);
    }

    // Calls visit(x, lawn(x, y)) for each x of row y, a word of cells at a
    // time.
    template <class Visit> void forLawnIn(int y, Visit visit) const
    {
        const std::uint64_t* open = grid_.openWords();
        const std::size_t first = grid_.cell(0, y);
        for (int x = 0; x < width_;) {
            const std::size_t c = first + static_cast<std::size_t>(x);
            std::uint64_t bits = open[c / 64] >> (c % 64);
            const int n = std::min(width_ - x, 64 - static_cast<int>(c % 64));
            for (int k = 0; k < n; ++k, bits >>= 1)
                visit(x + k, (bits & 1) != 0 &&
                                 !(startOnBlack_ && c + static_cast<std::size_t>(k) == startCell_));
            x += n;
        }
    }

    // Along the rows or the columns: where lane `lane` lies across, in
    // whole pixels.
    long long axisLane(std::size_t lane) const { return axisLanes_[lane]; }

    // The pixel the sample u of lane `lane` lies on.
    void pixelOf(std::size_t lane, long long u, long long& x, long long& y) const
    {
        if (alongAxis_) { // the same sums, whole numbers all
            const long long v = axisLane(lane);
            x = u * axisCos_ - v * axisSin_;
            y = u * axisSin_ + v * axisCos_;
            return;
        }
        const auto fu = static_cast<long double>(u);
        const long double v = route_.laneV(lane);
        x = trig::roundToInt(route_.laneX(fu, v));
        y = trig::roundToInt(route_.laneY(fu, v));
    }
    std::size_t cellOf(std::size_t lane, long long u) const
    {
        long long x = 0, y = 0;
        pixelOf(lane, u, x, y);
        return grid_.cell(x, y);
    }
    long long u0Of(std::size_t piece) const { return uLo_ + pieces_[piece].u0; }
    long long u1Of(std::size_t piece) const { return uLo_ + pieces_[piece].u1; }

    // Lanes across the reachable lawn, the first half a spacing in from its
    // edge, and on each the pieces of consecutive samples (one pixel length
    // apart) on reachable lawn. A piece ends where a sample falls off that
    // lawn, or where two samples' pixels touch only at a corner of black.
    void findPieces()
    {
        if (summary_.reachablePixels == 0 || !(uMin_ <= uMax_))
            return;
        const long double spacing = summary_.spacing;
        const long double inset =
            std::min(std::floor(spacing / 2), std::floor((vMax_ - vMin_) / 2));
        route_.setLanes(vMin_ + inset, spacing);
        while (route_.laneV(lanes_) <= vMax_)
            ++lanes_;
        // Along the rows or the columns, lanes lie on whole pixels.
        const long double c = route_.laneCos(), s = route_.laneSin();
        alongAxis_ = (c == 0 || s == 0) && std::fabs(vMin_ + inset) < 0x1p52L;
        if (alongAxis_) {
            axisCos_ = static_cast<long long>(c);
            axisSin_ = static_cast<long long>(s);
            firstLane_ = static_cast<long long>(vMin_ + inset);
            axisLanes_.resize(lanes_ + 1);
            for (std::size_t lane = 0; lane <= lanes_; ++lane)
                axisLanes_[lane] = firstLane_ + static_cast<long long>(route_.laneOffset(lane));
        }
        uLo_ = static_cast<long long>(std::floor(uMin_)) - 1;
        const long long uHi = static_cast<long long>(std::ceil(uMax_)) + 1;
        const auto offset = [&](long long u) { return static_cast<std::uint32_t>(u - uLo_); };
        laneFirst_.push_back(0);
        for (std::size_t lane = 0; lane < lanes_; ++lane) {
            bool inPiece = false;
            long long px = 0, py = 0;
            for (long long u = uLo_; u <= uHi; ++u) {
                long long x = 0, y = 0;
                pixelOf(lane, u, x, y);
                const bool on = reachable(x, y);
                if (on && inPiece) {
                    const long long dx = x - px, dy = y - py;
                    bool joined = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
                    if (joined && dx != 0 && dy != 0)
                        joined = reachable(px, y) || reachable(x, py);
                    if (!joined) {
                        pieces_.back().u1 = offset(u - 1);
                        inPiece = false;
                    }
                }
                if (on && !inPiece) {
                    if (alongAxis_ && pieces_.size() > laneFirst_.back() &&
                        sideStep(lane, uLo_ + pieces_.back().u1, u) != 0)
                        inPiece = true; // the piece goes on past the obstacle
                    else
                        pieces_.push_back({offset(u), offset(u)});
                }
                if (!on && inPiece)
                    pieces_.back().u1 = offset(u - 1);
                inPiece = on;
                px = x;
                py = y;
            }
            if (inPiece)
                pieces_.back().u1 = offset(uHi);
            if (trimsLanes())
                trimToWhatIsLeft(lane);
            laneFirst_.push_back(pieces_.size());
        }
    }

    // Along the rows or the columns a piece goes on past an obstacle that a
    // step aside clears, as a mower drives round a post: a lawn with
    // obstacles every few pixels is still mowed lane after lane, rather
    // than as a region for every few pixels. The side (-1 or 1 across the
    // lanes) whose pixels next to samples u0 to u1 of a lane are all
    // reachable lawn, or 0 when neither side's are.
    int sideStep(std::size_t lane, long long u0, long long u1) const
    {
        // An obstacle that goes on across the lane (a wall, with a door
        // beside the lane) is no post.
        for (const int side : {-1, 1}) {
            const long long v = axisLane(lane) + side;
            for (long long u = u0 + 1; u < u1; ++u)
                if (!reachable(u * axisCos_ - v * axisSin_, u * axisSin_ + v * axisCos_))
                    return 0;
        }
        for (const int side : {-1, 1}) {
            const long long v = axisLane(lane) + side;
            bool clear = true;
            for (long long u = u0; u <= u1 && clear; ++u)
                clear = reachable(u * axisCos_ - v * axisSin_, u * axisSin_ + v * axisCos_);
            if (clear)
                return side;
        }
        return 0;
    }

    // The unit move of (dx, dy).
    static GridSearch::Direction moveOf(long long dx, long long dy)
    {
        return dx > 0   ? GridSearch::Right
               : dy > 0 ? GridSearch::Down
               : dx < 0 ? GridSearch::Left
                        : GridSearch::Up;
    }

    // Along lane `lane` from sample `from` to `to`, with a step aside round
    // each obstacle on the way.
    void driveLane(std::size_t lane, long long from, long long to)
    {
        const long long dir = to >= from ? 1 : -1;
        long long start = from;
        for (long long u = from; alongAxis_ && u != to; u += dir) {
            long long x = 0, y = 0;
            pixelOf(lane, u + dir, x, y);
            if (reachable(x, y))
                continue;
            long long next = u + dir;
            do {
                next += dir;
                pixelOf(lane, next, x, y);
            } while (!reachable(x, y));
            laneRun(lane, start, u);
            const long long side = sideStep(lane, std::min(u, next), std::max(u, next));
            route_.move(moveOf(-side * axisSin_, side * axisCos_));
            route_.move(moveOf(dir * axisCos_, dir * axisSin_),
                        static_cast<std::uint64_t>(std::llabs(next - u)));
            route_.move(moveOf(side * axisSin_, -side * axisCos_));
            start = next;
            u = next - dir;
        }
        laneRun(lane, start, to);
    }

    // Along lane `lane` from sample a to sample b.
    void laneRun(std::size_t lane, long long a, long long b)
    {
        route_.lane(lane, a, b);
        summary_.laneSteps += static_cast<std::uint64_t>(std::llabs(b - a));
        current_ = driver_.cell();
    }

    // Can the mower cross from lane `lane` to the next one straight across,
    // somewhere between u0 and u1? Samples half a pixel apart across the gap
    // must all lie on reachable lawn.
    bool crossable(std::size_t lane, long long u0, long long u1) const
    {
        const int halfSteps =
            summary_.spacing == std::floor(summary_.spacing)
                ? 2 * static_cast<int>(summary_.spacing)
                : static_cast<int>(trig::roundToInt(
                      2 * (route_.laneOffset(lane + 1) - route_.laneOffset(lane))));
        const long double laneV = route_.laneV(lane);
        for (long long u = u0; u <= u1; ++u) {
            bool open = true;
            const auto fu = static_cast<long double>(u);
            for (int t = 1; t < halfSteps && open; ++t) {
                const long double v = laneV + static_cast<long double>(t) / 2;
                open = reachable(trig::roundToInt(route_.laneX(fu, v)),
                                 trig::roundToInt(route_.laneY(fu, v)));
            }
            if (open)
                return true;
        }
        return false;
    }

    // Are piece i of lane `lane` and piece j of the next lane linked: do
    // they overlap, and can the mower cross between them?
    bool linked(std::size_t lane, std::size_t i, std::size_t j) const
    {
        const std::uint32_t o0 = std::max(pieces_[i].u0, pieces_[j].u0);
        const std::uint32_t o1 = std::min(pieces_[i].u1, pieces_[j].u1);
        return o0 <= o1 && crossable(lane, uLo_ + o0, uLo_ + o1);
    }

    // The first piece of lane `lane` linked to `piece` of the lane next to
    // it (`after`: lane - 1; else lane + 1), or `end` when none is.
    std::size_t firstLinked(std::size_t lane, std::size_t piece, bool after) const
    {
        const Piece& p = pieces_[piece];
        const auto first = pieces_.begin() + static_cast<std::ptrdiff_t>(laneFirst_[lane]);
        const auto last = pieces_.begin() + static_cast<std::ptrdiff_t>(laneFirst_[lane + 1]);
        for (auto q =
                 std::partition_point(first, last, [&](const Piece& o) { return o.u1 < p.u0; });
             q != last && q->u0 <= p.u1; ++q) {
            const auto j = static_cast<std::size_t>(q - pieces_.begin());
            if (after ? linked(lane - 1, piece, j) : linked(lane, j, piece))
                return j;
        }
        return static_cast<std::size_t>(-1);
    }
    // The next piece of a piece's region, on the next lane; and the one before.
    LanePiece below(LanePiece p) const
    {
        return {p.lane + 1, firstLinked(p.lane + 1, p.piece, true)};
    }
    LanePiece above(LanePiece p) const
    {
        return {p.lane - 1, firstLinked(p.lane - 1, p.piece, false)};
    }
    LanePiece firstOfRegion(LanePiece p) const
    {
        while ((flags_[p.piece] & FromBefore) != 0)
            p = above(p);
        return p;
    }
    // The pieces of the region that begins at `first`, lane by lane.
    void regionOf(LanePiece first, std::vector<LanePiece>& pieces) const
    {
        pieces.assign(1, first);
        while ((flags_[pieces.back().piece] & GoesOn) != 0)
            pieces.push_back(below(pieces.back()));
    }

    // Regions: chains of pieces on neighbouring lanes where each piece is
    // linked (overlapping, crossable) to exactly one on the next lane and
    // that one to exactly one on the lane before. Where an obstacle begins
    // or ends, a piece has two such neighbours or none, and a region ends.
    void makeRegions()
    {
        flags_.assign(pieces_.size(), 0);
        std::vector<std::size_t> down;        // a piece's link on the next lane
        std::vector<std::uint8_t> downs, ups; // its links, up to 2
        for (std::size_t lane = 0; lane + 1 < lanes_; ++lane) {
            const std::size_t iFirst = laneFirst_[lane], jFirst = laneFirst_[lane + 1];
            const std::size_t iEnd = jFirst, jEnd = laneFirst_[lane + 2];
            down.assign(iEnd - iFirst, 0);
            downs.assign(iEnd - iFirst, 0);
            ups.assign(jEnd - jFirst, 0);
            for (std::size_t i = iFirst, j = jFirst; i < iEnd && j < jEnd;) {
                if (linked(lane, i, j)) {
                    down[i - iFirst] = j;
                    downs[i - iFirst] =
                        static_cast<std::uint8_t>(std::min(downs[i - iFirst] + 1, 2));
                    ups[j - jFirst] = static_cast<std::uint8_t>(std::min(ups[j - jFirst] + 1, 2));
                }
                if (pieces_[i].u1 < pieces_[j].u1)
                    ++i;
                else
                    ++j;
            }
            for (std::size_t i = iFirst; i < iEnd; ++i) {
                if (downs[i - iFirst] == 1 && ups[down[i - iFirst] - jFirst] == 1) {
                    flags_[i] |= GoesOn;
                    flags_[down[i - iFirst]] |= FromBefore;
                }
            }
        }
        targets_ = TargetMap(grid_);
        for (std::size_t lane = 0; lane < lanes_; ++lane) {
            for (std::size_t i = laneFirst_[lane]; i < laneFirst_[lane + 1]; ++i) {
                if ((flags_[i] & FromBefore) != 0)
                    continue;
                ++summary_.regions;
                regionOf({lane, i}, region_);
                for (const LanePiece end : {region_.front(), region_.back()}) {
                    targets_.set(cellOf(end.lane, u0Of(end.piece)));
                    targets_.set(cellOf(end.lane, u1Of(end.piece)));
                }
            }
        }
    }

    // The first entry at `cell` (see Entry) of a region not yet mowed, if
    // any. A sample lies within NearSample of its pixel's centre along and
    // across the lanes, so only the lanes and samples that near can end at
    // the cell: the nearest of each, and one on either side.
    bool firstEntryAt(std::size_t cell, Entry& first) const
    {
        const long long x = grid_.xOf(cell), y = grid_.yOf(cell);
        const auto fx = static_cast<long double>(x), fy = static_cast<long double>(y);
        const long double c = route_.laneCos(), s = route_.laneSin();
        const long double u = fx * c + fy * s, v = fy * c - fx * s;
        const long long kNear = trig::roundToInt((v - route_.laneV(0)) / summary_.spacing);
        const long long uNear = trig::roundToInt(u);
        bool found = false;
        const auto consider = [&](const Entry& e) {
            if ((flags_[e.region.piece] & Mowed) == 0 && (!found || e.before(first))) {
                first = e;
                found = true;
            }
        };
        for (long long k = std::max(kNear - 1, 0LL); k <= kNear + 1; ++k) {
            const auto lane = static_cast<std::size_t>(k);
            if (lane >= lanes_ || std::fabs(route_.laneV(lane) - v) > NearSample)
                continue;
            const auto firstPiece = pieces_.begin() + static_cast<std::ptrdiff_t>(laneFirst_[lane]);
            const auto lastPiece =
                pieces_.begin() + static_cast<std::ptrdiff_t>(laneFirst_[lane + 1]);
            for (long long su = std::max(uNear - 1, uLo_); su <= uNear + 1; ++su) {
                if (std::fabs(static_cast<long double>(su) - u) > NearSample)
                    continue;
                const auto off = static_cast<std::uint32_t>(su - uLo_);
                auto q = std::partition_point(firstPiece, lastPiece,
                                              [&](const Piece& o) { return o.u1 < off; });
                if (q == lastPiece || (q->u0 != off && q->u1 != off))
                    continue;
                long long px = 0, py = 0;
                pixelOf(lane, su, px, py);
                if (px != x || py != y)
                    continue;
                const LanePiece p{lane, static_cast<std::size_t>(q - pieces_.begin())};
                for (const bool atU1 : {false, true}) {
                    if ((atU1 ? q->u1 : q->u0) != off)
                        continue;
                    if ((flags_[p.piece] & FromBefore) == 0)
                        consider({p, false, atU1});
                    if ((flags_[p.piece] & GoesOn) == 0)
                        consider({firstOfRegion(p), true, atU1});
                }
            }
        }
        return found;
    }

    // The nearest cell of targets_ where isTarget holds (a cell of targets_
    // may be out of date: isTarget says), and a shortest path to it from
    // the current cell. A breadth-first search over the cells near enough
    // finds it when it is near; when it is not, that search would see
    // every cell as near as it, again at each such target, while a lawn
    // with obstacles every few pixels leaves thousands of them stranded
    // here and there. So a target further than Near moves is sought among
    // those nearest in a straight line, each with an A* search for its
    // path, until the next one in a straight line is further than the
    // shortest path found.
    template <class IsTarget> std::size_t seek(IsTarget isTarget)
    {
        const std::size_t near = grid_.nearest(current_, isTarget, Near);
        if (near != GridSearch::NotFound)
            return near;
        std::size_t best = GridSearch::NotFound, bestLength = GridSearch::NotFound, last = best;
        int tries = 0;
        targets_.nearestFirst(current_, [&](std::size_t cell, std::size_t distance) {
            if (bestLength != GridSearch::NotFound && (distance >= bestLength || tries == Tries))
                return false;
            if (!isTarget(cell))
                return true;
            ++tries;
            last = cell;
            const std::size_t length = grid_.pathTo(
                current_, cell, bestLength == GridSearch::NotFound ? bestLength : bestLength - 1);
            if (length != GridSearch::NotFound) {
                best = cell;
                bestLength = length;
            }
            return true;
        });
        if (best == GridSearch::NotFound) // A* gave up: the search cell by cell does not
            return grid_.nearest(current_, isTarget);
        if (best != last)
            grid_.pathTo(current_, best, bestLength);
        return best;
    }

    // Drives from where the route ends to the sample u of lane `lane`, in
    // the cell `target` the last search found.
    void driveTo(std::size_t target, std::size_t lane, long long u)
    {
        const auto fu = static_cast<long double>(u);
        const long double v = route_.laneV(lane);
        driver_.travel(target, route_.laneX(fu, v), route_.laneY(fu, v));
        current_ = driver_.cell();
    }

    // The nearest region not yet mowed, then the next, until all are.
    void driveRegions()
    {
        std::uint64_t left = summary_.regions;
        while (left > 0) {
            progressIn(P3, P4, summary_.regions - left, summary_.regions);
            const std::size_t target = seek([&](std::size_t c) { return targets_.test(c); });
            if (target == GridSearch::NotFound)
                return;
            Entry entry{};
            if (!firstEntryAt(target, entry)) { // cannot be: the cell's entries are all done
                targets_.reset(target);
                continue;
            }
            regionOf(entry.region, region_);
            const LanePiece first = entry.fromLast ? region_.back() : region_.front();
            driveTo(target, first.lane, entry.atU1 ? u1Of(first.piece) : u0Of(first.piece));
            mowRegion(entry.fromLast, entry.atU1);
            flags_[entry.region.piece] |= Mowed;
            --left;
            // Its entries lead nowhere now, unless another region's share the
            // cell. Lanes 2 pixels apart or more never round to the same
            // pixel, nor do two pieces of a lane, which lie 2 samples apart
            // at least: only lanes 1 pixel apart can share an end's pixel.
            Entry other{};
            for (const LanePiece end : {region_.front(), region_.back()})
                for (const long long u : {u0Of(end.piece), u1Of(end.piece)})
                    if (const std::size_t cell = cellOf(end.lane, u);
                        summary_.spacing >= 2 || !firstEntryAt(cell, other))
                        targets_.reset(cell);
        }
    }

    // The lanes of region_ back and forth: the first from the end where the
    // mower entered, each next one from its end nearer to where the last
    // one ended (on a tie, the end on the same side, which makes the turn
    // a short one).
    void mowRegion(bool fromLast, bool atU1)
    {
        long long lastU = 0;
        bool wentUp = atU1; // the direction of the last lane, +u or not
        const std::size_t n = region_.size();
        for (std::size_t k = 0; k < n; ++k) {
            const LanePiece p = region_[fromLast ? n - 1 - k : k];
            const long long u0 = u0Of(p.piece), u1 = u1Of(p.piece);
            long long from = atU1 ? u1 : u0;
            if (k > 0) {
                const long long d0 = std::llabs(u0 - lastU), d1 = std::llabs(u1 - lastU);
                from = d1 < d0 || (d1 == d0 && wentUp) ? u1 : u0;
                const std::size_t goal = cellOf(p.lane, from);
                const std::size_t target =
                    grid_.nearest(current_, [goal](std::size_t c) { return c == goal; });
                if (target == GridSearch::NotFound)
                    continue;
                driveTo(target, p.lane, from);
            }
            const long long to = from == u1 ? u0 : u1;
            ++summary_.lanes;
            driveLane(p.lane, from, to);
            lastU = to;
            wentUp = to > from;
        }
    }

    void forgetPieces()
    {
        std::vector<Piece>().swap(pieces_);
        std::vector<std::size_t>().swap(laneFirst_);
        std::vector<std::uint8_t>().swap(flags_);
        std::vector<LanePiece>().swap(region_);
    }

    // The lawn the mower can reach, on a picture of its own where the rest
    // is black: the same cut paints the same reachable pixels on it as on
    // the lawn (a pixel is painted or not by itself), and its counts say
    // how much of that lawn is still uncut. What was mowed before the run
    // counts as mowed.
    void makeScratch()
    {
        const TGraphicsColor* words = picture_.data();
        const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        LawnPicture::Pixels pixels(n);
        for (int y = 0; y < height_; ++y) {
            TGraphicsColor* row =
                pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
            forLawnIn(y,
                      [&](int x, bool isLawn) { row[x] = isLawn ? ScratchLawn : ObstacleColor; });
        }
        scratch_.setPicture(LawnPicture(width_, height_, std::move(pixels)));
        for (std::size_t i = 0; i < n && !parts_.wholeLawn; ++i)
            if ((words[i] & LawnPicture::MowedMark) != 0)
                scratch_.picture.mowAt(i, MowedColor); // black stays black
        scratch_.Area = model_.Area;
    }

    // Is the lawn at `cell` uncut? Only the cells of targets_ can be: those
    // uncut when the final pass began.
    bool uncut(std::size_t cell)
    {
        if (!targets_.test(cell))
            return false;
        const std::size_t i =
            static_cast<std::size_t>(grid_.yOf(cell)) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(grid_.xOf(cell));
        const TGraphicsColor w = scratch_.picture.data()[i];
        if (w != ObstacleColor && (w & LawnPicture::MowedMark) == 0)
            return true;
        targets_.reset(cell);
        return false;
    }

    // From a pixel the final pass went to, on along the lanes' direction
    // while that cuts more: the way the mower last drove, else the other.
    void sweepAlongTheLanes()
    {
        const long double c = route_.laneCos(), s = route_.laneSin();
        const long double far = static_cast<long double>(width_) + height_;
        const long double x = route_.endX(), y = route_.endY();
        const long double heading = scratch_.Mower.Angle;
        const bool forward = std::cos(heading) * c + std::sin(heading) * s >= 0;
        for (const long double way : {forward ? 1.0L : -1.0L, forward ? -1.0L : 1.0L})
            if (driver_.sweep(x + way * far * c, y + way * far * s) > 0)
                return;
    }

    // The targets: the lawn still uncut on the scratch lawn.
    // With `besideObstacles`, only such lawn next to an obstacle (a black
    // pixel of the lawn, in one of the eight directions).
    void findUncut(bool besideObstacles)
    {
        targets_.clear();
        const TGraphicsColor* words = scratch_.picture.data();
        for (int y = 0; y < height_; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
            for (int x = 0; x < width_; ++x) {
                const TGraphicsColor w = words[row + static_cast<std::size_t>(x)];
                if (w != ObstacleColor && (w & LawnPicture::MowedMark) == 0 &&
                    (!besideObstacles || besideObstacle(x, y)))
                    targets_.set(grid_.cell(x, y));
            }
        }
    }
    bool besideObstacle(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (picture_.pixel(x + dx, y + dy) == ObstacleColor)
                    return true;
        return false;
    }

    // Drives `driver` to the centre of `target`, the cell the last search
    // found from where its route ends, until the cut takes it; gives the
    // target up when the mower stands on it uncut (only a route without a
    // step can leave the pixel it stands on so).
    void takeTarget(RouteDriver& driver, std::size_t target, bool stopWhenCut)
    {
        long double x = 0, y = 0;
        driver.centre(target, x, y);
        driver.travel(target, x, y, [&] { return stopWhenCut && !uncut(target); });
        if (uncut(target)) {
            scratch_.picture.setPixel(grid_.xOf(target), grid_.yOf(target), ObstacleColor);
            targets_.reset(target);
        }
    }

    // From where the route ends, on pixel (x, y), the lawn left uncut
    // within Aside pixels of that pixel, nearest first, then back to the
    // very point the route ends at, so that the route goes on from there as
    // before. The detour is a route of its own, cut on the scratch lawn as
    // it is made, then appended. What it could not reach from here is left
    // to the last pass.
    void excursion(long long x, long long y)
    {
        const long double endX = route_.endX(), endY = route_.endY();
        const std::size_t home = grid_.cell(x, y);
        tripRoute_.restartAt(endX, endY);
        tripDriver_.restart();
        const auto aside = [&](std::size_t c) {
            return targets_.test(c) && std::llabs(grid_.xOf(c) - x) <= Aside &&
                   std::llabs(grid_.yOf(c) - y) <= Aside && uncut(c);
        };
        while (targets_.anyWithin(x, y, x, y, Aside)) {
            const std::size_t target = grid_.nearest(tripDriver_.cell(), aside, 4 * Aside);
            if (target == GridSearch::NotFound)
                break;
            takeTarget(tripDriver_, target, true);
        }
        targets_.resetWithin(x, y, Aside);
        if (tripRoute_.steps() == 0)
            return;
        if (grid_.nearest(tripDriver_.cell(), [home](std::size_t c) { return c == home; }) ==
            GridSearch::NotFound)
            return; // cannot be: the detour came from there
        tripDriver_.travel(home, endX, endY);
        route_.append(tripRoute_);
    }

    // The route again, with an excursion wherever it passes near lawn it
    // left uncut: on a lawn with obstacles every few pixels such lawn lies
    // next to nearly every obstacle, and is taken on the way rather than
    // by a tour of thousands of stops at the end. From where an excursion
    // comes back the route makes the same steps as before, which the
    // scratch lawn has cut. The edge pass is kept as it is; straight runs
    // are taken whole, with an excursion at their end only.
    void takeUncutOnTheWay()
    {
        const LanesRoute first = std::move(plan_.route);
        plan_.route = first.restarted();
        // The route again is longer by its detours and the last pass, a
        // tenth or so on a lawn with obstacles every few pixels.
        plan_.route.reserve(first.bytes() + first.bytes() / 2);
        LanesRoute::Reader reader(first);
        LanesRoute::Operation op;
        long long x = grid_.xOf(startCell_), y = grid_.yOf(startCell_); // where the route ends
        const auto near = [&] { return targets_.anyWithin(x, y, x, y, Aside); };
        const auto endPixel = [&] {
            x = trig::roundToInt(route_.endX());
            y = trig::roundToInt(route_.endY());
        };
        std::uint64_t ops = 0;
        while (reader.next(op)) {
            if (++ops % 4096 == 0)
                progressIn(P4, 1, std::min(route_.steps(), first.steps()), first.steps());
            if (route_.steps() < edgeEnd_) {
                route_.copy(reader, op);
                endPixel();
                continue;
            }
            switch (op.kind) {
            case LanesRoute::Operation::Kind::Moves: {
                const int dx = op.direction == GridSearch::Right  ? 1
                               : op.direction == GridSearch::Left ? -1
                                                                  : 0;
                const int dy = op.direction == GridSearch::Down ? 1
                               : op.direction == GridSearch::Up ? -1
                                                                : 0;
                const auto n = static_cast<long long>(op.count);
                if (!targets_.anyWithin(x + dx, y + dy, x + dx * n, y + dy * n, Aside)) {
                    route_.copy(reader, op);
                    x += dx * n;
                    y += dy * n;
                    break;
                }
                for (long long k = 0; k < n; ++k) {
                    route_.move(op.direction);
                    x += dx;
                    y += dy;
                    if (near())
                        excursion(x, y);
                }
                break;
            }
            case LanesRoute::Operation::Kind::Step:
            case LanesRoute::Operation::Kind::Line:
                route_.copy(reader, op);
                endPixel();
                if (near())
                    excursion(x, y);
                break;
            case LanesRoute::Operation::Kind::Lane: {
                // The lane in pieces between excursions, each back onto the
                // lane where it left it.
                const long long dir = op.toU >= op.fromU ? 1 : -1;
                const long long firstU = op.joins ? op.fromU : op.fromU + dir;
                long long x0 = 0, y0 = 0;
                pixelOf(op.lane, firstU, x0, y0);
                pixelOf(op.lane, op.toU, x, y);
                if (!targets_.anyWithin(x0, y0, x, y, Aside + 1)) {
                    route_.copy(reader, op);
                    break;
                }
                long long from = op.fromU;
                for (long long u = firstU;; u += dir) {
                    pixelOf(op.lane, u, x, y);
                    if (near()) {
                        route_.lane(op.lane, from, u);
                        excursion(x, y);
                        from = u;
                    }
                    if (u == op.toU)
                        break;
                }
                route_.lane(op.lane, from, op.toU);
                break;
            }
            }
        }
        // The scratch lawn has the whole route cut.
        driver_.passCut();
        current_ = driver_.cell();
    }

    // With parts_.comeBack, from where the route ends to the point it is
    // to come back to, the shortest way over the lawn, when it can reach
    // it (a point off the picture: the pixel of the picture nearest to it).
    void comeBack()
    {
        if (!parts_.comeBack)
            return;
        const auto clampTo = [](long double v, int size) {
            const long long r = std::isfinite(v) ? trig::roundToInt(v) : 0;
            return std::clamp<long long>(r, 0, size - 1);
        };
        const long long bx = clampTo(parts_.backX, width_), by = clampTo(parts_.backY, height_);
        const std::size_t back = grid_.cell(bx, by);
        if (!grid_.isOpen(back))
            return;
        driver_.catchUp();
        current_ = driver_.cell();
        const std::size_t target =
            grid_.nearest(current_, [back](std::size_t c) { return c == back; });
        if (target == GridSearch::NotFound)
            return;
        long double x = parts_.backX, y = parts_.backY;
        if (!(trig::roundToInt(x) == bx && trig::roundToInt(y) == by)) // off the picture
            driver_.centre(back, x, y);
        driver_.travel(target, x, y);
        current_ = driver_.cell();
    }

    void finalPass()
    {
        driver_.catchUp();
        LawnPicture& lawn = scratch_.picture;
        if (lawn.mowedPixels() == lawn.lawnPixels())
            return;
        findUncut(true);
        takeUncutOnTheWay();
        findUncut(false);
        while (lawn.mowedPixels() < lawn.lawnPixels()) {
            progress(1);
            current_ = driver_.cell();
            const std::size_t target = seek([this](std::size_t c) { return uncut(c); });
            if (target == GridSearch::NotFound)
                break;
            takeTarget(driver_, target, false);
            sweepAlongTheLanes();
        }
        current_ = driver_.cell();
    }

    const Model& model_;
    const LawnPicture& picture_;
    const int width_;
    const int height_;
    const LanesParts parts_;
    LanesPlan plan_;
    LanesRoute& route_;
    LanesSummary& summary_;
    GridSearch grid_;
    Model scratch_;
    std::size_t current_ = 0;   // the grid cell where the route ends
    std::size_t startCell_ = 0; // where the route starts
    bool startOnBlack_ = false;
    long double uMin_ = std::numeric_limits<long double>::infinity();
    long double uMax_ = -std::numeric_limits<long double>::infinity();
    long double vMin_ = std::numeric_limits<long double>::infinity();
    long double vMax_ = -std::numeric_limits<long double>::infinity();
    std::size_t lanes_ = 0;
    bool alongAxis_ = false; // lanes along the rows or the columns:
    long long axisCos_ = 0;  // their cosine, sine and first lane, whole
    long long axisSin_ = 0;
    long long firstLane_ = 0;
    std::vector<long long> axisLanes_; // each lane's place across, whole
    long long uLo_ = 0;                  // the first sample of every lane
    std::vector<std::size_t> laneFirst_; // each lane's first piece, and the end
    std::vector<Piece> pieces_;
    std::vector<std::uint8_t> flags_; // a piece's PieceFlags
    std::vector<LanePiece> region_;   // the region being mowed, lane by lane
    // Where a region not yet mowed can be entered; in the final pass, the
    // lawn that may still be uncut.
    TargetMap targets_;
    RouteDriver driver_;
    std::uint64_t edgeEnd_ = 0; // the route's steps when the edge pass ends
    // An excursion from the route in the final pass, driven and cut on its
    // own, then appended.
    LanesRoute tripRoute_;
    RouteDriver tripDriver_;
};

} // namespace

long double laneSpacing(const Model& model)
{
    if (!model.cutter)
        return ClassicSpacing;
    const long double width = model.cutter->widthPixels(model);
    const long double limit =
        static_cast<long double>(std::max(model.picture.width(), model.picture.height())) + 1;
    const long double spacing = width * (1 - model.setup.laneOverlap / 100);
    if (!(spacing >= 1))
        return 1;
    return std::min(spacing, limit);
}

LanesPlan planLanes(const Model& model, long double laneAngleRadians, LanesParts parts)
{
    return Planner(model, laneAngleRadians, parts).run();
}
