#pragma once

#include "core/area.h"
#include "core/clearancemap.h"
#include "core/cutter.h"
#include "core/grass.h"
#include "core/zonemap.h"
#include "core/hooks.h"
#include "core/lawnpicture.h"
#include "core/movementrule.h"
#include "core/mower.h"
#include "core/mowersetup.h"
#include "core/randomgenerator.h"
#include "core/simulation.h"

#include <memory>

class LanesPlanCache;

// Everything one simulation needs: the mower, the lawn area and the run state
// (created in that order), the lawn picture they work on, the random
// generator, the hooks to whoever drives it, and what the mower drives and
// cuts with when it is not the classic mower. A program has one; tests make
// as many as they like.
class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    TMower Mower{*this};
    TArea Area;
    TSimulation Simulation{*this};

    LawnPicture picture;
    RandomGenerator random;
    Hooks hooks;
    // The mower's description as fitMowerSetup last fitted it, and what it
    // made of it: another way of driving and another cutter; none means the
    // classic random turns and the two stamps.
    MowerSetup setup;
    std::unique_ptr<MovementRule> rule;
    std::unique_ptr<Cutter> cutter;
    // Lanes plans shared with other models on the same lawn; none: each
    // plan is the model's own.
    std::shared_ptr<LanesPlanCache> lanesPlans;
    // The time of each pixel's last cut, while the setup's grass grows.
    GrassClock grass;
    // Named parts of the lawn (a plan's zones), for reports; none by default.
    ZoneMap zones;

    // Puts `lawn` in place of the picture and takes its size in pixels.
    void setPicture(LawnPicture lawn);
    // Sets the mower down at (x, y) by hand, as a click on the lawn does.
    // With a body, a place where it does not fit raises Exception, saying
    // so, and changes nothing.
    void placeMower(long double x, long double y);

    // Where the setup's body fits on the picture at the lawn's scale; none
    // without a body. Made when first asked for after the picture, the
    // body or the lawn's width changed.
    const ClearanceMap* clearance() const;
    // The body's diameter in pixels at the lawn's scale; 0 without a body.
    long double bodyPixels() const;

private:
    mutable std::shared_ptr<const ClearanceMap> clearance_;
};
