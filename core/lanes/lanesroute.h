#pragma once

#include "core/lanes/gridsearch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The lanes mower's route: every step it drives, from its start to the end,
// each at most one pixel long. Lanes are straight runs at the lane angle;
// between them the route drives straight runs between any two points, or
// unit moves from pixel centre to pixel centre; where a lane at an angle
// begins or ends off a pixel centre, one short step joins it to the
// centre. A lane at angle a through the points
// u * (cos a, sin a) + v * (-sin a, cos a): u runs along the lane, v across
// the lanes. At a multiple of 90 degrees cos a and sin a are exactly 0 and
// +-1, so lanes lie on pixel centres and need no joining steps.
//
// The route is kept as a stream of bytes, a few a lane and one for up to 32
// moves the same way, so that it costs well under a byte a step: a plan
// whose lanes break at every few pixels is made of hundreds of thousands
// of pieces.
class LanesRoute {
public:
    // A straight run from (x0, y0) to (x1, y1): steps one pixel long along
    // it, the last one shorter, all with one heading.
    struct Line {
        long double x0 = 0, y0 = 0; // start
        long double x1 = 0, y1 = 0; // end
        long double ux = 0, uy = 0; // one pixel along it
        long double heading = 0;    // radians, in [0, 2 pi)
        std::uint64_t steps = 0;    // to its end; 0 when it starts there

        Line() = default;
        // Without `withHeading` the heading is left 0: an arctangent that
        // a check of where the steps end does not need.
        Line(long double fromX, long double fromY, long double toX, long double toY,
             bool withHeading = true);
        // Where step `i` (from 1) ends.
        void at(std::uint64_t i, long double& x, long double& y) const
        {
            if (i >= steps) {
                x = x1;
                y = y1;
                return;
            }
            const auto d = static_cast<long double>(i);
            x = d * ux + x0;
            y = d * uy + y0;
        }
    };

    // The mower starts at (startX, startY); lanes run at `laneAngleRadians`
    // radians (from +X towards +Y), any value.
    LanesRoute(long double startX, long double startY, long double laneAngleRadians);

    long double laneAngleRadians() const { return angle_; } // in [0, 2 pi)
    long double laneCos() const { return cos_; }
    long double laneSin() const { return sin_; }
    // The point u along and v across the lanes, in picture pixels.
    long double laneX(long double u, long double v) const { return u * cos_ - v * sin_; }
    long double laneY(long double u, long double v) const { return u * sin_ + v * cos_; }

    // Lane k lies at v = firstV + k * spacing across. Set once, before the
    // first lane: straight runs to a lane's sample made after it are kept
    // as that sample.
    void setLanes(long double firstV, int spacing);
    long double laneV(std::uint64_t k) const
    {
        return firstV_ + static_cast<long double>(k) * spacing_;
    }

    // Building, each from where the route ends so far.
    // One step to the centre of pixel (x, y), unless the route ends there.
    void stepTo(long long x, long long y);
    // A unit move from the pixel centre where the route ends (joined to it
    // first when the route ends off one).
    void move(GridSearch::Direction d);
    // `count` such moves the same way.
    void move(GridSearch::Direction d, std::uint64_t count);
    // Along lane k from u = fromU to u = toU, one step per unit of u; the
    // first step goes onto the lane at fromU unless the route ends there.
    void lane(std::uint64_t k, long long fromU, long long toU);
    // Starts a straight run from where the route ends to (x, y), without a
    // step yet; lineStep adds them one by one. Returns its steps in all
    // (0: the route ends there, and nothing is started).
    std::uint64_t beginLine(long double x, long double y);
    // The next step of the run begun last; false when it is at its end.
    bool lineStep();
    // Where that step would end; false when the run is at its end.
    bool peekLineStep(long double& x, long double& y) const;

    std::uint64_t steps() const { return steps_; }
    // Where the route ends so far.
    long double endX() const { return endX_; }
    long double endY() const { return endY_; }
    // Bytes the route keeps.
    std::size_t bytes() const { return ops_.capacity(); }
    // Room for `n` bytes in all, taken at once: memory not yet written
    // costs nothing, where growing by doubling holds the old bytes and a
    // copy of them for a moment.
    void reserve(std::size_t n) { ops_.reserve(n); }
    // A route with the same lanes and no step yet, from the same start or
    // from (x, y).
    LanesRoute restarted() const;
    LanesRoute startingAt(long double x, long double y) const;
    // Empties the route (its memory kept) to start again from (x, y).
    void restartAt(long double x, long double y);
    // The steps of `more`, a route that starts where this one ends, made
    // again at its end: the same steps, to the bit.
    void append(const LanesRoute& more);

