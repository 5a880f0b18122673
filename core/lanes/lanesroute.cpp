#include "core/lanes/lanesroute.h"

#include "core/trig.h"

#include <cmath>
#include <cstring>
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
    lastLine_ = NoRun;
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
        lastLine_ = NoRun;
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
    lastLine_ = NoRun;
    steps_ += length + joins;
    const auto u1 = static_cast<long double>(toU);
    endX_ = laneX(u1, v);
    endY_ = laneY(u1, v);
}

LanesRoute::Line::Line(long double fromX, long double fromY, long double toX, long double toY)
    : x0(fromX), y0(fromY), x1(toX), y1(toY)
{
    const long double dx = toX - fromX, dy = toY - fromY;
    const long double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !std::isfinite(length))
        return;
    // A length a rounding error above a whole number of pixels is that
    // number of steps, the last a rounding error longer than a pixel, not
    // one more step of no length.
    const long double whole = std::ceil(length);
    steps = static_cast<std::uint64_t>(whole > 1 && length - (whole - 1) < 1e-15L ? whole - 1
                                                                                 : whole);
    // Along the picture's axes the heading is that of a unit move, exactly.
    if (dy == 0) {
        ux = dx > 0 ? 1 : -1;
        heading = MoveHeading[dx > 0 ? GridSearch::Right : GridSearch::Left];
    } else if (dx == 0) {
        uy = dy > 0 ? 1 : -1;
        heading = MoveHeading[dy > 0 ? GridSearch::Down : GridSearch::Up];
    } else {
        ux = dx / length;
        uy = dy / length;
        heading = LanesRoute::heading(fromX, fromY, toX, toY);
    }
}

std::uint64_t LanesRoute::lineCount(const std::uint8_t* op)
{
    std::uint64_t count = 0;
    for (int b = 0; b < 8; ++b)
        count |= static_cast<std::uint64_t>(op[1 + b]) << (8 * b);
    return count;
}

void LanesRoute::setLineCount(std::uint64_t count)
{
    for (int b = 0; b < 8; ++b)
        ops_[lastLine_ + 1 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(count >> (8 * b));
}

std::uint64_t LanesRoute::beginLine(long double x, long double y)
{
    const Line line(endX_, endY_, x, y);
    if (line.steps == 0)
        return 0;
    // A run begun without a step is replaced rather than kept.
    if (lastLine_ != NoRun && lineMade_ == 0)
        ops_.resize(lastLine_);
    lastLine_ = ops_.size();
    lastRun_ = NoRun;
    ops_.resize(ops_.size() + LineBytes);
    ops_[lastLine_] = LineOp;
    std::memcpy(&ops_[lastLine_ + 9], &x, 10);
    std::memcpy(&ops_[lastLine_ + 19], &y, 10);
    line_ = line;
    lineMade_ = 0;
    return line.steps;
}

bool LanesRoute::lineStep()
{
    if (lastLine_ == NoRun || lineMade_ >= line_.steps)
        return false;
    setLineCount(++lineMade_);
    ++steps_;
    line_.at(lineMade_, endX_, endY_);
    return true;
}

bool LanesRoute::peekLineStep(long double& x, long double& y) const
{
    if (lastLine_ == NoRun || lineMade_ >= line_.steps)
        return false;
    line_.at(lineMade_ + 1, x, y);
    return true;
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
    // A run of moves or a straight run that is the route's last operation
    // may have grown.
    if (at_ < end_ && kind_ < StepOp) {
        count_ = static_cast<std::uint64_t>(ops[at_] >> 2) + 1;
        if (inOp_ < count_)
            return true;
    }
    if (at_ < end_ && kind_ == LineOp) {
        count_ = lineCount(ops + at_);
        if (inOp_ < count_)
            return true;
    }
    if (end_ >= route_->ops_.size())
        return false;
    // A straight run begun without a step yet may still be replaced: the
    // cursor waits for its first step.
    if (ops[end_] == LineOp && lineCount(ops + end_) == 0)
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
    } else if (kind_ == LineOp) {
        long double x1 = 0, y1 = 0;
        std::memcpy(&x1, ops + p + 8, 10);
        std::memcpy(&y1, ops + p + 18, 10);
        line_ = Line(x_, y_, x1, y1);
        count_ = lineCount(ops + at_);
        p = at_ + LineBytes;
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
