#pragma once

#include "core/lanes/lanesplanner.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

class Model;

// Plans shared between models on one lawn. A lanes route depends on the
// lawn, where the mower starts and the settings, never on the random seed,
// so the runs of a batch that start alike drive one plan, made once (by
// the first run that needs it; the others wait for it) and held once in
// memory. The cache belongs to one lawn: models on other lawns must not
// share it.
class LanesPlanCache {
public:
    // The plan planLanes(model, laneAngleRadians, parts) makes, from the cache
    // when a model with the same start and settings asked before.
    std::shared_ptr<const LanesPlan> plan(const Model& model, long double laneAngleRadians,
                                          LanesParts parts = {});
    // Plans made so far (not taken from the cache).
    std::uint64_t plansMade() const;

private:
    // The start, the lane angle, the scale, the cutter, the lanes' overlap,
    // the parts and the body: everything of the model a plan depends on
    // besides the lawn.
    using Key = std::tuple<long double, long double, long double, long double, int, int,
                           long double, long double, bool, bool, bool, bool, long double,
                           long double, long double>;

    mutable std::mutex mutex_;
    std::map<Key, std::shared_future<std::shared_ptr<const LanesPlan>>> plans_;
    std::uint64_t made_ = 0;
};
