#pragma once

#include "core/lawnpicture.h"
#include "runs/batchcapacity.h"
#include "runs/runspec.h"
#include "runs/studyrunner.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A study or a capacity search was stopped on request.
class RunCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the window and a job in the background share: a cancel flag the
// window sets, and how far the job is, which the window reads when it
// likes (a timer), without waiting for the job.
struct JobControl {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0}; // runs done, or widths tried
    std::atomic<std::uint64_t> all{0};  // runs in all; 0 when not known (a search)
};

// Runs `runs` (a study's) into the results database at `dbPath` (made when
// missing) on a thread of its own, through runStudy: each run as the
// command line runs it, written as it ends. `how.progress` and `how.cancel`
// are the control's; `how.error` is called on that thread. The future
// holds what became of the runs, or the ResultsDbError that kept the
// database from being opened.
std::future<StudyOutcome> startStudy(std::vector<RunSpec> runs, std::string dbPath,
                                     std::shared_ptr<JobControl> control,
                                     StudyRunning how = {});

// The largest lawn of `lawn`'s shape that every seed of run.seed ..
// run.seed + seeds - 1 keeps with run's mower (findCapacity), on a thread
// of its own. `tried` (may be empty) gets each width's line as the command
// line prints it, on that thread. The future holds the capacity, or
// RunCancelled, or the run's error.
std::future<Capacity> startCapacity(LawnPicture lawn, RunSpec run, std::uint64_t seeds,
                                    std::shared_ptr<JobControl> control,
                                    std::function<void(const std::string&)> tried = {});
