#include "core/mowerday.h"

#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

const char* mowerStateName(MowerState state)
{
    switch (state) {
    case MowerState::Mowing:
        return "mowing";
    case MowerState::GoingHome:
        return "going home";
    case MowerState::Charging:
        return "charging";
    case MowerState::Waiting:
        return "waiting";
    case MowerState::GoingOut:
        return "going out";
    }
    return "mowing";
}

std::string stationMessage(long double x, long double y, const std::string& what)
{
    char text[96];
    std::snprintf(text, sizeof text, "the mower at (%lld, %lld) ", trig::roundToInt(x),
                  trig::roundToInt(y));
    return text + what;
}

bool MowerDay::wayStart(long double x, long double y, WayStart& start) const
{
    if (!field_ || !(std::isfinite(x) && std::isfinite(y)))
        return false;
    const DistanceField& field = *field_;
    const long long w = field.width();
    const long long h = field.height();
    const long long px = trig::roundToInt(x);
    const long long py = trig::roundToInt(y);
    if (px < 0 || py < 0 || px > w || py > h)
        return false;
    bool found = false;
    start.length = std::numeric_limits<long double>::infinity();
    const auto consider = [&](long long cx, long long cy, long double turnX, long double turnY) {
        if (!field.reaches(cx, cy))
            return;
        const long double toTurn = std::hypot(turnX - x, turnY - y);
        const long double fromTurn =
            std::hypot(static_cast<long double>(cx) - turnX, static_cast<long double>(cy) - turnY);
        const long double length = toTurn + fromTurn + field.at(cx, cy);
        if (length < start.length) {
            start = {{cx, cy}, turnX, turnY, length};
            found = true;
        }
    };
    if (px == w || py == h) {
        // Beyond the right edge: along the column outside the picture, then
        // left onto an edge pixel; beyond the bottom edge: along the row
        // outside, then up. Outside the picture nothing is black, and the
        // step takes the mower along there past black that reaches the edge.
        if (px == w)
            for (long long ty = 0; ty < h; ++ty)
                consider(w - 1, ty, x, static_cast<long double>(ty));
        if (py == h)
            for (long long tx = 0; tx < w; ++tx)
                consider(tx, h - 1, static_cast<long double>(tx), y);
        return found;
    }
    if (field.reaches(px, py)) {
        consider(px, py, static_cast<long double>(px), static_cast<long double>(py));
        return found;
    }
    // On black (or on lawn cut off from the station): straight to the best
    // neighbour.
    for (long long ny = py - 1; ny <= py + 1; ++ny)
        for (long long nx = px - 1; nx <= px + 1; ++nx)
            consider(nx, ny, static_cast<long double>(nx), static_cast<long double>(ny));
    return found;
}

long double MowerDay::homeDistance(long double x, long double y) const
{
    WayStart start;
    return wayStart(x, y, start) ? start.length : std::numeric_limits<long double>::infinity();
}

void MowerDay::clearWay()
{
    wayX_.clear();
    wayY_.clear();
    wayDone_ = 0;
    followFrom_ = followTo_ = 0;
}

void MowerDay::takeWay(WireWays::Way way)
{
    clearWay();
    wayX_ = std::move(way.xs);
    wayY_ = std::move(way.ys);
    followFrom_ = way.followFrom;
    followTo_ = way.followTo;
}

bool MowerDay::planWay(long double x, long double y, bool out)
{
    clearWay();
    WayStart start;
    if (!wayStart(x, y, start))
        return false;
    const PicturePixel first = start.pixel;
    const std::vector<PicturePixel> pixels = field_->wayHome(first.x, first.y);
    // From (x, y) to the station, each point one move from the one before.
    std::vector<long double> xs{x}, ys{y};
    // A straight piece in moves of at most one pixel length: along the
    // picture's edge outside it the way onto the picture may be longer.
    const auto add = [&](long double px, long double py) {
        const long double fromX = xs.back(), fromY = ys.back();
        const long double moves = std::ceil(std::hypot(px - fromX, py - fromY));
        for (long double k = 1; k < moves; ++k) {
            xs.push_back(fromX + (px - fromX) * (k / moves));
            ys.push_back(fromY + (py - fromY) * (k / moves));
        }
        if (!(px == fromX && py == fromY)) {
            xs.push_back(px);
            ys.push_back(py);
        }
    };
    add(start.turnX, start.turnY);
    add(static_cast<long double>(first.x), static_cast<long double>(first.y));
    for (const PicturePixel& p : pixels) {
        xs.push_back(static_cast<long double>(p.x));
        ys.push_back(static_cast<long double>(p.y));
    }
    if (out) {
        std::reverse(xs.begin(), xs.end());
        std::reverse(ys.begin(), ys.end());
    }
    // The mower stands on the first point already.
    wayX_.assign(xs.begin() + 1, xs.end());
    wayY_.assign(ys.begin() + 1, ys.end());
    return true;
}
