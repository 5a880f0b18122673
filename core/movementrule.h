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

    // Called before steps are made, each time the driver may have changed
    // the model (a run starts or goes on after a refresh, the mower was
    // placed, another lawn was loaded): the rule looks at the model and
    // plans when it must.
    virtual void Prepare(const Model& model) = 0;

    // The next step: the position (pixels) and heading (radians) the mower
    // drives to, at most one pixel length from where the last step ended.
    // False when the rule has nothing left to do; then nothing is written.
    // Between two calls nothing changes but the mower's position, which the
    // previous call gave.
    virtual bool Next(long double& x, long double& y, long double& angle) = 0;

    // The rule's name as reports write it ("lanes").
    virtual std::string name() const = 0;
};
