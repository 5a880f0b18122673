#include "core/lanes/lanesmower.h"

#include "core/lanes/lanesplancache.h"
#include "core/model.h"
#include "core/trig.h"

#include <cmath>
#include <stdexcept>
#include <utility>

LanesMower::LanesMower(long double laneAngleRadians) : LanesMower(std::vector{laneAngleRadians}, false) {}

LanesMower::LanesMower(std::vector<long double> laneAnglesRadians, bool edgePass)
    : angles_(std::move(laneAnglesRadians)), edgePass_(edgePass), edgeNext_(edgePass)
{
    if (angles_.empty())
        throw std::invalid_argument("LanesMower: no lane angle");
    for (const long double angle : angles_)
        if (!std::isfinite(angle))
            throw std::invalid_argument("LanesMower: the lane angle is not a number");
}

void LanesMower::plan(const Model& model, bool wholeLawn)
{
    plan_.reset();
    LanesParts parts;
    parts.edgePass = edgeNext_;
    parts.wholeLawn = wholeLawn;
    parts.whatIsLeft = afterSession_ && !wholeLawn;
    // What earlier sessions left differs from run to run: not shared.
    if (model.lanesPlans && !parts.whatIsLeft)
        plan_ = model.lanesPlans->plan(model, laneAngleRadians(), parts);
    else
        plan_ = std::make_shared<const LanesPlan>(planLanes(model, laneAngleRadians(), parts));
    cursor_ = LanesRoute::Cursor(plan_->route);
    stale_ = false;
    edgeNext_ = false;
    afterSession_ = false;
}

void LanesMower::Reset()
{
    stale_ = true;
    edgeNext_ = edgePass_;
    session_ = 0;
    afterSession_ = false;
}

void LanesMower::Placed()
{
    stale_ = true;
    edgeNext_ = edgePass_;
}

void LanesMower::LawnChanged()
{
    stale_ = true;
    afterSession_ = false;
    edgeNext_ = edgePass_;
}

void LanesMower::SessionEnded()
{
    if (angles_.size() < 2)
        return;
    session_ = (session_ + 1) % angles_.size();
    stale_ = true;
    afterSession_ = true;
}

bool LanesMower::StartOver(const Model& model)
{
    if (!rounds_)
        return false;
    edgeNext_ = edgePass_;
    plan(model, true);
    // A route of no step would start over for ever.
    return routeSteps() > 0;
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
