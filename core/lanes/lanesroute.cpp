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

bool LanesRoute::nearTo(long double endX, long double endY, long long& rx, long long& ry)
{
    constexpr long double Far = 0x1p52L;
    if (!(std::fabs(endX) < Far && std::fabs(endY) < Far)) // also not a number
        return false;
    rx = trig::roundToInt(endX);
    ry = trig::roundToInt(endY);
    return true;
}

void LanesRoute::putNumber(std::uint64_t v)
{
    for (; v >= 0x80; v >>= 7)
        ops_.push_back(static_cast<std::uint8_t>(v | 0x80));
    ops_.push_back(static_cast<std::uint8_t>(v));
}

void LanesRoute::putSigned(std::int64_t v)
{
    putNumber((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

std::uint64_t LanesRoute::getNumber(const std::uint8_t* bytes, std::size_t& at)
{
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = bytes[at++];
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80)
            return v;
    }
}

std::int64_t LanesRoute::getSigned(const std::uint8_t* bytes, std::size_t& at)
{
    const std::uint64_t v = getNumber(bytes, at);
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

void LanesRoute::setLanes(long double firstV, int spacing)
{
    firstV_ = firstV;
    spacing_ = spacing;
}

void LanesRoute::stepTo(long long x, long long y)
{
    const auto fx = static_cast<long double>(x);
    const auto fy = static_cast<long double>(y);
    if (endX_ == fx && endY_ == fy)
        return;
    long long rx = 0, ry = 0;
    if (nearTo(endX_, endY_, rx, ry)) {
        ops_.push_back(StepNearOp);
        putSigned(x - rx);
        putSigned(y - ry);
    } else {
        ops_.push_back(StepOp);
        putSigned(x);
        putSigned(y);
    }
    lastRun_ = NoRun;
    ++steps_;
    endX_ = fx;
    endY_ = fy;
}

void LanesRoute::move(GridSearch::Direction d)
{
    if (!isWhole(endX_) || !isWhole(endY_))
        stepTo(trig::roundToInt(endX_), trig::roundToInt(endY_));
    if (lastRun_ != NoRun && (ops_[lastRun_] & 3) == d && (ops_[lastRun_] >> 2) + 1 < MaxRun) {
        ops_[lastRun_] = static_cast<std::uint8_t>(ops_[lastRun_] + 4);
    } else {
        lastRun_ = ops_.size();
        ops_.push_back(d);
    }
    ++steps_;
    endX_ = endX_ + MoveDx[d];
    endY_ = endY_ + MoveDy[d];
}

void LanesRoute::lane(std::uint64_t k, long long fromU, long long toU)
{
    const long double v = laneV(k);
    const auto u0 = static_cast<long double>(fromU);
    const bool joins = !(laneX(u0, v) == endX_ && laneY(u0, v) == endY_);
    const auto length = static_cast<std::uint64_t>(toU >= fromU ? toU - fromU : fromU - toU);
    if (length + joins == 0)
        return;
    ops_.push_back(static_cast<std::uint8_t>(LaneOp | (joins ? 1 : 0) | (toU < fromU ? 2 : 0)));
    putSigned(static_cast<std::int64_t>(k) - lastLane_);
    putSigned(fromU - lastU_);
    putNumber(length);
    lastLane_ = static_cast<std::int64_t>(k);
    lastU_ = fromU;
    lastRun_ = NoRun;
    steps_ += length + joins;
    const auto u1 = static_cast<long double>(toU);
    endX_ = laneX(u1, v);
    endY_ = laneY(u1, v);
}

LanesRoute::Cursor::Cursor(const LanesRoute& route)
    : route_(&route), x_(route.startX_), y_(route.startY_)
{
}

bool LanesRoute::Cursor::startNext()
{
    if (route_ == nullptr)
        return false;
    const std::uint8_t* ops = route_->ops_.data();
    // A run of moves that is the route's last operation may have grown.
    if (at_ < end_ && kind_ < StepOp) {
        count_ = static_cast<std::uint64_t>(ops[at_] >> 2) + 1;
        if (inOp_ < count_)
            return true;
    }
    if (end_ >= route_->ops_.size())
        return false;
    at_ = end_;
    std::size_t p = at_;
    kind_ = ops[p++];
    inOp_ = 0;
    if (kind_ < StepOp) {
        // Runs start on a pixel centre, where the last step ended.
        count_ = static_cast<std::uint64_t>(kind_ >> 2) + 1;
        gx_ = static_cast<long long>(x_);
        gy_ = static_cast<long long>(y_);
    } else if (kind_ < LaneOp) {
        long long rx = 0, ry = 0;
        if (kind_ == StepOp || !nearTo(x_, y_, rx, ry))
            rx = ry = 0;
        stepX_ = rx + getSigned(ops, p);
        stepY_ = ry + getSigned(ops, p);
        count_ = 1;
    } else {
        laneJoins_ = (kind_ & 1) != 0;
        laneDir_ = (kind_ & 2) != 0 ? -1 : 1;
        lastLane_ += getSigned(ops, p);
        lastU_ += getSigned(ops, p);
        count_ = getNumber(ops, p) + (laneJoins_ ? 1 : 0);
        laneU_ = laneJoins_ ? lastU_ - laneDir_ : lastU_;
        const long double v = route_->laneV(static_cast<std::uint64_t>(lastLane_));
        laneVSin_ = v * route_->sin_;
        laneVCos_ = v * route_->cos_;
        laneHeading_ = laneDir_ > 0 ? route_->angle_ : route_->reverse_;
    }
    end_ = p;
    return true;
}
