#pragma once

// Inside the core only: the stepper that the run loops of TSimulation and
// TMower::Move make their steps with, inlined into both.

#include "core/checkedmath.h"
#include "core/disccutter.h"
#include "core/model.h"
#include "core/mower.h"
#include "core/simulation.h"
#include "core/stamppainter.h"
#include "core/trig.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

// What a run of steps cuts with after each move, chosen once for the run:
// the two stamps (this tag), a round cutter (a DiscCutter, called directly
// with the place from the stepper's locals) or any other Cutter (through
// the fields).
struct StampCut {};

// Steps of the mower with its changing state in locals. A run of steps
// keeps position, heading, clock and distance in registers from one step to
// the next instead of storing and reloading them at every step, and paints
// the two stamps with the StampPainter. TMower::Move makes one classic step
// with it, TSimulation's run loop whole runs of classic steps or of a
// movement rule's steps.
//
// Nothing outside can change what it holds while it steps: the only calls
// out are the Start/Stop command of a stuck mower or a finished rule, and a
// fitted cutter, and the stepper hands its state back to the fields before
// them (and before anything can raise an error). A round cutter is the one
// exception: it is handed the place alone, reads and writes nothing else
// the stepper holds, and raises nothing but at its first cut on a picture,
// which goes through the fields.
class MowerStepper {
public:
    explicit MowerStepper(TMower& mower)
        : mower_(mower), model_(mower.model_),
          stamps_(mower.model_, mower.model_.picture,
                  mower.model_.grass.on() ? &mower.model_.grass : nullptr)
    {
        load();
    }

    long double X, Y, Angle, Path, Time;
    std::uint64_t steps;
    std::uint64_t turns;   // turns in place since the last reset
    long double turnTime;  // seconds they took

    // Takes the state from the fields, and what the steps read from the
    // options and the lawn.
    void load()
    {
        const TArea& area = model_.Area;
        X = mower_.X;
        Y = mower_.Y;
        Angle = mower_.Angle;
        Path = mower_.Path;
        Time = model_.Simulation.Time;
        steps = model_.Simulation.StepCount;
        turns = model_.Simulation.Turns;
        turnTime = model_.Simulation.TurnTime;
        turnSeconds_ = model_.setup.turnTime;
        speed_ = mower_.Speed;
        heading_ = mower_.heading_;
        headingNear_ = StampPainter::nearZero(heading_.arg);
        slope_ = model_.hooks.slope;
        slopeTurn_ = slopeTurnPerStep(model_);
        pixelWidth_ = area.PixelWidth;
        pixelHeight_ = area.PixelHeight;
        // The time of one pixel as the clock computes it. When that is not a
        // finite number (a zero speed or picture width), every advance goes
        // through the clock itself, which raises its error at the moment
        // the step reaches it.
        step_ = ((area.Width / area.PixelWidth) * 1) / mower_.Speed;
        plainClock_ = std::isfinite(step_);
        plus_ = mower_.unitStampsArePluses_;
        body_ = model_.clearance();
        // The calendar runs with the steps' clock while the mower mows.
        grassOffset_ = model_.grass.on() ? model_.Simulation.Clock() - Time : 0;
    }

    // Hands the state back to the fields.
    void store()
    {
        mower_.X = X;
        mower_.Y = Y;
        mower_.Angle = Angle;
        mower_.Path = Path;
        mower_.heading_ = heading_;
        model_.Simulation.Time = Time;
        model_.Simulation.StepCount = steps;
        model_.Simulation.Turns = turns;
        model_.Simulation.TurnTime = turnTime;
        stamps_.flush();
    }