    // One operation of the route, as a Reader gives it back.
    struct Operation {
        enum class Kind : std::uint8_t { Moves, Step, Lane, Line };
        Kind kind = Kind::Moves;
        GridSearch::Direction direction = GridSearch::Right; // Moves: `count` moves that way
        std::uint64_t count = 0;                             // Line: `count` steps towards
        long double toX = 0;                                 // (toX, toY)
        long double toY = 0;
        long long x = 0; // Step: to the centre of pixel (x, y)
        long long y = 0;
        std::uint64_t lane = 0; // Lane: along lane `lane` from fromU to toU,
        long long fromU = 0;    // its first step onto the lane when it joins
        long long toU = 0;
        bool joins = false;
    };
    // Reads the route operation by operation: making the same moves, steps,
    // lanes and straight runs again, in order, makes the same route.
    class Reader {
    public:
        explicit Reader(const LanesRoute& route);
        bool next(Operation& op);

    private:
        friend class LanesRoute;
        const LanesRoute* route_;
        std::size_t begin_ = 0;       // the last operation's bytes
        std::int64_t laneBefore_ = 0; // the lane and u its lane is told against
        std::int64_t uBefore_ = 0;
        std::size_t at_ = 0;
        long double x_; // where the route ends so far
        long double y_;
        std::int64_t lastLane_ = 0;
        std::int64_t lastU_ = 0;
    };
    // The operation `reader` read last, `op`, at the end of this route,
    // which ends where the reader's route did before it: its bytes copied
    // when they tell the same here.
    void copy(const Reader& reader, const Operation& op);

    // Reads the route step by step.
    class Cursor {
    public:
        Cursor() = default;
        explicit Cursor(const LanesRoute& route);
        // The next step: where it ends (pixels) and its heading (radians,
        // the direction of travel). False at the end of the route, and
        // nothing written (the route may grow after that, and the cursor
        // then goes on).
        bool next(long double& x, long double& y, long double& heading);
        // Passes up to `steps` steps at once, operation by operation.
        void skip(std::uint64_t steps);
        std::uint64_t stepsDone() const { return done_; }
        // Where the last step ended (the start before the first).
        long double x() const { return x_; }
        long double y() const { return y_; }

    private:
        // Reads the operation at end_; false at the end of the route.
        bool startNext();

        const LanesRoute* route_ = nullptr;
        std::size_t at_ = 0;      // the current operation's first byte
        std::size_t end_ = 0;     // the byte after it
        std::uint64_t count_ = 0; // its steps
        std::uint64_t inOp_ = 0;  // of which made
        std::uint8_t kind_ = 0;
        long long gx_ = 0; // pixel of the last unit move in a run of moves
        long long gy_ = 0;
        long long stepX_ = 0; // where a step goes
        long long stepY_ = 0;
        long double x_ = 0; // position after the last step
        long double y_ = 0;
        std::int64_t lastLane_ = 0; // the last lane read, and where it began
        std::int64_t lastU_ = 0;
        long long laneU_ = 0;      // the current lane's last sample
        int laneDir_ = 1;          // +1 or -1 along u
        bool laneJoins_ = false;   // its first step goes onto it
        long double laneVSin_ = 0; // its v * sin and v * cos
        long double laneVCos_ = 0;
        long double laneHeading_ = 0;
        Line line_; // the current straight run
        std::uint64_t done_ = 0;
    };

private:
    // The operations, by their first byte:
    // 0x00-0x7F  a run of moves: direction in bits 0-1, length less one in
    //            bits 2-6;
    // 0x80       a step to a pixel: x and y follow;
    // 0x81       a step to a pixel near the route's end: x and y less the
    //            end's rounded coordinates follow;
    // 0x84-0x87  a lane: bit 0 when its first step joins it, bit 1 when it
    //            runs towards lower u; the lane and its first u, each less
    //            those of the lane before, and its length in samples follow;
    // 0x88-0x8A  a straight run from where the last step ended: its steps
    //            made so far follow, padded to the bytes its whole length
    //            needs so that the count grows in place, then its end:
    //            0x88 its x and y, ten bytes each; 0x89 a pixel centre, x
    //            and y less the rounded coordinates of the run's start;
    //            0x8A a lane's sample, the lane and u. A lawn with
    //            obstacles every few pixels is driven round in runs of a
    //            few steps each, most of the route's operations.
    // 0x90-0x9F  a straight run of up to 15 steps to a pixel centre at most
    //            8 pixels from its start: its steps made so far in bits
    //            0-3 (which grow in place), and a byte with x and y less
    //            the rounded start, -8 to 7, in bits 0-3 and 4-7.
    // Numbers that follow are variable-length, seven bits a byte, signed
    // ones zigzag-coded.
    static constexpr std::uint8_t StepOp = 0x80;
    static constexpr std::uint8_t StepNearOp = 0x81;
    static constexpr std::uint8_t LaneOp = 0x84;
    static constexpr std::uint8_t LineOp = 0x88;
    static constexpr std::uint8_t LineNearOp = 0x89;
    static constexpr std::uint8_t LineLaneOp = 0x8A;
    static constexpr std::uint8_t LineShortOp = 0x90;
    static constexpr int MaxRun = 32;
    static constexpr int MoveDx[4] = {1, 0, -1, 0};
    static constexpr int MoveDy[4] = {0, 1, 0, -1};
    static constexpr std::size_t NoRun = static_cast<std::size_t>(-1);
    // The heading of a unit move.
    static long double moveHeading(GridSearch::Direction d);
    // The heading of a step from (x0, y0) to (x1, y1), in [0, 2 pi).
    static long double heading(long double x0, long double y0, long double x1, long double y1);
    // Whether a step to (x, y) is told as one near the end, which it then
    // takes as its reference (rx, ry).
    static bool nearTo(long double endX, long double endY, long long& rx, long long& ry);

