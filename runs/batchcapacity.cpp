#include "runs/batchcapacity.h"

#include "core/errors.h"
#include "runs/batchreport.h"
#include "runs/batchrunner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The search gives up this many doublings or halvings from --width. A
// halving doubles the steps of a day (a pixel is half as long), so the
// search goes down no further than an eighth of --width.
constexpr int MostDoublings = 20;
constexpr int MostHalvings = 3;
// Widths that keep and that do not, at most this ratio apart.
constexpr long double Within = 1.02L;

class ErrorOfRun : public Exception {
public:
    using Exception::Exception;
};

} // namespace

Capacity findCapacity(const LawnPicture& lawn, const BatchOptions& options, Strategy strategy,
                      void (*tried)(void*, long double, bool, long double), void* context)
{
    Capacity capacity;
    capacity.strategy = strategy;
    BatchOptions at = options;
    at.strategies = {strategy};
    // With a body: the lawn it reaches at each width kept, in m2.
    std::map<long double, long double> reachable;
    // Does every seed keep the lawn `width` metres wide?
    const auto keeps = [&](long double width) {
        ++capacity.widthsTried;
        capacity.smallestTried = capacity.widthsTried == 1 ? width : std::min(capacity.smallestTried, width);
        capacity.largestTried = std::max(capacity.largestTried, width);
        at.width = width;
        long double least = 1;
        bool all = true;
        try {
            checkBatchMower(at, lawn.width());
            checkBatchLawn(at, lawn);
        } catch (const BatchUsageError&) {
            // A lawn narrower than the cutter, or one drawn so small that
            // the body does not fit where it starts: none to keep.
            all = false;
            least = 0;
        }
        if (all) {
            BatchRunner runner(lawn, at, {}, {});
            for (std::uint64_t i = 0; i < at.runs && all; ++i) {
                const RunResult run = runner.take(i);
                if (!run.error.empty())
                    throw ErrorOfRun("the run with seed " + std::to_string(run.seed) + " at " +
                                     formatFloat(width) + " m ended: " + run.error);
                const std::size_t n = run.grassDays.size();
                for (std::size_t d = n > 7 ? n - 7 : 0; d < n; ++d)
                    least = std::min(least, run.grassDays[d].kept);
                all = run.keeps.value_or(false);
                if (all && run.reach)
                    reachable[width] = run.reach->reachable;
            }
        }
        if (tried)
            tried(context, width, all, least);
        return all;
    };

    long double lo = 0, hi = 0; // lo keeps, hi does not
    const long double start = options.width;
    if (keeps(start)) {
        lo = start;
        hi = start * 2;
        int k = 0;
        for (; k < MostDoublings && keeps(hi); ++k) {
            lo = hi;
            hi *= 2;
        }
        if (k == MostDoublings)
            return capacity; // keeps every lawn tried: no bound found
    } else {
        hi = start;
        lo = start / 2;
        int k = 1;
        for (; !keeps(lo); ++k) {
            if (k == MostHalvings)
                return capacity; // none kept down to an eighth
            hi = lo;
            lo /= 2;
        }
    }
    while (hi / lo > Within) {
        const long double mid = std::sqrt(lo * hi);
        if (keeps(mid))
            lo = mid;
        else
            hi = mid;
    }
    capacity.width = lo;
    const long double metresPerPixel = lo / lawn.width();
    capacity.height = metresPerPixel * lawn.height();
    capacity.area = reachable.count(lo) != 0
                        ? reachable[lo]
                        : static_cast<long double>(lawn.lawnPixels()) * metresPerPixel * metresPerPixel;
    return capacity;
}

std::string capacityTriedJson(Strategy strategy, long double width, bool keeps,
                              long double leastKept)
{
    return "{\"capacity_try\":{\"strategy\":" + jsonString(strategyName(strategy)) +
           ",\"width\":" + formatFloat(width) + ",\"keeps\":" + (keeps ? "true" : "false") +
           ",\"kept_min\":" + formatFloat(leastKept) + "}}";
}

std::string capacityJson(const Capacity& c)
{
    std::string s = "{\"capacity\":{\"strategy\":" + jsonString(strategyName(c.strategy));
    if (c.width)
        s += ",\"width\":" + formatFloat(*c.width) + ",\"height\":" + formatFloat(c.height) +
             ",\"area\":" + formatFloat(c.area);
    else
        s += ",\"width\":null,\"height\":null,\"area\":null";
    return s + ",\"widths_tried\":" + std::to_string(c.widthsTried) +
           ",\"smallest_tried\":" + formatFloat(c.smallestTried) +
           ",\"largest_tried\":" + formatFloat(c.largestTried) + "}}";
}
