/*
 * Records a mower's route as a compact byte string and plays it back. The writing calls append
 * runs of unit moves, jumps to pixel centres, lane pieces and straight runs, and keep the route's
 * end and step count up to date. Many values are stored relative to the last end or the last lane,
 * so the bytes only decode in order from the start, with the same angle and lane settings. Cursor
 * walks a route by steps, even while it grows; Reader hands out whole operations, which copy and
 * append write into another route. setLanes has to come before lane pieces are written.
 */
#include "core/lanes/lanesroute.h"

#include "core/trig.h"

#include <algorithm>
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

// False for a NaN, which equals nothing. The result feeds endWhole_, which tells move whether the
// route already stands on a pixel centre.
bool isWhole(long double v)
{
    return std::floor(v) == v;
}

} // namespace

LanesRoute::LanesRoute(long double startX, long double startY, long double laneAngleRadians)
    : startX_(startX), startY_(startY), endX_(startX), endY_(startY),
      endWhole_(isWhole(startX) && isWhole(startY))
{
    if (!std::isfinite(laneAngleRadians))
        throw std::invalid_argument("LanesRoute: the lane angle is not a number");
    // Brings the angle into 0 up to 2 pi: -pi / 2 gives floor(-0.25) = -1 and so 3 pi / 2. A tiny
    // negative angle can round up to 2 pi itself, which the next check turns into 0.
    long double a = laneAngleRadians - Pi * 2 * std::floor(laneAngleRadians / (Pi * 2));
    if (!(a >= 0 && a < Pi * 2))
        a = 0;
    long double s = 0, c = 1;
    trig::sincos(a, s, c);
    // Snaps sine, cosine and angle together, so that lanes along the rows or columns get factors
    // of exactly 0 and 1 or -1. Otherwise the samples of such lanes would lie slightly off the
    // pixel centres and fail the exact comparisons made later.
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
    // The heading of a lane driven towards smaller u, kept in the same range: 3 pi / 2 becomes 5
    // pi / 2 and then pi / 2.
    reverse_ = a + Pi;
    if (reverse_ >= Pi * 2)
        reverse_ = reverse_ - Pi * 2;
}

long double LanesRoute::moveHeading(GridSearch::Direction d)
{
    return MoveHeading[d];
}

// Heading from one point to another, with y growing downwards as in the picture. atan2 gives
// negative angles for the upper half, which are shifted by a full turn: straight up is -pi / 2 and
// becomes 3 pi / 2.
long double LanesRoute::heading(long double x0, long double y0, long double x1, long double y1)
{
    long double h = std::atan2(y1 - y0, x1 - x0);
    if (h < 0)
        h = h + Pi * 2;
    return std::isfinite(h) ? h : 0; // from a start that is not a number
}

// Rounds a route end to the pixel that relative targets are counted from. Writer and readers both
// use it on the same position, so they get the same origin. On false, rx and ry are left as they
// were; the limit keeps the conversion to an integer in range.
bool LanesRoute::nearTo(long double endX, long double endY, long long& rx, long long& ry)
{
    constexpr long double Far = 0x1p52L;
    if (!(std::fabs(endX) < Far && std::fabs(endY) < Far)) // also not a number
        return false;
    rx = trig::roundToInt(endX);
    ry = trig::roundToInt(endY);
    return true;
}