    void putNumber(std::uint64_t v);
    void putSigned(std::int64_t v);
    static std::uint64_t getNumber(const std::uint8_t* bytes, std::size_t& at);
    static std::int64_t getSigned(const std::uint8_t* bytes, std::size_t& at);
    // The steps of the straight run whose operation begins at `at`.
    static std::uint64_t lineCount(const std::uint8_t* ops, std::size_t at);
    // Where that operation's bytes end.
    static std::size_t lineOpEnd(const std::uint8_t* ops, std::size_t at);
    // The end of a straight run of kind `kind` from (fromX, fromY), its
    // bytes from `at` on (after the count), passed.
    void lineEnd(std::uint8_t kind, const std::uint8_t* ops, std::size_t& at, long double fromX,
                 long double fromY, long double& x, long double& y) const;
    // Is (x, y) the sample u of lane k, to the bit?
    bool laneSample(long double x, long double y, std::uint64_t& k, long long& u) const;
    void setLineCount(std::uint64_t count);
    // Before another operation: a straight run begun without a step is
    // dropped, and one with steps is closed.
    void endLine();

    long double angle_;
    long double cos_;
    long double sin_;
    long double reverse_; // the heading against the lanes
    long double startX_;
    long double startY_;
    long double firstV_ = 0;
    long double spacing_ = 1;
    bool lanesSet_ = false;
    std::vector<std::uint8_t> ops_;
    std::size_t lastRun_ = NoRun; // the last operation when it is a run of moves
    std::size_t lastLine_ = NoRun; // the last operation when it is a straight run
    Line line_;                    // that run
    std::uint64_t lineMade_ = 0;   // its steps made
    std::size_t lineCountBytes_ = 0; // the bytes of its count
    std::int64_t lastLane_ = 0;
    std::int64_t lastU_ = 0;
    long double endX_;
    long double endY_;
    bool endWhole_; // the route ends on a pixel centre
    std::uint64_t steps_ = 0;
};

// Inline: the run calls it at every step.
[[gnu::always_inline]] inline bool LanesRoute::Cursor::next(long double& toX, long double& toY,
                                                            long double& toHeading)
{
    if (inOp_ >= count_ && !startNext())
        return false;
    long double x = 0, y = 0, heading = 0;
    if (kind_ < StepOp) { // a run of moves
        const auto d = static_cast<GridSearch::Direction>(kind_ & 3);
        gx_ += LanesRoute::MoveDx[d];
        gy_ += LanesRoute::MoveDy[d];
        x = static_cast<long double>(gx_);
        y = static_cast<long double>(gy_);
        heading = LanesRoute::moveHeading(d);
    } else if (kind_ < LaneOp) { // a step
        x = static_cast<long double>(stepX_);
        y = static_cast<long double>(stepY_);
        heading = LanesRoute::heading(x_, y_, x, y);
    } else if (kind_ >= LineOp) {
        line_.at(inOp_ + 1, x, y);
        heading = line_.heading;
    } else { // laneX and laneY, with what stays the same along the lane taken once
        laneU_ += laneDir_;
        const auto u = static_cast<long double>(laneU_);
        x = u * route_->cos_ - laneVSin_;
        y = u * route_->sin_ + laneVCos_;
        heading = laneJoins_ && inOp_ == 0 ? LanesRoute::heading(x_, y_, x, y) : laneHeading_;
    }
    x_ = x;
    y_ = y;
    ++inOp_;
    ++done_;
    toX = x;
    toY = y;
    toHeading = heading;
    return true;
}
