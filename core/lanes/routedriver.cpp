/*
 * Extends a route over a grid of open cells while a scratch lawn is cut along behind it. For a
 * journey, pathTo turns the moves of the grid's last search into path_, and farthestClear tries
 * straight runs to its cells with clear. sweep tests each step before taking it and calls catchUp
 * straight after, because uncut reads the marks which that cut leaves in the scratch picture.
 */
#include "core/lanes/routedriver.h"

#include "core/cutter.h"
#include "core/model.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>

RouteDriver::RouteDriver(LanesRoute& route, GridSearch& grid, int width, int height,
                         Model& scratch, Cutter* cutter)
    : route_(route), grid_(grid), width_(width), height_(height), scratch_(scratch),
      cutter_(cutter), cursor_(route)
{
}

std::size_t RouteDriver::cell() const
{
    // An end that is not finite counts as 0, and one off the picture goes to the nearest edge
    // pixel: with a width of 100, an x of 103.2 gives column 99.
    const auto clampTo = [](long double v, long long size) {
        const long long r = std::isfinite(v) ? trig::roundToInt(v) : 0;
        return std::clamp<long long>(r, 0, size - 1);
    };
    return grid_.cell(clampTo(route_.endX(), width_), clampTo(route_.endY(), height_));
}

void RouteDriver::centre(std::size_t cell, long double& x, long double& y) const
{
    x = static_cast<long double>(grid_.xOf(cell));
    y = static_cast<long double>(grid_.yOf(cell));
}

void RouteDriver::catchUp()
{
    // Leaving before the cursor moves keeps the steps pending, so a later call replays them in
    // order.
    if (scratch_.picture.width() == 0)
        return;
    TMower& mower = scratch_.Mower;
    while (cursor_.next(mower.X, mower.Y, mower.Angle)) {
        if (cutter_)
            cutter_->Cut(scratch_);
        else
            mower.Cut();
    }
}

bool RouteDriver::drivable(long long x, long long y) const
{
    return x >= 0 && y >= 0 && x < width_ && y < height_ && grid_.isOpen(grid_.cell(x, y));
}

bool RouteDriver::lawn(long long x, long long y) const
{
    return x >= 0 && y >= 0 && x < width_ && y < height_ && lawnCell(grid_.cell(x, y));
}

bool RouteDriver::clear(long double x0, long double y0, long double x1, long double y1) const
{
    const LanesRoute::Line line(x0, y0, x1, y1, false);
    long long px = trig::roundToInt(x0), py = trig::roundToInt(y0);
    // The starting pixel itself is not tested, and a run of no steps is clear.
    for (std::uint64_t i = 1; i <= line.steps; ++i) {
        long double x = 0, y = 0;
        line.at(i, x, y);
        const long long qx = trig::roundToInt(x), qy = trig::roundToInt(y);
        if (!drivable(qx, qy) || std::llabs(qx - px) > 1 || std::llabs(qy - py) > 1)
            return false;
        // With (5, 5) drivable, a diagonal from (4, 4) fails only when both (5, 4) and (4, 5) are
        // blocked.
        if (qx != px && qy != py && !drivable(qx, py) && !drivable(px, qy))
            return false;
        px = qx;
        py = qy;
    }
    return true;
}

void RouteDriver::pathTo(std::size_t target)
{
    moves_.clear();
    grid_.appendPath(target, moves_);
    path_.assign(1, cell());
    for (const GridSearch::Direction d : moves_)
        path_.push_back(grid_.neighbour(path_.back(), d));
}

std::size_t RouteDriver::farthestClear(std::size_t at) const
{
    const long double x0 = route_.endX(), y0 = route_.endY();
    const std::size_t last = path_.size() - 1;
    const auto reaches = [&](std::size_t k) {
        long double x = 0, y = 0;
        centre(path_[k], x, y);
        return clear(x0, y0, x, y);
    };
    if (at >= last || !reaches(at + 1))
        return at;
    // Doubling, then halving: a run that reaches a cell mostly reaches the
    // ones before it on a shortest path too.
    std::size_t good = at + 1, step = 1, bad = last + 1;
    // From at = 0 the probes go 1, 2, 4, 8, 16; if 16 fails, the halving tries 12 next. Once last
    // is reached, bad stays at last + 1 and the halving is skipped.
    while (good < last) {
        const std::size_t next = std::min(good + step, last);
        if (!reaches(next)) {
            bad = next;
            break;
        }
        good = next;
        step *= 2;
    }
    while (bad <= last && bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        if (reaches(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

std::uint64_t RouteDriver::sweep(long double x, long double y)
{
    if (route_.beginLine(x, y) == 0)
        return 0;
    std::uint64_t made = 0;
    long double nx = 0, ny = 0;
    while (route_.peekLineStep(nx, ny) && clear(route_.endX(), route_.endY(), nx, ny) &&
           cutsSomething(nx, ny, LanesRoute::Line(route_.endX(), route_.endY(), nx, ny).heading)) {
        route_.lineStep();
        catchUp();
        ++made;
    }
    return made;
}

bool RouteDriver::uncut(long long x, long long y) const
{
    const LawnPicture& picture = scratch_.picture;
    // lawn() comes first, so the index is formed only for pixels within width_ and height_.
    return lawn(x, y) &&
           (picture.data()[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width()) +
                        static_cast<std::size_t>(x)] &
            LawnPicture::MowedMark) == 0;
}