// Writes seven bits per byte, lowest first, with the high bit set on all bytes but the last: 300
// becomes 0xAC, 0x02. Zero takes one byte.
void LanesRoute::putNumber(std::uint64_t v)
{
    for (; v >= 0x80; v >>= 7)
        ops_.push_back(static_cast<std::uint8_t>(v | 0x80));
    ops_.push_back(static_cast<std::uint8_t>(v));
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
void LanesRoute::putSigned(std::int64_t v)
{
    putNumber((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

// Reads what putNumber wrote and leaves `at` behind it. It also accepts a number padded with empty
// high groups, which setLineCount relies on. There is no end check: `at` must stand on a complete
// number.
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

// Undoes putSigned: 5 is halved to 2, and its odd lowest bit flips all bits, giving -3.
std::int64_t LanesRoute::getSigned(const std::uint8_t* bytes, std::size_t& at)
{
    const std::uint64_t v = getNumber(bytes, at);
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Sets where lane 0 lies across the lanes and how far apart they are. Stored pieces hold only lane
// numbers, so changing this once lanes are recorded would move them.
void LanesRoute::setLanes(long double firstV, int spacing)
{
    firstV_ = firstV;
    spacing_ = spacing;
    lanesSet_ = true;
}

// Jumps to a pixel centre as a single step, whatever the distance; nothing is recorded if the
// route already ends there. The target is stored as an offset from the rounded end, or in full
// when the end is too far out for nearTo.
void LanesRoute::stepTo(long long x, long long y)
{
    const auto fx = static_cast<long double>(x);
    const auto fy = static_cast<long double>(y);
    if (endX_ == fx && endY_ == fy)
        return;
    // Has to come before anything is pushed: dropping an empty straight run cuts the bytes back to
    // its start, and would take newer operations with it.
    endLine();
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
    endWhole_ = true;
}

// Adds one unit move. A run is one byte: the direction in the low two bits, the count less one
// above them. Three moves right are 8, and a fourth makes it 12. Runs start on a pixel centre, so
// from any other end a step to the rounded position is recorded, and counted, first.
void LanesRoute::move(GridSearch::Direction d)
{
    if (!endWhole_)
        stepTo(trig::roundToInt(endX_), trig::roundToInt(endY_));
    endLine();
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

// Same result as calling move(d) `count` times, but fills each run at once. The first single move
// deals with an end off the pixel centres and makes sure that lastRun_ points at a run in this
// direction.
void LanesRoute::move(GridSearch::Direction d, std::uint64_t count)
{
    if (count == 0)
        return;
    move(d);
    for (--count; count > 0;) {
        // The last operation is now a run of moves that way.
        const std::uint64_t room = MaxRun - 1 - (ops_[lastRun_] >> 2);
        const std::uint64_t add = std::min(room, count);
        // The run is full, so a single move opens the next one.
        if (add == 0) {
            move(d);
            --count;
            continue;
        }
        ops_[lastRun_] = static_cast<std::uint8_t>(ops_[lastRun_] + 4 * add);
        count -= add;
        steps_ += add;
        endX_ = endX_ + static_cast<long double>(MoveDx[d] * static_cast<long long>(add));
        endY_ = endY_ + static_cast<long double>(MoveDy[d] * static_cast<long long>(add));
    }
}

// Records lane k from fromU to toU, both included. If the route does not end exactly on the first
// sample, one extra step joins it. From elsewhere, u = 10 to 25 is 15 + 1 = 16 steps; a piece of
// no length that needs no joining is not recorded.
void LanesRoute::lane(std::uint64_t k, long long fromU, long long toU)
{
    const long double v = laneV(k);
    const auto u0 = static_cast<long double>(fromU);
    const bool joins = !(laneX(u0, v) == endX_ && laneY(u0, v) == endY_);
    const auto length = static_cast<std::uint64_t>(toU >= fromU ? toU - fromU : fromU - toU);
    if (length + joins == 0)
        return;
    endLine();
    ops_.push_back(static_cast<std::uint8_t>(LaneOp | (joins ? 1 : 0) | (toU < fromU ? 2 : 0)));
    // Lane and start are stored as differences from the previous piece, and it is that piece's
    // start, not its end, that counts. After lane 3 from 25, lane 4 from 10 stores 1 and -15.
    // Cursor, Reader and copy have to track the same two values.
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
    endWhole_ = isWhole(endX_) && isWhole(endY_);
}

LanesRoute::Line::Line(long double fromX, long double fromY, long double toX, long double toY,
                       bool withHeading)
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
    // The test for more than 1 keeps a very short run, such as 1e-16 long, at one step instead of
    // none.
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
        if (withHeading)
            heading = LanesRoute::heading(fromX, fromY, toX, toY);
    }
}

// Steps made so far in the straight run at `at`. The short form has them in the low four bits of
// the operation byte, the others in a number right behind it.
std::uint64_t LanesRoute::lineCount(const std::uint8_t* ops, std::size_t at)
{
    if (ops[at] >= LineShortOp)
        return ops[at] & 15u;
    ++at;
    return getNumber(ops, at);
}

// Offset just behind a straight run. The short form is two bytes; the full form has two ten-byte
// coordinates after its count; the remaining forms have two numbers, whose signs do not matter for
// skipping.
std::size_t LanesRoute::lineOpEnd(const std::uint8_t* ops, std::size_t at)
{
    const std::uint8_t kind = ops[at++];
    if (kind >= LineShortOp)
        return at + 1;
    getNumber(ops, at);
    if (kind == LineOp)
        return at + 20;
    getNumber(ops, at);
    getNumber(ops, at);
    return at;
}

// Decodes the target of a straight run, with `at` already behind the count. The from point has to
// be where the run began, as the near forms hold offsets from it. nearTo's answer needs no check
// here, since beginLine picks those forms only when it succeeded.
void LanesRoute::lineEnd(std::uint8_t kind, const std::uint8_t* ops, std::size_t& at,
                         long double fromX, long double fromY, long double& x,
                         long double& y) const
{
    if (kind >= LineShortOp) {
        long long rx = 0, ry = 0;
        nearTo(fromX, fromY, rx, ry);
        const std::uint8_t d = ops[at++];
        // Extends a four-bit offset with its sign: 13 ^ 8 is 5, less 8 is -3.
        x = static_cast<long double>(rx + ((d & 15) ^ 8) - 8);
        y = static_cast<long double>(ry + ((d >> 4) ^ 8) - 8);
    } else if (kind == LineNearOp) {
        long long rx = 0, ry = 0;
        nearTo(fromX, fromY, rx, ry);
        x = static_cast<long double>(rx + getSigned(ops, at));
        y = static_cast<long double>(ry + getSigned(ops, at));
    } else if (kind == LineLaneOp) {
        const std::uint64_t k = getNumber(ops, at);
        const auto u = static_cast<long double>(getSigned(ops, at));
        x = laneX(u, laneV(k));
        y = laneY(u, laneV(k));
    } else {
        // Only the ten bytes that hold the value are stored, not the padding of a long double in
        // memory.
        std::memcpy(&x, ops + at, 10);
        std::memcpy(&y, ops + at + 10, 10);
        at += 20;
    }
}

// Finds the lane number and position whose sample is this very point, by turning the point back
// into lane coordinates and rounding. The sample is then recomputed and compared to the bit, so
// storing k and u in place of the coordinates cannot shift the target.
bool LanesRoute::laneSample(long double x, long double y, std::uint64_t& k, long long& u) const
{
    constexpr long double Far = 0x1p52L;
    if (!lanesSet_)
        return false;
    const long double along = x * cos_ + y * sin_;
    const long double lane = (y * cos_ - x * sin_ - firstV_) / spacing_;
    if (!(std::fabs(along) < Far && std::fabs(lane) < Far)) // also not a number
        return false;
    const long long nearest = trig::roundToInt(lane);
    if (nearest < 0)
        return false;
    k = static_cast<std::uint64_t>(nearest);
    u = trig::roundToInt(along);
    const auto fu = static_cast<long double>(u);
    return trig::sameBits(laneX(fu, laneV(k)), x) && trig::sameBits(laneY(fu, laneV(k)), y);
}

// Closes the open straight run, and removes its bytes if no step was made. Each call that appends
// an operation goes through here first.
void LanesRoute::endLine()
{
    if (lastLine_ != NoRun && lineMade_ == 0)
        ops_.resize(lastLine_);
    lastLine_ = NoRun;
}

// Overwrites the count in place. The bytes reserved for the full step count are all used, so the
// target behind them never moves: in a run of 300 steps, a count of 5 is written as 0x85, 0x00,
// which getNumber still reads as 5.
void LanesRoute::setLineCount(std::uint64_t count)
{
    if (ops_[lastLine_] >= LineShortOp) {
        ops_[lastLine_] = static_cast<std::uint8_t>(LineShortOp | count);
        return;
    }
    std::uint8_t* bytes = &ops_[lastLine_ + 1];
    for (std::size_t b = 0; b + 1 < lineCountBytes_; ++b, count >>= 7)
        bytes[b] = static_cast<std::uint8_t>(count | 0x80);
    bytes[lineCountBytes_ - 1] = static_cast<std::uint8_t>(count & 0x7F);
}

// Opens a straight run from the route's end and returns its number of steps. The end and the step
// count stay as they are until lineStep drives it. The target is stored at once, in the first form
// that fits: short, near, lane sample or full coordinates.
std::uint64_t LanesRoute::beginLine(long double x, long double y)
{
    const Line line(endX_, endY_, x, y);
    if (line.steps == 0)
        return 0;
    // A run begun without a step is replaced rather than kept.
    endLine();
    lastLine_ = ops_.size();
    lastRun_ = NoRun;
    ops_.push_back(LineOp);
    lineCountBytes_ = 1;
    for (std::uint64_t v = line.steps; v >= 0x80; v >>= 7)
        ++lineCountBytes_;
    ops_.resize(ops_.size() + lineCountBytes_);
    setLineCount(0);
    // A pixel centre or a lane's sample, when it is one to the bit.
    constexpr long double Far = 0x1p52L;
    long long rx = 0, ry = 0, u = 0;
    std::uint64_t k = 0;
    // The range checks come first because the conversions to integers are only defined within
    // range. The comparison to the bit ensures that the target is restored exactly.
    const bool centre = std::fabs(x) < Far && std::fabs(y) < Far &&
                        trig::sameBits(static_cast<long double>(static_cast<long long>(x)), x) &&
                        trig::sameBits(static_cast<long double>(static_cast<long long>(y)), y) &&
                        nearTo(endX_, endY_, rx, ry);
    const long long dx = centre ? static_cast<long long>(x) - rx : 0;
    const long long dy = centre ? static_cast<long long>(y) - ry : 0;
    if (centre && line.steps <= 15 && dx >= -8 && dx <= 7 && dy >= -8 && dy <= 7) {
        // With at most 15 steps one count byte was reserved; it now takes the offsets, and the
        // count moves into the operation byte. From (10, 20) to (13, 16) is 5 steps with offsets 3
        // and -4, packed as 0xC3.
        ops_.resize(lastLine_ + 2);
        ops_[lastLine_] = LineShortOp;
        ops_[lastLine_ + 1] = static_cast<std::uint8_t>((dx & 15) | (dy & 15) << 4);
    } else if (centre) {
        ops_[lastLine_] = LineNearOp;
        putSigned(dx);
        putSigned(dy);
    } else if (laneSample(x, y, k, u)) {
        ops_[lastLine_] = LineLaneOp;
        putNumber(k);
        putSigned(u);
    } else {
        const std::size_t at = ops_.size();
        ops_.resize(at + 20);
        std::memcpy(&ops_[at], &x, 10);
        std::memcpy(&ops_[at + 10], &y, 10);
    }
    line_ = line;
    lineMade_ = 0;
    return line.steps;
}

// Drives one step of the open run; false when none is open or it is finished. A run may be left
// early: its count then says how far it got, while the stored target stays the full one.
bool LanesRoute::lineStep()
{
    if (lastLine_ == NoRun || lineMade_ >= line_.steps)
        return false;
    setLineCount(++lineMade_);
    ++steps_;
    line_.at(lineMade_, endX_, endY_);
    endWhole_ = isWhole(endX_) && isWhole(endY_);
    return true;
}

// Gives the position the next lineStep would reach, without driving it.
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

// Makes sure the cursor has a step left to take, either in the current operation, if that has
// grown, or by decoding the next one. False means that the route has no more steps for now; a
// later call may succeed after more is recorded.
bool LanesRoute::Cursor::startNext()
{
    if (route_ == nullptr)
        return false;
    // Fetched anew on each call, because a growing route may move its bytes.
    const std::uint8_t* ops = route_->ops_.data();
    // A run of moves or a straight run that is the route's last operation
    // may have grown.
    if (at_ < end_ && kind_ < StepOp) {
        count_ = static_cast<std::uint64_t>(ops[at_] >> 2) + 1;
        if (inOp_ < count_)
            return true;
    }
    if (at_ < end_ && kind_ >= LineOp) {
        count_ = lineCount(ops, at_);
        if (inOp_ < count_)
            return true;
    }
    if (end_ >= route_->ops_.size())
        return false;
    // A straight run begun without a step yet may still be replaced: the
    // cursor waits for its first step.
    if (ops[end_] >= LineOp && lineCount(ops, end_) == 0)
        return false;
    at_ = end_;
    std::size_t p = at_;
    // The operation bytes are ordered: moves, steps, lanes, then straight runs with the short form
    // last. The comparisons here and in Reader depend on that order.
    kind_ = ops[p++];
    inOp_ = 0;
    if (kind_ < StepOp) {
        // Runs start on a pixel centre, where the last step ended.
        count_ = static_cast<std::uint64_t>(kind_ >> 2) + 1;
        gx_ = static_cast<long long>(x_);
        gy_ = static_cast<long long>(y_);
    } else if (kind_ < LaneOp) {
        long long rx = 0, ry = 0;
        // Full coordinates are read as offsets from 0, so both kinds of step share the code below.
        if (kind_ == StepOp || !nearTo(x_, y_, rx, ry))
            rx = ry = 0;
        stepX_ = rx + getSigned(ops, p);
        stepY_ = ry + getSigned(ops, p);
        count_ = 1;
    } else if (kind_ >= LineOp) {
        count_ = kind_ >= LineShortOp ? kind_ & 15u : getNumber(ops, p);
        long double x1 = 0, y1 = 0;
        route_->lineEnd(kind_, ops, p, x_, y_, x1, y1);
        line_ = Line(x_, y_, x1, y1);
    } else {
        laneJoins_ = (kind_ & 1) != 0;
        laneDir_ = (kind_ & 2) != 0 ? -1 : 1;
        lastLane_ += getSigned(ops, p);
        lastU_ += getSigned(ops, p);
        count_ = getNumber(ops, p) + (laneJoins_ ? 1 : 0);
        // A joining step has to land on the first sample, so the cursor starts one before it: for
        // a piece from 10 upwards it starts at 9, and the first step gives 10.
        laneU_ = laneJoins_ ? lastU_ - laneDir_ : lastU_;
        const long double v = route_->laneV(static_cast<std::uint64_t>(lastLane_));
        laneVSin_ = v * route_->sin_;
        laneVCos_ = v * route_->cos_;
        laneHeading_ = laneDir_ > 0 ? route_->angle_ : route_->reverse_;
    }
    end_ = p;
    return true;
}

// Advances by whole stretches of an operation, so the work depends on the number of operations
// rather than steps. It stops quietly at the route's end; done_ counts only the steps really
// taken.
void LanesRoute::Cursor::skip(std::uint64_t steps)
{
    while (steps > 0) {
        if (inOp_ >= count_ && !startNext())
            return;
        const std::uint64_t take = std::min(steps, count_ - inOp_);
        const auto n = static_cast<long long>(take);
        if (kind_ < StepOp) {
            const auto d = static_cast<GridSearch::Direction>(kind_ & 3);
            gx_ += MoveDx[d] * n;
            gy_ += MoveDy[d] * n;
            x_ = static_cast<long double>(gx_);
            y_ = static_cast<long double>(gy_);
        } else if (kind_ < LaneOp) {
            x_ = static_cast<long double>(stepX_);
            y_ = static_cast<long double>(stepY_);
        } else if (kind_ >= LineOp) {
            // Computed from the start of the run, not from the last position, so rounding errors
            // do not add up from call to call.
            line_.at(inOp_ + take, x_, y_);
        } else {
            laneU_ += laneDir_ * n;
            const auto u = static_cast<long double>(laneU_);
            x_ = u * route_->cos_ - laneVSin_;
            y_ = u * route_->sin_ + laneVCos_;
        }
        inOp_ += take;
        done_ += take;
        steps -= take;
    }
}

LanesRoute LanesRoute::restarted() const
{
    return startingAt(startX_, startY_);
}

// An empty route with the same angle and lanes, so that lane numbers mean the same in both.
LanesRoute LanesRoute::startingAt(long double x, long double y) const
{
    LanesRoute route(x, y, angle_);
    route.setLanes(firstV_, static_cast<int>(spacing_));
    return route;
}

// Appends the operation the reader has just returned by copying its bytes. This route has to end
// where the reader stood before it and use the same lanes, as the bytes hold offsets from there.
void LanesRoute::copy(const Reader& reader, const Operation& op)
{
    // A lane piece is stored relative to the piece before it. If that differs here, the copied
    // differences would lead to another lane, so the piece is encoded afresh.
    if (op.kind == Operation::Kind::Lane &&
        (lastLane_ != reader.laneBefore_ || lastU_ != reader.uBefore_)) {
        lane(op.lane, op.fromU, op.toU);
        return;
    }
    endLine();
    const std::vector<std::uint8_t>& from = reader.route_->ops_;
    ops_.insert(ops_.end(), from.begin() + static_cast<std::ptrdiff_t>(reader.begin_),
                from.begin() + static_cast<std::ptrdiff_t>(reader.at_));
    switch (op.kind) {
    case Operation::Kind::Moves:
        // The run stays open, so further moves the same way can extend it.
        lastRun_ = ops_.size() - 1;
        steps_ += op.count;
        endX_ = endX_ +
                static_cast<long double>(MoveDx[op.direction] * static_cast<long long>(op.count));
        endY_ = endY_ +
                static_cast<long double>(MoveDy[op.direction] * static_cast<long long>(op.count));
        break;
    case Operation::Kind::Step:
        lastRun_ = NoRun;
        ++steps_;
        endX_ = static_cast<long double>(op.x);
        endY_ = static_cast<long double>(op.y);
        endWhole_ = true;
        break;
    case Operation::Kind::Lane: {
        lastRun_ = NoRun;
        lastLane_ = static_cast<std::int64_t>(op.lane);
        lastU_ = op.fromU;
        steps_ +=
            static_cast<std::uint64_t>(op.toU >= op.fromU ? op.toU - op.fromU : op.fromU - op.toU) +
            (op.joins ? 1 : 0);
        const long double v = laneV(op.lane);
        endX_ = laneX(static_cast<long double>(op.toU), v);
        endY_ = laneY(static_cast<long double>(op.toU), v);
        endWhole_ = isWhole(endX_) && isWhole(endY_);
        break;
    }
    case Operation::Kind::Line:
        // Closed: a run begun later is an operation of its own.
        lastRun_ = NoRun;
        steps_ += op.count;
        // The stored target may lie beyond the last step driven, so the end is worked out from the
        // count.
        Line(endX_, endY_, op.toX, op.toY, false).at(op.count, endX_, endY_);
        endWhole_ = isWhole(endX_) && isWhole(endY_);
        break;
    }
}

// Empties the route but keeps its angle and lanes. The last lane and position go back to 0, the
// values Cursor and Reader also begin with; otherwise the first piece would decode wrongly.
void LanesRoute::restartAt(long double x, long double y)
{
    ops_.clear();
    lastRun_ = NoRun;
    lastLine_ = NoRun;
    lineMade_ = 0;
    lastLane_ = 0;
    lastU_ = 0;
    startX_ = endX_ = x;
    startY_ = endY_ = y;
    endWhole_ = isWhole(x) && isWhole(y);
    steps_ = 0;
}

// Replays the other route through the normal writing calls, so each operation is encoded from this
// route's own end and neighbouring runs can merge. Lane numbers are taken with this route's lanes,
// so both need the same settings.
void LanesRoute::append(const LanesRoute& more)
{
    Reader reader(more);
    Operation op;
    while (reader.next(op)) {
        switch (op.kind) {
        case Operation::Kind::Moves:
            move(op.direction, op.count);
            break;
        case Operation::Kind::Step:
            stepTo(op.x, op.y);
            break;
        case Operation::Kind::Lane:
            lane(op.lane, op.fromU, op.toU);
            break;
        case Operation::Kind::Line:
            beginLine(op.toX, op.toY);
            for (std::uint64_t i = 0; i < op.count; ++i)
                lineStep();
            break;
        }
    }
}

LanesRoute::Reader::Reader(const LanesRoute& route)
    : route_(&route), x_(route.startX_), y_(route.startY_)
{
}

// Decodes the next operation in full. Unlike Cursor it does not return to an operation that grew
// after it was read.
bool LanesRoute::Reader::next(Operation& op)
{
    const std::vector<std::uint8_t>& ops = route_->ops_;
    // A straight run without a step is no step at all.
    while (at_ < ops.size() && ops[at_] >= LineOp && lineCount(ops.data(), at_) == 0)
        at_ = lineOpEnd(ops.data(), at_);
    if (at_ >= ops.size())
        return false;
    // Remembered for copy: where the operation's bytes begin, and the lane values its differences
    // were counted from.
    begin_ = at_;
    laneBefore_ = lastLane_;
    uBefore_ = lastU_;
    const std::uint8_t kind = ops[at_++];
    if (kind < StepOp) {
        op.kind = Operation::Kind::Moves;
        op.direction = static_cast<GridSearch::Direction>(kind & 3);
        op.count = static_cast<std::uint64_t>(kind >> 2) + 1;
        x_ = x_ + static_cast<long double>(MoveDx[op.direction] * static_cast<long long>(op.count));
        y_ = y_ + static_cast<long double>(MoveDy[op.direction] * static_cast<long long>(op.count));
    } else if (kind < LaneOp) {
        long long rx = 0, ry = 0;
        if (kind == StepOp || !nearTo(x_, y_, rx, ry))
            rx = ry = 0;
        op.kind = Operation::Kind::Step;
        op.x = rx + getSigned(ops.data(), at_);
        op.y = ry + getSigned(ops.data(), at_);
        x_ = static_cast<long double>(op.x);
        y_ = static_cast<long double>(op.y);
    } else if (kind >= LineOp) {
        op.kind = Operation::Kind::Line;
        op.count = kind >= LineShortOp ? kind & 15u : getNumber(ops.data(), at_);
        route_->lineEnd(kind, ops.data(), at_, x_, y_, op.toX, op.toY);
        // Moves on to where the run really stopped, while op keeps the full target. A run of 5
        // steps left after 2 has count 2, and the next operation is decoded from that second step.
        Line(x_, y_, op.toX, op.toY, false).at(op.count, x_, y_);
    } else {
        op.kind = Operation::Kind::Lane;
        op.joins = (kind & 1) != 0;
        lastLane_ += getSigned(ops.data(), at_);
        lastU_ += getSigned(ops.data(), at_);
        const auto length = static_cast<long long>(getNumber(ops.data(), at_));
        op.lane = static_cast<std::uint64_t>(lastLane_);
        op.fromU = lastU_;
        op.toU = (kind & 2) != 0 ? lastU_ - length : lastU_ + length;
        const long double v = route_->laneV(op.lane);
        x_ = route_->laneX(static_cast<long double>(op.toU), v);
        y_ = route_->laneY(static_cast<long double>(op.toU), v);
    }
    return true;
}
