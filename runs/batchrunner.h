#pragma once

#include "runs/batchrun.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>


// Runs each of options.strategies over the seeds options.seed ..
// options.seed + options.runs - 1 on worker threads, and hands the results
// back in that order (a strategy's seeds, then the next strategy's),
// whatever order they finish in. Runs that start alike share one lanes
// plan. Each run has its own model and its own copy of the lawn, but
// the last run to start takes the lawn itself once the others have copied
// it: a single run needs no copy at all. Runs are at most bound() ahead of
// the one to be taken next, finished or in progress: when the results are
// taken more slowly than they come (a reader that does not keep up), the
// workers wait, and memory stays that of a few runs however many there are.
class BatchRunner {
public:
    // `threads` 0 means one per core; fewer when no more can be started
    // (std::system_error when none can). The options must outlive the runner.
    BatchRunner(LawnPicture lawn, const BatchOptions& options, RunKeep firstKeep,
                RunKeep otherKeep, unsigned threads = 0);
    // Lets the runs in progress end, starts no more, and waits for them.
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // The result of run `index` (0 for the first strategy's first seed, then
    // on in the order above), waiting for it.
    // While it waits, `waiting` is called about every 100 ms with the number
    // of steps done so far over all runs (those a run skipped by ending
    // early count as done).
    RunResult take(std::uint64_t index,
                   const std::function<void(std::uint64_t stepsDone)>& waiting = {});

    // Lanes plans made, shared by all runs that start alike.
    std::uint64_t lanesPlansMade() const { return lanesPlans_->plansMade(); }

    // Runs a worker may be ahead of the next one taken: four per thread.
    std::uint64_t bound() const { return bound_; }
    // The most finished runs that ever waited to be taken at once.
    std::size_t mostWaiting();

private:
    void work();
    // The lawn for run `index`: a copy, or the lawn itself for the last run.
    LawnPicture ownLawn(std::uint64_t index);

    LawnPicture lawn_;
    const BatchOptions& options_;
    RunKeep firstKeep_;
    RunKeep otherKeep_;
    std::atomic<std::uint64_t> next_{0};
    std::atomic<std::uint64_t> progress_{0};
    std::atomic<bool> closing_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable copied_;
    std::condition_variable room_;  // a run was taken, or the runner closes
    std::uint64_t bound_ = 0;
    std::uint64_t taken_ = 0;       // runs taken so far (take() goes in order)
    std::size_t mostWaiting_ = 0;
    std::uint64_t copies_ = 0; // runs that have taken their copy of the lawn (or failed to)
    std::map<std::uint64_t, RunResult> done_; // finished, not yet taken
    std::vector<std::thread> threads_;
    const std::shared_ptr<LanesPlanCache> lanesPlans_ = std::make_shared<LanesPlanCache>();
};
