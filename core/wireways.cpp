/*
 * Turns the picture of a lawn into two chains of pixels, the closed boundary and the guide wire,
 * and turns a position or a distance into points to drive through. The constructor does the heavy
 * work once: it traces the boundary, indexes both chains by pixel and bounds the length of a way
 * home. After that home() and out() only read this state. Both put their wire parts together in
 * follow(), which takes each offset point from aside() and checks with clearBetween() that it can
 * be driven to. The lawn and the home field are kept by reference, so they must outlive the
 * object.
 */
#include "core/wireways.h"

#include "core/mowerday.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The eight neighbours clockwise on screen, from the west.
constexpr int Dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int Dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Index of a one-pixel step in Dx and Dy. The tracing only asks about neighbours that follow each
// other round a pixel; these touch side by side, so their difference is found in the table.
int directionOf(long long dx, long long dy)
{
    for (int d = 0; d < 8; ++d)
        if (Dx[d] == dx && Dy[d] == dy)
            return d;
    return 0;
}

long double moveLength(const PicturePixel& a, const PicturePixel& b)
{
    return a.x != b.x && a.y != b.y ? std::sqrt(2.0L) : 1.0L;
}

} // namespace

// Joins the vertices with Bresenham's line. From (0, 0) to (3, 1) it gives (0, 0), (1, 0), (2, 1),
// (3, 1). A single vertex gives one pixel, no vertices give none.
std::vector<PicturePixel> wirePixels(const std::vector<PicturePixel>& vertices)
{
    std::vector<PicturePixel> pixels;
    if (vertices.size() == 1)
        pixels.push_back(vertices.front());
    for (std::size_t v = 0; v + 1 < vertices.size(); ++v) {
        const PicturePixel a = vertices[v];
        const PicturePixel b = vertices[v + 1];
        const long long dx = std::llabs(b.x - a.x), dy = -std::llabs(b.y - a.y);
        const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        long long err = dx + dy, x = a.x, y = a.y;
        for (;;) {
            // The end of one segment is the start of the next, and a vertex may be repeated;
            // either way the pixel goes in once.
            if (pixels.empty() || !(pixels.back() == PicturePixel{x, y}))
                pixels.push_back({x, y});
            if (x == b.x && y == b.y)
                break;
            // Taken before either step, so both tests see the same error; when both hold, the move
            // is diagonal.
            const long long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    return pixels;
}

WireWays::WireWays(const LawnPicture& lawn, const DistanceField& home, const MowerSetup& setup,
                   const ClearanceMap* body)
    : lawn_(lawn), home_(home), width_(lawn.width()), way_(setup.wayHome),
      forward_(!setup.boundaryLawnOnTheLeft)
{
    const long long w = lawn.width();
    const long long h = lawn.height();
    // The tracing also asks about neighbours one pixel outside the picture, so reaches() has to
    // answer for those too.
    const auto inPiece = [&](long long x, long long y) { return home_.reaches(x, y); };

    // The outer edge by Moore-neighbour tracing from the piece's first pixel
    // (top row, leftmost), whose western and upper neighbours lie outside.
    PicturePixel first{-1, -1};
    for (long long y = 0; y < h && first.x < 0; ++y)
        for (long long x = 0; x < w; ++x)
            if (inPiece(x, y)) {
                first = {x, y};
                break;
            }
    loop_.push_back(first);
    // One tracing step: tries the neighbours of p clockwise, starting just after the outside pixel
    // in direction `back`, and takes the first one in the piece. False when p has no neighbour in
    // the piece, which leaves a loop of one pixel.
    const auto next = [&](PicturePixel p, int back, PicturePixel& q, int& newBack) {
        for (int i = 1; i <= 8; ++i) {
            const int d = (back + i) % 8;
            q = {p.x + Dx[d], p.y + Dy[d]};
            if (inPiece(q.x, q.y)) {
                const int before = (back + i - 1) % 8;
                // The new back direction points from q to the outside neighbour tried just before
                // it. With back 0 (west) and the eastern pixel found at d = 4, that is the
                // north-eastern one, seen from q in direction 2, north.
                newBack = directionOf(p.x + Dx[before] - q.x, p.y + Dy[before] - q.y);
                return true;
            }
        }
        return false;
    };
    PicturePixel p = first;
    int back = 0;
    PicturePixel q;
    int qBack = 0;
    if (next(p, back, q, qBack)) {
        const PicturePixel second = q;
        const int secondBack = qBack;
        p = q;
        back = qBack;
        // A pixel can be entered from at most eight back directions, so this bound covers every
        // state the tracing can be in.
        const std::size_t most = 8 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 8;
        for (std::size_t steps = 0; steps < most; ++steps) {
            loop_.push_back(p);
            next(p, back, q, qBack);
            // Closed only when the second pixel is entered again from the same side. Its position
            // alone is not enough: in a neck one pixel wide the trace passes the same pixel on the
            // way out and on the way back.
            if (q == second && qBack == secondBack)
                break;
            p = q;
            back = qBack;
        }
        // The trace ends by coming back to the first pixel; the loop is stored without that
        // repeat, as its users wrap round by index.
        if (loop_.size() > 1 && loop_.back() == first)
            loop_.pop_back();
    }
    const PicturePixel station = home_.station();
    long double nearest = std::numeric_limits<long double>::infinity();
    for (std::size_t i = 0; i < loop_.size(); ++i) {
        const long double d = std::hypot(static_cast<long double>(loop_[i].x - station.x),
                                         static_cast<long double>(loop_[i].y - station.y));
        if (d < nearest) {
            nearest = d;
            loopStation_ = static_cast<int>(i);
        }
        // emplace keeps the first index of a pixel that the loop passes more than once.
        loopAt_.emplace(key(loop_[i].x, loop_[i].y), static_cast<int>(i));
    }
    long double loopLength = 0;
    for (std::size_t i = 0; i < loop_.size(); ++i)
        loopLength += loop_.size() > 1 ? moveLength(loop_[i], loop_[(i + 1) % loop_.size()]) : 0;

    // The guide wire, pixel by pixel, each one move from the one before.
    guide_ = wirePixels(setup.guide);
    for (const PicturePixel& g : guide_)
        if (!inPiece(g.x, g.y))
            throw EStationError("the guide wire leaves the lawn of the charging station at (" +
                                std::to_string(g.x) + ", " + std::to_string(g.y) + ")");
    for (std::size_t i = 0; i < guide_.size(); ++i) {
        // Running lengths that grow with each pixel; out() needs this order for its binary search.
        guideLength_.push_back(i == 0 ? 0 : guideLength_.back() + moveLength(guide_[i - 1], guide_[i]));
        guideAt_.emplace(key(guide_[i].x, guide_[i].y), static_cast<int>(i));
    }
    // For each boundary pixel, the guide pixel on it or on one of its eight neighbours. The lowest
    // index wins, since that leaves the least of the guide wire to drive.
    loopToGuide_.assign(loop_.size(), -1);
    if (!guide_.empty())
        for (std::size_t i = 0; i < loop_.size(); ++i)
            for (int d = -1; d < 8; ++d) {
                const long long x = loop_[i].x + (d < 0 ? 0 : Dx[d]);
                const long long y = loop_[i].y + (d < 0 ? 0 : Dy[d]);
                const int g = guideIndex(x, y);
                if (g >= 0 && (loopToGuide_[i] < 0 || g < loopToGuide_[i]))
                    loopToGuide_[i] = g;
            }

    // Without a wire to follow, toWire_ stays empty and longest_ stays 0, so home() may only be
    // called for the two wire ways.
    if (way_ == WayHome::Shortest)
        return;
    toWire_ = std::make_unique<DistanceField>(lawn, way_ == WayHome::Guide ? guide_ : loop_, body);
    // The longest of the shortest ways to the wire, over all pixels of the piece.
    long double join = 0;
    for (long long y = 0; y < h; ++y)
        for (long long x = 0; x < w; ++x)
            if (inPiece(x, y))
                join = std::max(join, static_cast<long double>(toWire_->at(x, y)));
    // Ahead to where the mower stops, to the wire, along it all, and on.
    const long double ahead = std::hypot(static_cast<long double>(w), static_cast<long double>(h));
    const long double last =
        way_ == WayHome::Guide ? guideLength() : home_.at(loop_[loopStation_].x, loop_[loopStation_].y);
    longest_ = ahead + join + loopLength + last + 4;
}

int WireWays::loopIndex(long long x, long long y) const
{
    // The range check on x is needed because keys run on from row to row: with a width of 100,
    // (-1, 5) has the key 499, the same as (99, 4).
    const auto it = loopAt_.find(key(x, y));
    return it == loopAt_.end() || x < 0 || x >= width_ ? -1 : it->second;
}

int WireWays::guideIndex(long long x, long long y) const
{
    const auto it = guideAt_.find(key(x, y));
    return it == guideAt_.end() || x < 0 || x >= width_ ? -1 : it->second;
}

void WireWays::add(Way& way, long double x, long double y) const
{
    // A point equal to the last one is dropped, so callers can add a junction twice without making
    // a move of no length.
    if (!way.xs.empty() && way.xs.back() == x && way.ys.back() == y)
        return;
    way.xs.push_back(x);
    way.ys.push_back(y);
}

void WireWays::addPixels(Way& way, const std::vector<PicturePixel>& pixels) const
{
    for (const PicturePixel& p : pixels)
        add(way, static_cast<long double>(p.x), static_cast<long double>(p.y));
}

// The point `offset` pixels across from wire pixel i, or the pixel itself where that is not
// possible. The wire's direction comes from the pixels before and after i; at the ends of an open
// wire, from the one neighbour there is. Between (4, 7) and (6, 7), pixel (5, 7) with offset 3
// gives (5, 10). On the clockwise loop a positive offset therefore points inside.
PicturePixel WireWays::aside(const std::vector<PicturePixel>& wire, int i, bool loop,
                             long double offset) const
{
    const int n = static_cast<int>(wire.size());
    const PicturePixel& at = wire[i];
    if (offset == 0 || n < 2)
        return at;
    const PicturePixel& before = wire[loop ? (i + n - 1) % n : std::max(i - 1, 0)];
    const PicturePixel& after = wire[loop ? (i + 1) % n : std::min(i + 1, n - 1)];
    const long double tx = static_cast<long double>(after.x - before.x);
    const long double ty = static_cast<long double>(after.y - before.y);
    const long double length = std::hypot(tx, ty);
    // Both neighbours are the same pixel where the loop turns back at the tip of a narrow strip;
    // there is no direction to be across from.
    if (length == 0)
        return at;
    const long double x = static_cast<long double>(at.x) - ty / length * offset;
    const long double y = static_cast<long double>(at.y) + tx / length * offset;
    // Only where the whole way across from the wire is lawn.
    const long long steps = static_cast<long long>(std::ceil(std::fabs(offset) * 4));
    for (long long k = 1; k <= steps; ++k) {
        const long double f = static_cast<long double>(k) / steps;
        if (!home_.reaches(trig::roundToInt(at.x + (x - at.x) * f),
                           trig::roundToInt(at.y + (y - at.y) * f)))
            return at;
    }
    return {trig::roundToInt(x), trig::roundToInt(y)};
}

namespace {

// Does the straight way from (x0, y0) to (x1, y1) keep to pixels of the lawn?
bool clearBetween(const DistanceField& home, long double x0, long double y0, long double x1,
                  long double y1)
{
    const long double length = std::hypot(x1 - x0, y1 - y0);
    // A way of length 0 has no samples and counts as clear. The starting point itself is not
    // checked.
    const long long steps = static_cast<long long>(std::ceil(length * 4));
    for (long long k = 1; k <= steps; ++k) {
        const long double f = static_cast<long double>(k) / steps;
        if (!home.reaches(trig::roundToInt(x0 + (x1 - x0) * f), trig::roundToInt(y0 + (y1 - y0) * f)))
            return false;
    }
    return true;
}

} // namespace

void WireWays::follow(Way& way, const std::vector<PicturePixel>& wire, bool loop, int from,
                      int to, int step, long double offset) const
{
    const int n = static_cast<int>(wire.size());
    // home() starts followFrom at the maximum, so the first stretch along a wire sets it and a
    // second one, boundary then guide, keeps it.
    way.followFrom = std::min(way.followFrom, way.xs.size());
    int i = from;
    PicturePixel wirePrevious = wire[from];
    // At most n + 1 pixels, enough for one full round; from == to handles just that pixel.
    for (int moves = 0; moves <= n; ++moves) {
        const PicturePixel onWire = wire[i];
        const PicturePixel p = aside(wire, i, loop, offset);
        const long double lastX = way.xs.empty() ? static_cast<long double>(onWire.x) : way.xs.back();
        const long double lastY = way.ys.empty() ? static_cast<long double>(onWire.y) : way.ys.back();
        // Aside where the way there keeps to the lawn, else on the wire.
        if (clearBetween(home_, lastX, lastY, p.x, p.y)) {
            add(way, p.x, p.y);
        } else {
            // If not even the wire pixel can be reached straight from the last point, the way
            // first returns to the previous wire pixel, which is one move from this one.
            if (!clearBetween(home_, lastX, lastY, onWire.x, onWire.y))
                add(way, wirePrevious.x, wirePrevious.y);
            add(way, onWire.x, onWire.y);
        }
        wirePrevious = onWire;
        if (i == to)
            break;
        i = (i + step + n) % n;
    }
    // Back onto the wire itself where the corridor left it.
    add(way, wire[to].x, wire[to].y);
    way.followTo = way.xs.size();
}

// Always drives in the wire's set direction, even where the other way round is shorter. aside()
// reads the direction from the order of the pixels, not from the step, so the corridor stays
// inside when the loop is driven backwards.
void WireWays::followLoop(Way& way, int from, int to, long double offset) const
{
    way.alongBoundary = true;
    // Beyond the boundary is no lawn: the corridor lies inside, as wide.
    follow(way, loop_, true, from, to, forward_ ? 1 : -1, 2 * std::fabs(offset));
}

void WireWays::followGuide(Way& way, int from, int to, long double offset) const
{
    way.alongGuide = true;
    follow(way, guide_, false, from, to, to >= from ? 1 : -1, offset);
}

WireWays::Way WireWays::home(long double x, long double y, long double angle,
                             long double offset) const
{
    Way way;
    way.followFrom = std::numeric_limits<std::size_t>::max();
    const bool guideWay = way_ == WayHome::Guide;
    const auto onWire = [&](long long px, long long py) {
        return guideWay ? guideIndex(px, py) : loopIndex(px, py);
    };
    long long px = trig::roundToInt(x);
    long long py = trig::roundToInt(y);
    int hit = onWire(px, py);
    // On in the heading, move by move, until the wire or the lawn's end.
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    const long long most = static_cast<long long>(
        std::ceil(std::hypot(static_cast<long double>(width_), static_cast<long double>(lawn_.height())))) + 2;
    // Each point is computed from the start, not from the point before, so rounding errors do not
    // add up.
    for (long long k = 1; hit < 0 && k <= most; ++k) {
        const long double nx = x + k * c;
        const long double ny = y + k * s;
        const long long qx = trig::roundToInt(nx);
        const long long qy = trig::roundToInt(ny);
        if (!home_.reaches(qx, qy))
            break;
        add(way, nx, ny);
        hit = onWire(qx, qy);
        // A diagonal move crosses a wire that runs across it diagonally.
        if (hit < 0 && qx != px && qy != py) {
            // From (3, 3) to (4, 4) the mower passes between wire pixels (4, 3) and (3, 4) without
            // touching either, so both corners are tried.
            hit = onWire(qx, py);
            if (hit < 0)
                hit = onWire(px, qy);
        }
        px = qx;
        py = qy;
    }
    // Onto the centre of the pixel the mower stopped on: every way on from
    // there goes between pixel centres.
    add(way, static_cast<long double>(px), static_cast<long double>(py));
    if (hit < 0 && guideWay) {
        // Stopped at the outer edge: along the boundary to the guide wire.
        int at = loopIndex(px, py);
        for (int d = 0; d < 8 && at < 0; ++d)
            at = loopIndex(px + Dx[d], py + Dy[d]);
        const int n = static_cast<int>(loop_.size());
        if (at >= 0) {
            // Looks ahead along the loop for the first pixel beside the guide wire, at most one
            // round. Points are added only once one is found.
            for (int moves = 0, i = at; moves < n; ++moves) {
                if (loopToGuide_[i] >= 0) {
                    add(way, loop_[at].x, loop_[at].y);
                    followLoop(way, at, i, offset);
                    hit = loopToGuide_[i];
                    break;
                }
                i = forward_ ? (i + 1) % n : (i + n - 1) % n;
            }
        }
    }
    if (hit < 0) {
        // Inside the lawn, or along a boundary that never meets the guide:
        // the shortest way to the wire.
        const std::vector<PicturePixel> pixels = toWire_->wayHome(px, py);
        addPixels(way, pixels);
        const PicturePixel end = pixels.empty() ? PicturePixel{px, py} : pixels.back();
        hit = onWire(end.x, end.y);
    }
    if (guideWay) {
        // The hit can lie beside the mower's pixel, so the wire pixel itself is added before
        // following starts.
        add(way, guide_[hit].x, guide_[hit].y);
        followGuide(way, hit, 0, offset);
    } else {
        add(way, loop_[hit].x, loop_[hit].y);
        followLoop(way, hit, loopStation_, offset);
        const PicturePixel join = loop_[loopStation_];
        // Added after followLoop() has set followTo, so this last part does not count as following
        // a wire.
        addPixels(way, home_.wayHome(join.x, join.y));
    }
    if (way.followFrom > way.followTo)
        way.followFrom = way.followTo;
    return way;
}

WireWays::Way WireWays::out(long double distance, long double offset) const
{
    Way way;
    if (guide_.size() < 2)
        return way;
    // The first guide pixel at or beyond the distance: with lengths 0, 1, 2, 3 a distance of 2.5
    // goes to pixel 3. A distance of 0 or less gives an empty way.
    const auto it = std::lower_bound(guideLength_.begin(), guideLength_.end(), distance);
    const int to = it == guideLength_.end() ? static_cast<int>(guide_.size()) - 1
                                            : static_cast<int>(it - guideLength_.begin());
    if (to == 0)
        return way;
    followGuide(way, 0, to, offset);
    // The mower stands on the station, the wire's first pixel.
    if (!way.xs.empty() && way.xs.front() == guide_[0].x && way.ys.front() == guide_[0].y) {
        way.xs.erase(way.xs.begin());
        way.ys.erase(way.ys.begin());
        way.followTo = way.xs.size();
    }
    way.followFrom = 0;
    return way;
}
