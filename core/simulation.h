#pragma once

#include "core/mowerday.h"

#include <cstdint>
#include <limits>

class Model;
class MovementRule;

// When TSimulation::Advance is to return: after the step that reaches any
// of these.
struct StepLimits {
    std::uint64_t steps = 0; // this many steps made
    std::uint64_t mowedPixels = std::numeric_limits<std::uint64_t>::max(); // this many pixels mowed
    long double time = std::numeric_limits<long double>::infinity(); // Time at or past this, seconds
    // With a charging station: the calendar clock at or past this, seconds
    // from the midnight that starts day 1 (see MowerDay::clock).
    long double clock = std::numeric_limits<long double>::infinity();
    // A step that would end past this Time ends at it (seconds): its time,
    // and the distance of its travel, stop there, so that a day of a lawn
    // that grows ends on the stroke of midnight. Only a step's end counts:
    // a step is never begun past it, as `time` stops the steps first.
    long double endAt = std::numeric_limits<long double>::infinity();

    // Does a model with `mowed` pixels mowed at `now` seconds stand at a
    // limit other than the steps?
    bool reached(std::uint64_t mowed, long double now) const
    {
        return mowed >= mowedPixels || now >= time;
    }
};

// The run state and the clock.
class TSimulation {
public:
    static constexpr int RefreshEvery = 2000; // steps between refreshes in fast mode

    explicit TSimulation(Model& model);
    TSimulation(const TSimulation&) = delete;
    TSimulation& operator=(const TSimulation&) = delete;

    bool Stopped = false; // true while no run is in progress
    long double Time = 0; // seconds since the last reset (with a station: of mowing, blades on)
    std::uint64_t StepCount = 0; // Step calls since the last reset
    bool Finished = false; // the model's movement rule has nothing left to do
    std::uint64_t Turns = 0; // turns in place since the last reset
    long double TurnTime = 0; // seconds they took, included in Time

    // Time 0, then the mower's reset, then not running; a movement rule is
    // told that a run starts from the beginning.
    void Reset();
    // Asks a run to end; the run loop sees it before its next step.
    void Stop();
    // Adds the time and distance of one pixel's travel. Raises EDivByZero,
    // EInvalidOp or EOverflow before storing anything.
    void AdvanceTime();
    // One move of the mower (by the model's rule when it has one) and its
    // time, whether a run is in progress or not.
    void Step();
    // Steps until stopped, refreshing after every step (every RefreshEvery
    // steps in fast mode).
    void Run();
    // Steps while not Stopped until a limit is reached, or until a step
    // issued the Start/Stop command (a stuck mower, a finished rule), which
    // may have changed anything. Returns the steps made. This is the loop
    // that runs and batches spend their time in.
    std::uint64_t Advance(const StepLimits& limits);
    // The Start/Stop command, issued by a step that cannot go on: the
    // driver's hook, or without one a plain Stop.
    void IssueStartStop();

    // With a charging station (the model's setup has one) a run is the
    // mower's day: it mows while its battery and its working hours let it,
    // drives home the shortest way with the blades off, charges, waits for
    // its hours and goes out again. Steps are then the moves of mowing and
    // of driving home and out; a charge or a wait makes no step, and
    // Advance returns after each minute of one, so that a driver shows it
    // going on.
    const MowerDay& Day() const { return day_; }
    // The calendar clock now (see MowerDay::clock).
    long double Clock() const { return day_.clock(Time); }
    // Sets the mower down at the station, ready to leave it: the start of
    // a run placed nowhere else.
    void PlaceAtStation();
    // Before the first step of a run with a station (Advance does it when
    // it was not done): the station stands on lawn, the distances to it are
    // known, and the mower can reach it on one charge. Raises ESetupError
    // or EStationError, and std::bad_alloc.
    void PrepareDay();
    // Told by the model: the mower was set down by hand, the setup or the
    // lawn changed (a new station or lawn needs new distances).
    void MowerPlaced();
    void SetupChanged(bool newStation);
    void LawnChanged();

    // With the setup's grass growing (MowerSetup::growth), the model's
    // GrassClock follows the cuts on the calendar clock: every lawn pixel
    // is at the tolerance at the start of a run (Reset) and on a new lawn.

private:
    // The time one pixel takes, for the width, picture width and speed it
    // was computed from: they change only when the user edits a field.
    struct StepTime {
        bool valid = false;
        long double width = 0;
        int pixelWidth = 0;
        long double speed = 0;
        long double seconds = 0;
    };
    long double stepTime();
    void resetState();
    // Starts the grass afresh (`restart`), or when it is not yet on for
    // this lawn; stops it when the setup's grass does not grow.
    void fitGrass(bool restart);
    // The run loops: steps up to the limits, the classic mower's (with its
    // stamps or a cutter) or a movement rule's.
    std::uint64_t steps(const StepLimits& limits);
    // `watch(stepper)` is asked after every step whether to end the loop
    // there (a mower with a station that must go home).
    // With `Grass`, the cuts write their time into the model's GrassClock.
    template <class Watch, bool Grass>
    std::uint64_t classicSteps(const StepLimits& limits, Watch& watch);
    // `classicAfter` tells that the rule handed over to the classic mower.
    template <class Watch, bool Grass>
    std::uint64_t ruleSteps(MovementRule& rule, const StepLimits& limits, bool& classicAfter,
                            Watch& watch);
    // The same with the cut chosen: a StampCut, DiscCutter or Cutter
    // (core/mowerstepper.h).
    template <class Watch, bool Grass, class Cut>
    std::uint64_t classicLoop(const StepLimits& limits, Watch& watch, Cut& cut);
    template <class Watch, bool Grass, class Cut>
    std::uint64_t ruleLoop(MovementRule& rule, const StepLimits& limits, bool& classicAfter,
                           Watch& watch, Cut& cut);
    // The mowing: a rule's steps, and the classic mower's where the rule
    // hands over to it (or where there is none).
    template <class Watch>
    std::uint64_t mowingSteps(const StepLimits& limits, Watch& watch);
    // A day not yet begun starts at the first working hours with a full
    // battery.
    void setDayStart();
    // The mower's day: mowing, the way home and out, charges and waits.
    std::uint64_t daySteps(const StepLimits& limits);
    // Sets out for the station from where the mower is.
    void goHome();
    // One move of the way home or out.
    void driveOn();
    // Leaves the station when the hours allow, else waits.
    void leaveOrWait();
    // The longest a step can take: a classic step turns up to
    // TMower::MaxTurnAttempts times, a rule's step is one pixel and a turn.
    long double longestStep();
    // Raises EStationError unless the charge left takes the mower `way`
    // pixel lengths and one step more, the least reserve.
    void checkCharge(long double x, long double y, long double way);
    // The charge the mower keeps beyond the way home: 5 % of a full one,
    // and never less than a step and the way home's growth over one step.
    long double reserve();
    // Pixel lengths the battery must keep for the way home from (x, y): by
    // wires, the longest such way.
    long double wireBound(long double x, long double y);
    // Pixels to the side of the wire of a trip along it, in the corridor.
    long double corridorOffset();
    // Sets out along the guide wire to a start point drawn by their shares,
    // or stays for a session from the station.
    void setOutToAStartPoint();

    Model& model_;
    StepTime stepTime_;
    MowerDay day_;
};