    // Drift, then the search for a free pixel ahead. False when all
    // attempts were blocked: the mower stays.
    [[gnu::always_inline]] bool move()
    {
        constexpr long double pi = trig::Pi;
        // The slope pulls the heading towards pi/2, straight down the
        // picture. No wrap follows: a heading just below 2*pi is carried
        // past it.
        if (slope_) {
            if (Angle < pi / 2)
                Angle = Angle + slopeTurn_;
            else if (Angle < pi)
                Angle = Angle - slopeTurn_;
            else if (Angle < pi * 3 / 2)
                Angle = Angle - slopeTurn_;
            else
                Angle = Angle + slopeTurn_;
        }
        const LawnPicture& picture = model_.picture;
        for (int attempt = 0; attempt < TMower::MaxTurnAttempts; ++attempt) {
            if (TMower::takeSinCos(heading_, Angle))
                headingNear_ = StampPainter::nearZero(Angle);
            const long double nx = heading_.cos * 1 + X;
            const long double ny = heading_.sin * 1 + Y;
            // The range test takes the unrounded candidate: one in the last
            // half pixel before the right or bottom edge rounds to just
            // outside the picture, reads as not black, and is free.
            bool blocked = !(pixelWidth_ > nx) || !(pixelHeight_ > ny) || nx < 0 || ny < 0;
            if (!blocked)
                blocked = body_ ? !body_->fits(trig::roundToInt(nx), trig::roundToInt(ny))
                                : picture.pixel(trig::roundToInt(nx), trig::roundToInt(ny)) ==
                                      ObstacleColor;
            if (!blocked) {
                X = nx;
                Y = ny;
                return true;
            }
            advanceTime();
            const long double r = model_.random.below(TMower::TurnRange);
            const long double turn = r / 100;
            Angle = turn + Angle;
            if (Angle < 0)
                Angle = Angle + pi * 2;
            if (Angle > pi * 2)
                Angle = Angle - pi * 2;
            // The attempts of one step are one turn in place, through all
            // their angles.
            if (attempt == 0)
                ++turns;
            if (turnSeconds_ != 0)
                addTurnTime(turn);
        }
        return false;
    }

    // A rule's step changed the heading from `before` to Angle: a turn in
    // place through the smaller angle between them.
    void turnedFrom(long double before)
    {
        constexpr long double pi = trig::Pi;
        long double angle = std::fmod(std::fabs(Angle - before), pi * 2);
        if (angle > pi)
            angle = pi * 2 - angle;
        if (!(angle > 0))
            return;
        ++turns;
        if (turnSeconds_ != 0)
            addTurnTime(angle);
    }

    // The cut at the mower's place after a step: the fitted cutter's,
    // or the two stamps. With `Grass`, the cut's time goes into the
    // model's GrassClock.
    template <bool Grass = false>
    [[gnu::always_inline]] void cut()
    {
        if (model_.cutter) {
            cutWith<Grass>(*model_.cutter);
            return;
        }
        if (TMower::takeSinCos(heading_, Angle))
            headingNear_ = StampPainter::nearZero(Angle);
        stamps<Grass>();
    }

    // A cutter's cut, which reads the mower from the fields.
    template <bool Grass = false>
    void cutWith(Cutter& cutter)
    {
        store();
        if constexpr (Grass) {
            model_.grass.beforeCut(Time + grassOffset_);
            cutter.Cut(model_);
            model_.grass.afterCut();
        } else {
            cutter.Cut(model_);
        }
    }

    // A round cutter's cut at the stepper's place: nothing goes through the
    // fields, but for the first cut on a picture (which needs memory, and
    // may raise an error).
    template <bool Grass = false>
    [[gnu::always_inline]] void cutWith(DiscCutter& disc)
    {
        if constexpr (Grass)
            model_.grass.beforeCut(Time + grassOffset_);
        if (!disc.cutAt(model_, X, Y)) [[unlikely]]
            firstCut(disc);
        if constexpr (Grass)
            model_.grass.afterCut();
    }

    // The stamps after a move (which took the heading's sine and cosine).
    template <bool Grass = false>
    [[gnu::always_inline]] void cutWith(StampCut)
    {
        stamps<Grass>();
    }

    // The cut after a movement rule's step, which may have changed the
    // heading without its sine and cosine.
    template <bool Grass = false, class Cut>
    [[gnu::always_inline]] void cutAfterRule(Cut& cut)
    {
        if constexpr (std::is_same_v<Cut, StampCut>) {
            if (TMower::takeSinCos(heading_, Angle))
                headingNear_ = StampPainter::nearZero(Angle);
        }
        cutWith<Grass>(cut);
    }

