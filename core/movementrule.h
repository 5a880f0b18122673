#pragma once

#include <string>

class Model;

// A way of driving the mower other than the classic random turns of
// TMower::Move, which stays the default. A rule moves the mower one pixel
// length per step (setting its X, Y and Angle), pays for anything extra
// with Simulation.AdvanceTime as the classic step does for a blocked
// attempt, and paints the cut with Mower.Cut().
class MovementRule {
public:
    virtual ~MovementRule() = default;

    // One step. False when the rule has nothing left to do: then the mower
    // has not moved, nothing was painted and no time passed.
    virtual bool Move(Model& model) = 0;

    // The rule's name as reports write it ("lanes").
    virtual std::string name() const = 0;
};
