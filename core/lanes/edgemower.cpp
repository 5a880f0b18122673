#include "core/lanes/edgemower.h"

void EdgeMower::Prepare(const Model& model)
{
    // Once driven, the pass is over until something calls for a new one:
    // the classic mower drives on from wherever it ends.
    if (plan_ && !stale_)
        return;
    plan_.reset();
    LanesParts parts;
    parts.edgePass = true;
    parts.lanes = false;
    plan_.emplace(planLanes(model, 0, parts));
    cursor_ = LanesRoute::Cursor(plan_->route);
    stale_ = false;
}

bool EdgeMower::Next(long double& x, long double& y, long double& angle)
{
    return cursor_.next(x, y, angle);
}
