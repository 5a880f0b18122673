/*
 * Puts a study or a capacity search on a thread of its own and returns a future that carries its
 * result or its exception. While the job runs, it counts into the shared control and is handed the
 * cancel flag there. Destroying the future blocks until the job ends, so callers must keep it.
 */
#include "runs/background.h"

#include "runs/batchoptions.h"
#include "runs/resultsdb.h"

#include <utility>

std::future<StudyOutcome> startStudy(std::vector<RunSpec> runs, std::string dbPath,
                                     std::shared_ptr<JobControl> control, StudyRunning how)
{
    return std::async(std::launch::async, [runs = std::move(runs), dbPath = std::move(dbPath),
                                           control = std::move(control), how]() mutable {
        // Opened inside the task, so that a failure to open lands in the future.
        ResultsDb db(dbPath);
        // A bare pointer: the control captured by this task keeps the flag alive.
        how.cancel = &control->cancel;
        how.progress = [control](std::uint64_t done, std::uint64_t all) {
            // The total goes first: whoever reads a nonzero count then finds its total set.
            control->all = all;
            control->done = done;
        };
        return runStudy(runs, db, how);
    });
}

namespace {

struct Search {
    std::shared_ptr<JobControl> control;
    std::function<void(const std::string&)> tried;
    Strategy strategy;
};

void triedWidth(void* context, long double width, bool keeps, long double leastKept)
{
    auto& search = *static_cast<Search*>(context);
    ++search.control->done;
    if (search.tried)
        search.tried(capacityTriedJson(search.strategy, width, keeps, leastKept));
    // Between two widths: the search ends here, its runs all done.
    if (search.control->cancel)
        throw RunCancelled("the capacity search was stopped");
}

} // namespace

std::future<Capacity> startCapacity(LawnPicture lawn, RunSpec run, std::uint64_t seeds,
                                    std::shared_ptr<JobControl> control,
                                    std::function<void(const std::string&)> tried)
{
    return std::async(std::launch::async, [lawn = std::move(lawn), run = std::move(run), seeds,
                                           control = std::move(control),
                                           tried = std::move(tried)]() {
        BatchOptions options;
        // Assigns only the RunSpec part; the batch's other fields keep their defaults.
        static_cast<RunSpec&>(options) = run;
        options.runs = seeds;
        options.strategies = {run.mower.strategy};
        Search search{control, tried, run.mower.strategy};
        return findCapacity(lawn, options, run.mower.strategy, triedWidth, &search);
    });
}
