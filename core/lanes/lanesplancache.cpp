/*
 * The first caller with a key plans on its own thread, outside the mutex so that other keys can be
 * planned meanwhile, and callers with an equal key wait on its shared future.
 */
#include "core/lanes/lanesplancache.h"

#include "core/disccutter.h"
#include "core/model.h"

std::shared_ptr<const LanesPlan> LanesPlanCache::plan(const Model& model, long double laneAngleRadians,
                                                      LanesParts parts)
{
    const auto* disc = dynamic_cast<const DiscCutter*>(model.cutter.get());
    // Without comeBack the return point is keyed as 0, so requests differing only in an unused
    // backX or backY share a plan.
    const Key key{model.Mower.X,          model.Mower.Y,         laneAngleRadians,
                  model.Area.Width,       model.Area.PixelWidth, model.Area.PixelHeight,
                  disc ? disc->diameter() : 0, model.setup.laneOverlap,
                  parts.edgePass,         parts.lanes,           parts.wholeLawn,
                  parts.comeBack,         parts.comeBack ? parts.backX : 0,
                  parts.comeBack ? parts.backY : 0, model.setup.bodyWidth.value_or(0)};
    std::promise<std::shared_ptr<const LanesPlan>> promise;
    std::shared_future<std::shared_ptr<const LanesPlan>> made;
    {
        const std::lock_guard lock(mutex_);
        const auto found = plans_.find(key);
        if (found != plans_.end()) {
            made = found->second;
        } else {
            plans_.emplace(key, promise.get_future().share());
            // Counted on insertion, so a plan that then fails counts too.
            ++made_;
        }
    }
    // Valid only when an entry was found; the caller that inserted one goes on to plan.
    if (made.valid())
        return made.get(); // raises what planning the first raised
    try {
        auto plan = std::make_shared<const LanesPlan>(planLanes(model, laneAngleRadians, parts));
        promise.set_value(plan);
        return plan;
    } catch (...) {
        // The entry stays in the map, so later calls with this key rethrow this exception without
        // planning again.
        promise.set_exception(std::current_exception());
        throw;
    }
}

std::uint64_t LanesPlanCache::plansMade() const
{
    const std::lock_guard lock(mutex_);
    return made_;
}
