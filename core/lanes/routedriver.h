#pragma once

#include "core/lanes/gridsearch.h"
#include "core/cutter.h"
#include "core/lanes/lanesroute.h"
#include "core/model.h"
#include "core/trig.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Drives a planned route's way from one place to another as a person with
// a mower would: straight at the goal when the lawn between is clear, else
// along a shortest path over the lawn in the longest straight runs that
// stay on it. Runs the model's own cut along the route on a scratch lawn
// as it grows, so that the planner knows what is cut so far.
//
// A straight run is clear when every one of its steps ends on a drivable
// pixel next to (or on) the pixel of the step before, and none passes
// between two blocked pixels that touch only at a corner.
class RouteDriver {
public:
    // The mower drives on the grid's open cells; all are lawn but a start
    // on black, which setNotLawn names. `scratch` is cut with `cutter`, or
    // the classic stamps when there is none, once it has a picture.
    // The picture is `width` x `height` pixels.
    RouteDriver(LanesRoute& route, GridSearch& grid, int width, int height, Model& scratch,
                Cutter* cutter);
    void setNotLawn(std::size_t cell) { notLawn_ = cell; }
    bool lawnCell(std::size_t cell) const { return grid_.isOpen(cell) && cell != notLawn_; }

    // Where the route ends, and the grid cell of that pixel.
    long double x() const { return route_.endX(); }
    long double y() const { return route_.endY(); }
    std::size_t cell() const;
    // Cuts the scratch lawn along the route up to its end (nothing while
    // the scratch lawn has no picture: the cut catches up once it has).
    void catchUp();
    // The route was begun afresh: the cut starts again from its start.
    void restart() { cursor_ = LanesRoute::Cursor(route_); }
    // The route was made afresh of steps the scratch lawn has cut already:
    // the cut goes on from its end.
    void passCut()
    {
        cursor_ = LanesRoute::Cursor(route_);
        cursor_.skip(route_.steps());
    }

    bool clear(long double x0, long double y0, long double x1, long double y1) const;

    // Drives straight to (x, y), cutting after each step, and stops after
    // the step after which `done()` holds. True when `done` stopped it.
    template <class Done>
    bool lineTo(long double x, long double y, Done&& done)
    {
        if (route_.beginLine(x, y) == 0)
            return false;
        while (route_.lineStep()) {
            catchUp();
            if (done())
                return true;
        }
        return false;
    }
    bool lineTo(long double x, long double y)
    {
        return lineTo(x, y, [] { return false; });
    }

    // Drives to (x, y), a point in the cell `target` that the grid's last
    // search, started from cell(), found; stops early as lineTo does.
    template <class Done>
    bool travel(std::size_t target, long double x, long double y, Done&& done)
    {
        pathTo(target);
        std::size_t at = 0; // the path's cell where the route ends now
        for (;;) {
            if (clear(route_.endX(), route_.endY(), x, y))
                return lineTo(x, y, done);
            std::size_t next = farthestClear(at);
            long double cx = 0, cy = 0;
            centre(path_[next], cx, cy);
            if (cx == route_.endX() && cy == route_.endY()) {
                // Cannot be from a centre on the path: its next cell is
                // one unit move away.
                if (next + 1 >= path_.size())
                    return false;
                centre(path_[++next], cx, cy);
            }
            if (lineTo(cx, cy, done))
                return true;
            at = next;
        }
    }
    void travel(std::size_t target, long double x, long double y)
    {
        travel(target, x, y, [] { return false; });
    }

    // Drives straight on from where the route ends towards (x, y) for as
    // long as each step is clear and its cut takes some lawn still uncut on
    // the scratch; returns the steps made.
    std::uint64_t sweep(long double x, long double y);
    // Would a cut at (x, y), heading `heading`, take some drivable lawn
    // still uncut (of the pixels (i, j) for which `counts(i, j)` holds)?
    // The cutter's disc, or the classic stamps' two pluses.
    bool cutsSomething(long double x, long double y, long double heading) const
    {
        return cutsSomething(x, y, heading, [](long long, long long) { return true; });
    }
    template <class Counts>
    bool cutsSomething(long double x, long double y, long double heading, Counts&& counts) const
    {
        return cutTakes(x, y, heading, [&](long long i, long long j) {
            return counts(i, j) && uncut(i, j);
        });
    }

    // The centre of a cell's pixel.
    void centre(std::size_t cell, long double& x, long double& y) const;

private:
    bool uncut(long long x, long long y) const;
    // Does `takes(i, j)` hold for a pixel of a cut at (x, y)?
    template <class Takes>
    bool cutTakes(long double x, long double y, long double heading, Takes&& takes) const;

    // The cells of the path the grid's last search found to `target`.
    void pathTo(std::size_t target);
    // The last cell of the path after `at` that a straight run from where
    // the route ends reaches; the centre of `at` when none does.
    std::size_t farthestClear(std::size_t at) const;
    bool drivable(long long x, long long y) const;
    bool lawn(long long x, long long y) const;

    LanesRoute& route_;
    GridSearch& grid_;
    long long width_;
    long long height_;
    std::size_t notLawn_ = GridSearch::NotFound;
    Model& scratch_;
    Cutter* cutter_;
    LanesRoute::Cursor cursor_;
    std::vector<GridSearch::Direction> moves_;
    std::vector<std::size_t> path_;
};

template <class Takes>
inline bool RouteDriver::cutTakes(long double x, long double y, long double heading, Takes&& takes) const
{
    const auto plus = [&](long long i, long long j) {
        return takes(i, j) || takes(i + 1, j) || takes(i - 1, j) || takes(i, j + 1) ||
               takes(i, j - 1);
    };
    if (!cutter_) {
        // The light blue stamp on the mower, the blue one ahead and to the right.
        constexpr long double quarter = trig::Pi / 4;
        return plus(trig::roundToInt(x), trig::roundToInt(y)) ||
               plus(trig::roundToInt(x + std::cos(heading + quarter)),
                    trig::roundToInt(y + std::sin(heading + quarter)));
    }
    const long double r = cutter_->widthPixels(scratch_) / 2;
    if (takes(trig::roundToInt(x), trig::roundToInt(y)))
        return true;
    const long long top = static_cast<long long>(std::ceil(y - r));
    const long long bottom = static_cast<long long>(std::floor(y + r));
    const long long left = static_cast<long long>(std::ceil(x - r));
    const long long right = static_cast<long long>(std::floor(x + r));
    for (long long j = top; j <= bottom; ++j)
        for (long long i = left; i <= right; ++i) {
            const long double dx = static_cast<long double>(i) - x;
            const long double dy = static_cast<long double>(j) - y;
            if (dx * dx + dy * dy <= r * r && takes(i, j))
                return true;
        }
    return false;
}