    // The two stamps after a move that found a free pixel (the heading's
    // sine and cosine are those of Angle).
    template <bool Grass = false>
    [[gnu::always_inline]] void stamps()
    {
        if constexpr (Grass)
            model_.grass.beforeCut(Time + grassOffset_);
        stamps_.template paint<Grass>(X, Y, heading_, plus_ && headingNear_,
                      [this](TGraphicsColor color, long double offset, long double distance) {
                          exactStamp(color, offset, distance);
                      });
    }

    // The end of a step of a run: its time, and whether it reached one of
    // the limits.
    [[gnu::always_inline]] bool endStep(const StepLimits& limits)
    {
        advanceTime();
        if (Time > limits.endAt) [[unlikely]]
            cutShortAt(limits.endAt);
        ++steps;
        return limits.reached(model_.picture.mowedPixels(), Time);
    }

    // Ends the step at `end` seconds: the time past it is taken off, and
    // the travel of that time (taken as travel: a step's turns in place
    // are a small share of it).
    void cutShortAt(long double end)
    {
        Path = Path - (Time - end) * speed_;
        Time = end;
    }

    // One pixel's time and distance, as TSimulation::AdvanceTime adds them.
    [[gnu::always_inline]] void advanceTime()
    {
        if (plainClock_) {
            const long double time = step_ + Time;
            const long double path = (time - Time) * speed_ + Path;
            if (std::isfinite(time) && std::isfinite(path)) {
                Time = time;
                Path = path;
                return;
            }
        }
        checkedAdvanceTime();
    }

private:
    // The heading's drift a step with the slope on: the classic fixed turn,
    // or a drift a metre times the metres of a step.
    static long double slopeTurnPerStep(const Model& model)
    {
        if (!model.setup.slopeDrift)
            return TMower::SlopeTurn;
        const TArea& area = model.Area;
        const long double turn =
            *model.setup.slopeDrift / 180 * trig::Pi * (area.Width / area.PixelWidth);
        return std::isfinite(turn) ? turn : 0;
    }

    // The time of a turn in place through `angle` radians, on the clock
    // but not on the distance.
    void addTurnTime(long double angle)
    {
        const long double seconds = turnSeconds_ * (angle / trig::Pi);
        const long double time = seconds + Time;
        if (!std::isfinite(time))
            turnTimeOverflow(seconds);
        Time = time;
        turnTime = seconds + turnTime;
    }

    // Raises the clock's error for a turn's time that does not fit.
    [[gnu::noinline, gnu::cold]] void turnTimeOverflow(long double seconds)
    {
        store();
        checked::add(seconds, Time);
    }

    // An error to raise, or a clock that cannot be computed plainly.
    [[gnu::noinline, gnu::cold]] void checkedAdvanceTime()
    {
        store();
        model_.Simulation.AdvanceTime();
        Time = model_.Simulation.Time;
        Path = mower_.Path;
    }

    [[gnu::noinline, gnu::cold]] void firstCut(DiscCutter& disc)
    {
        store();
        disc.Cut(model_);
    }

    // A stamp sample by sample, from the fields.
    [[gnu::noinline]] void exactStamp(TGraphicsColor color, long double offset,
                                      long double distance)
    {
        store();
        mower_.DrawStamp(color, offset, distance, 1);
    }

    TMower& mower_;
    Model& model_;
    StampPainter stamps_;
    TMower::SinCos heading_;
    bool headingNear_ = false; // |heading| below the bound where the estimate holds
    bool slope_ = false;
    long double slopeTurn_ = 0;   // radians a step with the slope on
    long double turnSeconds_ = 0; // seconds of a half-turn in place
    bool plainClock_ = false;
    bool plus_ = false;
    // With a body: where its centre may stand, in place of the lawn's own
    // pixels; none for the classic point mower.
    const ClearanceMap* body_ = nullptr;
    long double speed_ = 0;
    long double step_ = 0;
    long double pixelWidth_ = 0;
    long double pixelHeight_ = 0;
    long double grassOffset_ = 0; // the calendar clock less the steps' clock
};
