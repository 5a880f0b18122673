#pragma once

#include "core/lanes/lanesplanner.h"
#include "core/movementrule.h"

#include <optional>
#include <string>

// The random mower with an edge pass: at the start of a run it drives round
// the outlines of its part of the lawn and of every obstacle in it (see
// driveEdgePass), planned from where it stands, then hands over to the
// classic random turns for the rest of the run. The pass is planned and
// driven again after a reset, a placement or a new lawn.
class EdgeMower : public MovementRule {
public:
    void Prepare(const Model& model) override;
    bool Next(long double& x, long double& y, long double& angle) override;
    bool classicAfter() const override { return true; }
    std::string name() const override { return "random"; }
    void Reset() override { stale_ = true; }
    void Placed() override { stale_ = true; }
    void LawnChanged() override { stale_ = true; }

    // Steps of the pass in all; 0 before it is planned.
    std::uint64_t routeSteps() const { return plan_ ? plan_->route.steps() : 0; }

private:
    std::optional<LanesPlan> plan_;
    LanesRoute::Cursor cursor_;
    bool stale_ = false;
};
