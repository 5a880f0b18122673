#include "core/lanes/lanesroute.h"

#include "core/trig.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr long double Pi = trig::Pi;

// Headings of the unit moves right, down, left and up.
const long double MoveHeading[4] = {0, Pi / 2, Pi, Pi * 3 / 2};

// A sine or cosine this small belongs to a multiple of 90 degrees that
// was meant exactly (90 degrees in radians is never exactly pi / 2).
constexpr long double Tiny = 1e-12L;

bool isWhole(long double v)
{
    return std::floor(v) == v;
}

} // namespace

LanesRoute::LanesRoute(long double startX, long double startY, long double laneAngle)
    : startX_(startX), startY_(startY), endX_(startX), endY_(startY)
{
    if (!std::isfinite(laneAngle))
        throw std::invalid_argument("LanesRoute: the lane angle is not a number");
    long double a = laneAngle - Pi * 2 * std::floor(laneAngle / (Pi * 2));
    if (!(a >= 0 && a < Pi * 2))
        a = 0;
    long double s = 0, c = 1;
    trig::sincos(a, s, c);
    if (std::fabs(s) < Tiny) {
        s = 0;
        c = c > 0 ? 1 : -1;
        a = c > 0 ? 0 : Pi;
    } else if (std::fabs(c) < Tiny) {
        c = 0;
        s = s > 0 ? 1 : -1;
        a = s > 0 ? Pi / 2 : Pi * 3 / 2;
    }
    angle_ = a;
    cos_ = c;
    sin_ = s;
    reverse_ = a + Pi;
    if (reverse_ >= Pi * 2)
        reverse_ = reverse_ - Pi * 2;
}

long double LanesRoute::moveHeading(GridSearch::Direction d)
{
    return MoveHeading[d];
}

long double LanesRoute::heading(long double x0, long double y0, long double x1, long double y1)
{
    long double h = std::atan2(y1 - y0, x1 - x0);
    if (h < 0)
        h = h + Pi * 2;
    return std::isfinite(h) ? h : 0; // from a start that is not a number
}

void LanesRoute::stepTo(long long x, long long y)
{
    const auto fx = static_cast<long double>(x);
    const auto fy = static_cast<long double>(y);
    if (endX_ == fx && endY_ == fy)
        return;
    Leg leg{LegKind::Step};
    leg.x = x;
    leg.y = y;
    leg.count = 1;
    legs_.push_back(leg);
    ++steps_;
    endX_ = fx;
    endY_ = fy;
}

void LanesRoute::move(GridSearch::Direction d)
{
    if (!isWhole(endX_) || !isWhole(endY_))
        stepTo(trig::roundToInt(endX_), trig::roundToInt(endY_));
    if (legs_.empty() || legs_.back().kind != LegKind::Moves) {
        Leg leg{LegKind::Moves};
        leg.x = static_cast<long long>(endX_);
        leg.y = static_cast<long long>(endY_);
        leg.first = moveCount_;
        legs_.push_back(leg);
    }
    if ((moveCount_ & 3) == 0)
        moves_.push_back(0);
    moves_.back() =
        static_cast<std::uint8_t>(moves_.back() | (unsigned{d} << ((moveCount_ & 3) * 2)));
    ++moveCount_;
    ++legs_.back().count;
    ++steps_;
    endX_ = endX_ + MoveDx[d];
    endY_ = endY_ + MoveDy[d];
}

void LanesRoute::lane(long double v, long long fromU, long long toU)
{
    const auto u0 = static_cast<long double>(fromU);
    const bool joins = !(laneX(u0, v) == endX_ && laneY(u0, v) == endY_);
    Leg leg{LegKind::Lane};
    leg.joins = joins;
    leg.dir = toU >= fromU ? 1 : -1;
    leg.u = fromU;
    leg.v = v;
    leg.count = static_cast<std::uint64_t>(toU >= fromU ? toU - fromU : fromU - toU) + joins;
    if (leg.count == 0)
        return;
    legs_.push_back(leg);
    steps_ += leg.count;
    const auto u1 = static_cast<long double>(toU);
    endX_ = laneX(u1, v);
    endY_ = laneY(u1, v);
}

LanesRoute::Cursor::Cursor(const LanesRoute& route)
    : route_(&route), x_(route.startX_), y_(route.startY_)
{
}
