#pragma once

#include "core/lanes/lanesplanner.h"
#include "core/movementrule.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A systematic mower, like the satellite-guided ones: it drives parallel
// lanes back and forth, region by region, then what the lanes left (see
// planLanes). The route is planned at the first step of a run, from where
// the mower stands, and driven one step at a time, each at most one pixel
// long, so that the clock of a step is the classic one. The slope does not
// steer it. The route is planned again when a run starts after a reset,
// after the mower was set down by hand or another lawn was put in place.
// At the end of the route Next returns false: the run ends, and further
// runs end at once until one of those happens.
//
// Given several angles, it takes them in turn, one a session: when a
// session ends, the next plan (from where the mower stands then, over what
// is still uncut) drives the next angle, so that the lanes of one session
// do not lie in the ruts of the last. A reset starts again from the first.
// With an edge pass, the first plan after a reset, a placement or a new
// lawn drives round the outlines first.
class LanesMower : public MovementRule {
public:
    // Lanes at `laneAngleRadians` from +X towards +Y (0: along the
    // picture's rows).
    explicit LanesMower(long double laneAngleRadians = 0);
    // Lanes at each of `laneAnglesRadians` (radians, at least one) in turn.
    LanesMower(std::vector<long double> laneAnglesRadians, bool edgePass);
    // The cursor points into the plan.
    LanesMower(const LanesMower&) = delete;
    LanesMower& operator=(const LanesMower&) = delete;

    void Prepare(const Model& model) override;
    bool Next(long double& x, long double& y, long double& angle) override;
    std::string name() const override { return "lanes"; }
    void Reset() override;
    void Placed() override;
    void LawnChanged() override;
    void SessionEnded() override;
    // With rounds, the end of the route starts a new one over the whole
    // lawn, cut or not, from where the mower stands.
    bool StartOver(const Model& model) override;
    void setRounds(bool rounds) { rounds_ = rounds; }

    // The angle of the session now.
    long double laneAngleRadians() const { return angles_[session_]; }
    bool edgePass() const { return edgePass_; }
    // Plans from where the mower stands now; Prepare does it when it must.
    // A whole lawn plans over every pixel, cut or not.
    void plan(const Model& model, bool wholeLawn = false);
    // Would the next Prepare plan?
    bool needsPlan(const Model& model) const;
    // The current plan's figures; none before the first plan.
    const LanesSummary* summary() const { return plan_ ? &plan_->summary : nullptr; }
    // Steps of the current plan driven, and in all.
    std::uint64_t stepsDriven() const { return cursor_.stepsDone(); }
    std::uint64_t routeSteps() const { return plan_ ? plan_->route.steps() : 0; }

private:
    std::vector<long double> angles_;
    std::size_t session_ = 0; // index of the angle of the session now
    bool edgePass_ = false;
    bool rounds_ = false;
    // The next plan starts with the edge pass.
    bool edgeNext_ = false;
    std::shared_ptr<const LanesPlan> plan_;
    LanesRoute::Cursor cursor_;
    // Something happened since the plan that calls for a new one.
    bool stale_ = false;
    bool afterSession_ = false; // the next plan takes only what is left
};

// A lane angle given in degrees anticlockwise on screen, as the window's
// heading readout counts (0 along the rows, 90 up the picture), as a
// LanesMower takes it: radians from +X towards +Y. Whole turns come off
// exactly first, so that 30, 390 and -330 degrees give the same lanes to
// the bit: -(d / 180 * pi) for d = degrees reduced to [0, 360).
long double laneAngleFromDegrees(long double degrees);
