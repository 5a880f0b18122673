#include "runs/background.h"

#include "runs/batchoptions.h"
#include "runs/resultsdb.h"

#include <utility>

std::future<StudyOutcome> startStudy(StudyRuns runs, std::string dbPath,
                                     std::shared_ptr<JobControl> control, StudyRunning how)
{
    return std::async(std::launch::async, [runs = std::move(runs), dbPath = std::move(dbPath),
                                           control = std::move(control), how]() mutable {
        ResultsDb db(dbPath);
        how.cancel = &control->cancel;
        how.progress = [control](std::uint64_t done, std::uint64_t all) {
            control->all = all;
            control->done = done;
        };
        return runStudy(runs, db, how);
    });
}

std::future<Capacity> startCapacity(LawnPicture lawn, RunSpec run, std::uint64_t seeds,
                                    std::shared_ptr<JobControl> control,
                                    std::function<void(const CapacityProgress&)> progress,
                                    long double confidence, long double precision)
{
    return std::async(std::launch::async, [lawn = std::move(lawn), run = std::move(run), seeds,
                                           control = std::move(control),
                                           progress = std::move(progress), confidence,
                                           precision]() {
        BatchOptions options;
        static_cast<RunSpec&>(options) = run;
        options.runs = seeds;
        options.strategies = {run.mower.strategy};
        options.capacity = true;
        options.capacityConfidence = confidence;
        options.capacityPrecision = precision;
        CapacityControl how;
        how.cancel = &control->cancel;
        how.progress = [&control, &progress](const CapacityProgress& p) {
            control->done = p.runs;
            if (progress)
                progress(p);
        };
        Capacity capacity = findCapacity(lawn, options, run.mower.strategy, how);
        // The search ends after the run in progress, its runs all done.
        if (capacity.cancelled)
            throw RunCancelled("the capacity search was stopped");
        return capacity;
    });
}
