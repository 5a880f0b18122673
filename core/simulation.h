#pragma once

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
    long double Time = 0; // seconds since the last reset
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
    // The run loops: steps up to the limits, the classic mower's (with its
    // stamps or a cutter) or a movement rule's.
    std::uint64_t steps(const StepLimits& limits);
    std::uint64_t classicSteps(const StepLimits& limits);
    // `classicAfter` tells that the rule handed over to the classic mower.
    std::uint64_t ruleSteps(MovementRule& rule, const StepLimits& limits, bool& classicAfter);

    Model& model_;
    StepTime stepTime_;
};
