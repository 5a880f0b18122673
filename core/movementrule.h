#pragma once

#include <string>

class Model;

// A way of driving the mower other than the classic random turns of
// TMower::Move, which stays the default: a rule says where the mower goes
// at each step, and the simulation does the rest as it does for the classic
// mower, cutting with Mower.Cut() at the new place and adding one pixel's
// time and distance.
class MovementRule {
public:
    virtual ~MovementRule() = default;

    // Called before steps are made (a run starts, or goes on after the
    // driver had control): the rule plans when it must.
    virtual void Prepare(const Model& model) = 0;

    // What happened to the model, told by whoever did it, so that the next
    // Prepare knows to plan afresh: the simulation was reset (a run starts
    // from the beginning), the mower was set down by hand, another lawn
    // was put in place.
    virtual void Reset() {}
    virtual void Placed() {}
    virtual void LawnChanged() {}
    // A session of mowing ended (a trip home, the end of a day): a rule
    // that changes its pattern from one session to the next does so.
    virtual void SessionEnded() {}

    // The next step: the position (pixels) and heading (radians) the mower
    // drives to, at most one pixel length from where the last step ended.
    // False when the rule has nothing left to do; then nothing is written.
    // Between two calls nothing changes but the mower's position, which the
    // previous call gave.
    virtual bool Next(long double& x, long double& y, long double& angle) = 0;

    // When Next has nothing left: does the classic mower drive on from
    // there (the rule drove only the start of a run), or is the run over?
    virtual bool classicAfter() const { return false; }
    // When Next has nothing left on a lawn that grows: does the rule start
    // over from where the mower stands (and Next go on), as a mower out
    // every day does? Asked before classicAfter.
    virtual bool StartOver(const Model&) { return false; }

    // The rule's name as reports write it ("lanes").
    virtual std::string name() const = 0;
};
