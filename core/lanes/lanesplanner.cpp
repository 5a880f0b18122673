#include "core/lanes/lanesplanner.h"

#include "core/cutter.h"
#include "core/errors.h"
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
// The share of the cut width that neighbouring lanes have in common.
constexpr long double Overlap = 0.1L;

// A piece of a lane between obstacles: the samples u0 .. u1 along lane `lane`.
struct Piece {
    std::size_t lane;
    long long u0;
    long long u1;
};

// Where a region can be entered: at either end of its first or last piece.
struct Entry {
    std::size_t cell; // the grid cell of the pixel at that end
    std::size_t region;
    bool fromLast; // the region's last piece: its lanes are driven in reverse order
    bool atU1;     // the piece's end with the larger u
    bool operator<(const Entry& o) const { return cell < o.cell; }
};

class Planner {
public:
    Planner(const Model& model, long double laneAngle)
        : model_(model), picture_(model.picture), width_(picture_.width()),
          height_(picture_.height()), plan_{LanesRoute(model.Mower.X, model.Mower.Y, laneAngle),
                                            {}},
          route_(plan_.route), summary_(plan_.summary), grid_(width_, height_)
    {
    }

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
        makeScratch();
        progress(P2);
        findPieces();
        makeRegions();
        progress(P3);
        driveRegions();
        progress(P4);
        const std::uint64_t beforeFinal = route_.steps();
        finalPass();
        progress(1);
        summary_.finalSteps = route_.steps() - beforeFinal;
        summary_.travelSteps = beforeFinal - summary_.laneSteps;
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
        current_ = grid_.cell(sx, sy);
    }

    void findReachableLawn()
    {
        const TGraphicsColor* words = picture_.data();
        for (int y = 0; y < height_; ++y) {
            if (y % 256 == 0)
                progressIn(0, P0, static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(height_));
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
            for (int x = 0; x < width_; ++x)
                if ((words[row + static_cast<std::size_t>(x)] & LawnPicture::ColorBits) !=
                    ObstacleColor)
                    grid_.open(grid_.cell(x, y));
        }
        progress(P0);
        reach_ = grid_.reachable(current_);
    }

    bool reachable(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && reach_.test(grid_.cell(x, y));
    }

    // The lawn the mower can reach, on a picture of its own where the rest
    // is black: the same cut paints the same reachable pixels on it as on
    // the lawn (a pixel is painted or not by itself), and its counts say
    // how much of that lawn is still uncut. What was mowed before the run
    // counts as mowed. Also notes the extent of that lawn across and along
    // the lanes.
    void makeScratch()
    {
        const TGraphicsColor* words = picture_.data();
        const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        LawnPicture::Pixels pixels(n, ObstacleColor);
        const long double c = route_.laneCos(), s = route_.laneSin();
        for (int y = 0; y < height_; ++y) {
            if (y % 256 == 0)
                progressIn(P1, P2, static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(height_));
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
            int first = -1, last = -1;
            for (int x = 0; x < width_; ++x) {
                if (!reach_.test(grid_.cell(x, y)))
                    continue;
                pixels[row + static_cast<std::size_t>(x)] = ScratchLawn;
                if (first < 0)
                    first = x;
                last = x;
                ++summary_.reachablePixels;
            }
            if (first < 0)
                continue;
            // u and v are linear along the row: their extremes lie at its ends.
            for (const int x : {first, last}) {
                const auto px = static_cast<long double>(x), py = static_cast<long double>(y);
                const long double u = px * c + py * s;
                const long double v = py * c - px * s;
                uMin_ = std::min(uMin_, u);
                uMax_ = std::max(uMax_, u);
                vMin_ = std::min(vMin_, v);
                vMax_ = std::max(vMax_, v);
            }
        }
        summary_.skippedPixels = summary_.lawnPixels - summary_.reachablePixels;
        scratch_.setPicture(LawnPicture(width_, height_, std::move(pixels)));
        for (std::size_t i = 0; i < n; ++i)
            if ((words[i] & LawnPicture::MowedMark) != 0)
                scratch_.picture.mowAt(i, MowedColor); // black stays black
        scratch_.Area = model_.Area;
    }

    // The pixel the sample u of lane `lane` lies on.
    void pixelOf(std::size_t lane, long long u, long long& x, long long& y) const
    {
        const auto fu = static_cast<long double>(u);
        x = trig::roundToInt(route_.laneX(fu, laneV_[lane]));
        y = trig::roundToInt(route_.laneY(fu, laneV_[lane]));
    }
    std::size_t cellOf(std::size_t lane, long long u) const
    {
        long long x = 0, y = 0;
        pixelOf(lane, u, x, y);
        return grid_.cell(x, y);
    }

    // Lanes across the reachable lawn, the first half a spacing in from its
    // edge, and on each the pieces of consecutive samples (one pixel length
    // apart) on reachable lawn. A piece ends where a sample falls off that
    // lawn, or where two samples' pixels touch only at a corner of black.
    void findPieces()
    {
        if (summary_.reachablePixels == 0)
            return;
        const int spacing = summary_.spacing;
        const long double inset =
            std::min<long double>(spacing / 2, std::floor((vMax_ - vMin_) / 2));
        for (long long k = 0; vMin_ + inset + static_cast<long double>(k) * spacing <= vMax_; ++k)
            laneV_.push_back(vMin_ + inset + static_cast<long double>(k) * spacing);
        const long long uLo = static_cast<long long>(std::floor(uMin_)) - 1;
        const long long uHi = static_cast<long long>(std::ceil(uMax_)) + 1;
        laneFirst_.push_back(0);
        for (std::size_t lane = 0; lane < laneV_.size(); ++lane) {
            bool inPiece = false;
            long long px = 0, py = 0;
            for (long long u = uLo; u <= uHi; ++u) {
                long long x = 0, y = 0;
                pixelOf(lane, u, x, y);
                const bool on = reachable(x, y);
                if (on && inPiece) {
                    const long long dx = x - px, dy = y - py;
                    bool joined = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
                    if (joined && dx != 0 && dy != 0)
                        joined = reachable(px, y) || reachable(x, py);
                    if (!joined) {
                        pieces_.back().u1 = u - 1;
                        inPiece = false;
                    }
                }
                if (on && !inPiece)
                    pieces_.push_back({lane, u, u});
                if (!on && inPiece)
                    pieces_.back().u1 = u - 1;
                inPiece = on;
                px = x;
                py = y;
            }
            if (inPiece)
                pieces_.back().u1 = uHi;
            laneFirst_.push_back(pieces_.size());
        }
    }

    // Can the mower cross from lane `lane` to the next one straight across,
    // somewhere between u0 and u1? Samples half a pixel apart across the gap
    // must all lie on reachable lawn.
    bool crossable(std::size_t lane, long long u0, long long u1) const
    {
        const int halfSteps = 2 * summary_.spacing;
        for (long long u = u0; u <= u1; ++u) {
            bool open = true;
            const auto fu = static_cast<long double>(u);
            for (int t = 1; t < halfSteps && open; ++t) {
                const long double v = laneV_[lane] + static_cast<long double>(t) / 2;
                open = reachable(trig::roundToInt(route_.laneX(fu, v)),
                                 trig::roundToInt(route_.laneY(fu, v)));
            }
            if (open)
                return true;
        }
        return false;
    }

    // Regions: chains of pieces on neighbouring lanes where each piece is
    // linked (overlapping, crossable) to exactly one on the next lane and
    // that one to exactly one on the lane before. Where an obstacle begins
    // or ends, a piece has two such neighbours or none, and a region ends.
    void makeRegions()
    {
        const std::size_t n = pieces_.size();
        constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
        std::vector<std::size_t> down(n, None);
        std::vector<int> downs(n, 0), ups(n, 0);
        for (std::size_t lane = 0; lane + 1 < laneV_.size(); ++lane) {
            std::size_t i = laneFirst_[lane], j = laneFirst_[lane + 1];
            const std::size_t iEnd = laneFirst_[lane + 1], jEnd = laneFirst_[lane + 2];
            while (i < iEnd && j < jEnd) {
                const long long o0 = std::max(pieces_[i].u0, pieces_[j].u0);
                const long long o1 = std::min(pieces_[i].u1, pieces_[j].u1);
                if (o0 <= o1 && crossable(lane, o0, o1)) {
                    down[i] = j;
                    ++downs[i];
                    ++ups[j];
                }
                if (pieces_[i].u1 < pieces_[j].u1)
                    ++i;
                else
                    ++j;
            }
        }
        std::vector<bool> continues(n, false); // a region goes on into this piece
        for (std::size_t i = 0; i < n; ++i)
            if (downs[i] == 1 && ups[down[i]] == 1)
                continues[down[i]] = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (continues[i])
                continue;
            std::vector<std::size_t> region{i};
            for (std::size_t k = i; downs[k] == 1 && ups[down[k]] == 1;)
                region.push_back(k = down[k]);
            regions_.push_back(std::move(region));
        }
        summary_.regions = regions_.size();
        entryCells_ =
            CellBits(static_cast<std::size_t>(width_ + 2) * static_cast<std::size_t>(height_ + 2));
        for (std::size_t r = 0; r < regions_.size(); ++r) {
            for (const bool fromLast : {false, true}) {
                const Piece& p = pieces_[fromLast ? regions_[r].back() : regions_[r].front()];
                for (const bool atU1 : {false, true}) {
                    const std::size_t cell = cellOf(p.lane, atU1 ? p.u1 : p.u0);
                    entries_.push_back({cell, r, fromLast, atU1});
                    entryCells_.set(cell);
                }
            }
        }
        std::stable_sort(entries_.begin(), entries_.end());
    }

    // Drives the moves of a shortest path from the current cell to `target`,
    // found by the last search.
    void driveTo(std::size_t target)
    {
        moves_.clear();
        grid_.appendPath(target, moves_);
        for (const GridSearch::Direction d : moves_)
            route_.move(d);
        current_ = target;
    }

    // The cells where a region can be entered.
    std::vector<std::size_t> entryCellsOf(std::size_t region) const
    {
        std::vector<std::size_t> cells;
        for (const std::size_t piece : {regions_[region].front(), regions_[region].back()})
            for (const long long u : {pieces_[piece].u0, pieces_[piece].u1})
                cells.push_back(cellOf(pieces_[piece].lane, u));
        return cells;
    }

    // The nearest region not yet mowed, then the next, until all are.
    void driveRegions()
    {
        std::vector<bool> done(regions_.size(), false);
        std::size_t left = regions_.size();
        while (left > 0) {
            progressIn(P3, P4, regions_.size() - left, regions_.size());
            const std::size_t target =
                grid_.nearest(current_, [&](std::size_t c) { return entryCells_.test(c); });
            if (target == GridSearch::NotFound)
                return;
            driveTo(target);
            const auto at =
                std::equal_range(entries_.begin(), entries_.end(), Entry{target, 0, false, false});
            const auto entry =
                std::find_if(at.first, at.second, [&](const Entry& e) { return !done[e.region]; });
            if (entry == at.second) { // cannot be: the cell's entries are all done
                entryCells_.reset(target);
                continue;
            }
            const std::size_t region = entry->region;
            mowRegion(region, entry->fromLast, entry->atU1);
            done[region] = true;
            --left;
            // Its entries lead nowhere now, unless another region's share the cell.
            for (const std::size_t cell : entryCellsOf(region)) {
                const auto same = std::equal_range(entries_.begin(), entries_.end(),
                                                   Entry{cell, 0, false, false});
                if (std::none_of(same.first, same.second,
                                 [&](const Entry& e) { return !done[e.region]; }))
                    entryCells_.reset(cell);
            }
        }
    }

    // A region's lanes back and forth: the first from the end where the
    // mower entered, each next one from its end nearer to where the last
    // one ended (on a tie, the end on the same side, which makes the turn
    // a short one).
    void mowRegion(std::size_t region, bool fromLast, bool atU1)
    {
        std::vector<std::size_t> order = regions_[region];
        if (fromLast)
            std::reverse(order.begin(), order.end());
        long long lastU = 0;
        bool wentUp = atU1; // the direction of the last lane, +u or not
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Piece& p = pieces_[order[k]];
            long long from = atU1 ? p.u1 : p.u0;
            if (k > 0) {
                const long long d0 = std::llabs(p.u0 - lastU), d1 = std::llabs(p.u1 - lastU);
                from = d1 < d0 || (d1 == d0 && wentUp) ? p.u1 : p.u0;
                const std::size_t goal = cellOf(p.lane, from);
                const std::size_t target =
                    grid_.nearest(current_, [goal](std::size_t c) { return c == goal; });
                if (target == GridSearch::NotFound)
                    continue;
                driveTo(target);
            }
            const long long to = from == p.u1 ? p.u0 : p.u1;
            route_.lane(laneV_[p.lane], from, to);
            ++summary_.lanes;
            summary_.laneSteps += static_cast<std::uint64_t>(std::llabs(to - from));
            long long x = 0, y = 0;
            pixelOf(p.lane, to, x, y);
            route_.stepTo(x, y);
            current_ = grid_.cell(x, y);
            lastU = to;
            wentUp = to > from;
        }
    }

    // Takes the route's next step on the scratch lawn and cuts there with
    // the model's own cut; false at the end of the route.
    bool cutNext(LanesRoute::Cursor& cursor)
    {
        TMower& mower = scratch_.Mower;
        if (!cursor.next(mower.X, mower.Y, mower.Angle))
            return false;
        if (model_.cutter)
            model_.cutter->Cut(scratch_);
        else
            scratch_.Mower.Cut();
        return true;
    }

    bool uncut(std::size_t cell) const
    {
        const TGraphicsColor w = scratch_.picture.data()[grid_.pixelIndex(cell)];
        return w != ObstacleColor && (w & LawnPicture::MowedMark) == 0;
    }

    void finalPass()
    {
        LanesRoute::Cursor cursor(route_);
        const std::uint64_t steps = route_.steps();
        for (std::uint64_t step = 1; cutNext(cursor); ++step)
            if (step % 65536 == 0)
                progressIn(P4, 1, step, steps);
        LawnPicture& lawn = scratch_.picture;
        while (lawn.mowedPixels() < lawn.lawnPixels()) {
            progress(1);
            const std::size_t target =
                grid_.nearest(current_, [this](std::size_t c) { return uncut(c); });
            if (target == GridSearch::NotFound)
                break;
            moves_.clear();
            grid_.appendPath(target, moves_);
            for (const GridSearch::Direction d : moves_) {
                route_.move(d);
                while (cutNext(cursor)) {
                }
                current_ = grid_.neighbour(current_, d);
                if (!uncut(target))
                    break;
            }
            // Only a route without a single step leaves the pixel it stands
            // on uncut: that pixel is given up.
            if (uncut(target))
                lawn.setPixel(grid_.xOf(target), grid_.yOf(target), ObstacleColor);
        }
    }

    const Model& model_;
    const LawnPicture& picture_;
    const int width_;
    const int height_;
    LanesPlan plan_;
    LanesRoute& route_;
    LanesSummary& summary_;
    GridSearch grid_;
    CellBits reach_;
    Model scratch_;
    std::size_t current_ = 0; // the grid cell where the route ends
    long double uMin_ = std::numeric_limits<long double>::infinity();
    long double uMax_ = -std::numeric_limits<long double>::infinity();
    long double vMin_ = std::numeric_limits<long double>::infinity();
    long double vMax_ = -std::numeric_limits<long double>::infinity();
    std::vector<long double> laneV_;     // where each lane lies across
    std::vector<std::size_t> laneFirst_; // each lane's first piece, and the end
    std::vector<Piece> pieces_;
    std::vector<std::vector<std::size_t>> regions_; // pieces, lane by lane
    std::vector<Entry> entries_;                    // sorted by cell
    CellBits entryCells_;
    std::vector<GridSearch::Direction> moves_;
};

} // namespace

int laneSpacing(const Model& model)
{
    if (!model.cutter)
        return ClassicSpacing;
    const long double width = model.cutter->widthPixels(model);
    const long double limit =
        static_cast<long double>(std::max(model.picture.width(), model.picture.height())) + 1;
    const long double spacing = std::floor(width * (1 - Overlap));
    if (!(spacing >= 1))
        return 1;
    return static_cast<int>(std::min(spacing, limit));
}

LanesPlan planLanes(const Model& model, long double laneAngle)
{
    return Planner(model, laneAngle).run();
}
