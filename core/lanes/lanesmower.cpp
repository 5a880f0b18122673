#include "core/lanes/lanesmower.h"

#include "core/lanes/lanesplancache.h"
#include "core/model.h"
#include "core/trig.h"

#include <cmath>
#include <stdexcept>

LanesMower::LanesMower(long double laneAngle) : laneAngle_(laneAngle)
{
    if (!std::isfinite(laneAngle))
        throw std::invalid_argument("LanesMower: the lane angle is not a number");
}

void LanesMower::plan(const Model& model)
{
    plan_.reset();
    if (model.lanesPlans)
        plan_ = model.lanesPlans->plan(model, laneAngle_);
    else
        plan_ = std::make_shared<const LanesPlan>(planLanes(model, laneAngle_));
    cursor_ = LanesRoute::Cursor(plan_->route);
    stale_ = false;
}

bool LanesMower::needsPlan(const Model& model) const
{
    if (!plan_ || stale_)
        return true;
    // A route goes on only from where it left the mower: one found
    // elsewhere was moved by a hand that did not say so.
    return !(model.Mower.X == cursor_.x() && model.Mower.Y == cursor_.y());
}

void LanesMower::Prepare(const Model& model)
{
    if (needsPlan(model))
        plan(model);
}

bool LanesMower::Next(long double& x, long double& y, long double& angle)
{
    return cursor_.next(x, y, angle);
}

long double laneAngleFromDegrees(long double degrees)
{
    long double d = std::fmod(degrees, 360.0L); // exact
    if (d < 0)
        d = d + 360;
    if (d >= 360) // a tiny negative angle rounded up to a whole turn
        d = 0;
    return d == 0 ? 0 : -(d / 180 * trig::Pi);
}
