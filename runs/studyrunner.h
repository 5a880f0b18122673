#pragma once

#include "core/lawnpicture.h"
#include "runs/study.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ResultsDb;

// What became of a study's runs.
struct StudyOutcome {
    std::uint64_t runs = 0;    // asked for
    std::uint64_t skipped = 0; // in the database already
    std::uint64_t written = 0; // run now and written
    std::uint64_t failed = 0;  // ended with an error, or their lawn could not be read: not written
    bool writeFailed = false;  // the database refused a write: the runs not yet started were left
    bool cancelled = false;    // stopped on request: the runs not yet started were left
};

// How to run them.
struct StudyRunning {
    unsigned threads = 0; // 0: one per processor this process may run on
    std::int64_t maxPixels = DefaultMaxPixels;
    // A run that failed, or a write that did: the message.
    std::function<void(const std::string&)> error;
    // Called about every 100 ms and after each run: runs done (skipped
    // included) of all.
    std::function<void(std::uint64_t done, std::uint64_t all)> progress;
    // Set (by another thread): the runs in progress end and are written,
    // no more start. Null: nothing stops the study.
    const std::atomic<bool>* cancel = nullptr;
};

// Runs each of `runs` that `db` does not hold yet, on worker threads, each
// through runOnce exactly as the command line runs it,
// and writes it into `db` in a transaction of its own as soon as it ends,
// whatever the order they end in: a study stopped at any moment keeps every
// run that ended before, and run again does only the rest. The runs of one
// lawn go together: the lawn is read once for them, each run in progress
// works on a copy, and runs that start alike share a lanes plan.
StudyOutcome runStudy(const std::vector<RunSpec>& runs, ResultsDb& db,
                      const StudyRunning& how = {});

// The processors this process may run on (its affinity, which a cluster's
// job sets to the cores it was given), at least 1.
unsigned usableProcessors();
