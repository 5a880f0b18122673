#pragma once

#include "core/lanes/gridsearch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The lanes mower's route: every step it drives, from its start to the end,
// each at most one pixel long. Lanes are straight runs at the lane angle,
// kept as their ends; everything between them is unit moves from pixel
// centre to pixel centre, kept at two bits a move; where a lane at an angle
// begins or ends off a pixel centre, one short step joins it to the centre.
// A lane at angle a through the points u * (cos a, sin a) + v * (-sin a,
// cos a): u runs along the lane, v across the lanes. At a multiple of 90
// degrees cos a and sin a are exactly 0 and +-1, so lanes lie on pixel
// centres and need no joining steps.
class LanesRoute {
public:
    // The mower starts at (startX, startY); lanes run at `laneAngle`
    // radians (from +X towards +Y), any value.
    LanesRoute(long double startX, long double startY, long double laneAngle);

    long double laneAngle() const { return angle_; } // in [0, 2 pi)
    long double laneCos() const { return cos_; }
    long double laneSin() const { return sin_; }
    // The point u along and v across the lanes, in picture pixels.
    long double laneX(long double u, long double v) const { return u * cos_ - v * sin_; }
    long double laneY(long double u, long double v) const { return u * sin_ + v * cos_; }

    // Building, each from where the route ends so far.
    // One step to the centre of pixel (x, y), unless the route ends there.
    void stepTo(long long x, long long y);
    // A unit move from the pixel centre where the route ends (joined to it
    // first when the route ends off one).
    void move(GridSearch::Direction d);
    // Along the lane at v from u = fromU to u = toU, one step per unit of u;
    // the first step goes onto the lane at fromU unless the route ends there.
    void lane(long double v, long long fromU, long long toU);

    std::uint64_t steps() const { return steps_; }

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
        std::uint64_t stepsDone() const { return done_; }
        // Where the last step ended (the start before the first).
        long double x() const { return x_; }
        long double y() const { return y_; }

    private:
        const LanesRoute* route_ = nullptr;
        std::size_t leg_ = 0;
        std::uint64_t inLeg_ = 0; // steps of the current leg already made
        long long gx_ = 0;        // pixel of the last unit move in a run of moves
        long long gy_ = 0;
        long double x_ = 0; // position after the last step
        long double y_ = 0;
        long long laneU_ = 0;      // the current lane's last sample
        long double laneVSin_ = 0; // its v * sin and v * cos
        long double laneVCos_ = 0;
        long double laneHeading_ = 0;
        std::uint64_t done_ = 0;
    };

private:
    enum class LegKind : std::uint8_t { Step, Moves, Lane };
    struct Leg {
        LegKind kind;
        bool joins = false;  // Lane: the first step goes onto the lane
        std::int8_t dir = 1; // Lane: +1 or -1 along u
        long long x = 0;     // Step: the pixel; Moves: the pixel they start from
        long long y = 0;
        long long u = 0;         // Lane: where it starts
        long double v = 0;       // Lane: which lane
        std::uint64_t count = 0; // steps in the leg
        std::uint64_t first = 0; // Moves: index of the first move
    };
    static constexpr int MoveDx[4] = {1, 0, -1, 0};
    static constexpr int MoveDy[4] = {0, 1, 0, -1};
    // The heading of a unit move.
    static long double moveHeading(GridSearch::Direction d);

    GridSearch::Direction moveAt(std::uint64_t i) const
    {
        return static_cast<GridSearch::Direction>((moves_[i >> 2] >> ((i & 3) * 2)) & 3u);
    }
    // The heading of a step from (x0, y0) to (x1, y1), in [0, 2 pi).
    static long double heading(long double x0, long double y0, long double x1, long double y1);

    long double angle_;
    long double cos_;
    long double sin_;
    long double reverse_; // the heading against the lanes
    long double startX_;
    long double startY_;
    std::vector<Leg> legs_;
    std::vector<std::uint8_t> moves_; // four moves a byte
    std::uint64_t moveCount_ = 0;
    long double endX_;
    long double endY_;
    std::uint64_t steps_ = 0;
};

// Inline: the run calls it at every step.
[[gnu::always_inline]] inline bool LanesRoute::Cursor::next(long double& toX, long double& toY,
                                                            long double& toHeading)
{
    if (route_ == nullptr)
        return false;
    const std::vector<Leg>& legs = route_->legs_;
    // The cursor stays on the last leg when it is done: the route may go on
    // with more moves in that leg.
    while (leg_ + 1 < legs.size() && inLeg_ >= legs[leg_].count) {
        ++leg_;
        inLeg_ = 0;
    }
    if (legs.empty() || inLeg_ >= legs[leg_].count)
        return false;
    const Leg& leg = legs[leg_];
    long double x = 0, y = 0, heading = 0;
    switch (leg.kind) {
    case LegKind::Step:
        x = static_cast<long double>(leg.x);
        y = static_cast<long double>(leg.y);
        heading = LanesRoute::heading(x_, y_, x, y);
        break;
    case LegKind::Moves: {
        if (inLeg_ == 0) {
            gx_ = leg.x;
            gy_ = leg.y;
        }
        const GridSearch::Direction d = route_->moveAt(leg.first + inLeg_);
        gx_ += LanesRoute::MoveDx[d];
        gy_ += LanesRoute::MoveDy[d];
        x = static_cast<long double>(gx_);
        y = static_cast<long double>(gy_);
        heading = LanesRoute::moveHeading(d);
        break;
    }
    case LegKind::Lane: {
        // laneX and laneY, with what stays the same along the lane taken once.
        if (inLeg_ == 0) {
            laneU_ = leg.joins ? leg.u - leg.dir : leg.u;
            laneVSin_ = leg.v * route_->sin_;
            laneVCos_ = leg.v * route_->cos_;
            laneHeading_ = leg.dir > 0 ? route_->angle_ : route_->reverse_;
        }
        laneU_ += leg.dir;
        const auto u = static_cast<long double>(laneU_);
        x = u * route_->cos_ - laneVSin_;
        y = u * route_->sin_ + laneVCos_;
        heading = leg.joins && inLeg_ == 0 ? LanesRoute::heading(x_, y_, x, y) : laneHeading_;
        break;
    }
    }
    x_ = x;
    y_ = y;
    ++inLeg_;
    ++done_;
    toX = x;
    toY = y;
    toHeading = heading;
    return true;
}
