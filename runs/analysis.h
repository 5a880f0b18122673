#pragma once

#include "core/lawnpicture.h"
#include "core/mowersetup.h"
#include "runs/batchcapacity.h"
#include "runs/batchoptions.h"
#include "runs/batchrun.h"
#include "runs/runspec.h"
#include "runs/troublemap.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The analysis's runs last their days: no step cap in practice, and still
// a whole number a study file writes.
inline constexpr std::uint64_t AnalysisSteps = 9223372036854775807u;

// "Will it keep my lawn?": every strategy asked for over a number of seeds,
// on a lawn that grows, with what the runs say day by day, where the lawn
// is not kept, and (when asked) the largest lawn of its shape each
// strategy keeps. The runs are the command line's: a batch of
// options() gives the same lines, and its --capacity the same capacity.
struct AnalysisSpec {
    // The lawn, its size, the mower with its station, hours and grass, and
    // the days each run lasts; run.seed is the first seed. run.mower.growth
    // must be above 0.
    RunSpec run;
    std::uint64_t seeds = 16;
    std::vector<Strategy> strategies{Strategy::Random, Strategy::Lanes};
    bool capacity = false;
    unsigned threads = 0; // 0: one per core

    // The command line's options of the same runs.
    BatchOptions options() const;
    std::uint64_t totalRuns() const { return seeds * strategies.size(); }
};

// What a capacity search found: the area with its bounds and its curve.
struct CapacityAnswer {
    Capacity found;
};

// How far the analysis is, and its cancel flag: shared by the thread that
// runs it and the window, which reads it when it likes.
struct AnalysisControl {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> runsDone{0};    // taken in order, finished
    std::atomic<std::uint64_t> runsEnded{0};   // reached their last midnight, in any order
    std::atomic<std::uint64_t> dayEndsDone{0}; // midnights reached over all runs
    std::atomic<std::uint64_t> dayEndsAll{0};  // of the runs: runs times days
    std::atomic<std::uint64_t> widthsTried{0}; // areas tried by the capacity searches
    std::atomic<bool> searching{false};        // the capacity searches are on
};

// The largest lawn of `lawn`'s shape that every seed of `job` keeps with
// `strategy`: the analysis's one way to it, so that another search can take
// its place. Raises RunCancelled when `control.cancel` is set, Exception
// with a run's error.
CapacityAnswer analysisCapacity(const LawnPicture& lawn, const AnalysisSpec& job,
                                Strategy strategy, AnalysisControl& control);

// The kept share on one day over the seeds.
struct DayBand {
    std::int64_t day = 0; // from 1
    long double least = 0, median = 0, most = 0; // shares 0..1
};

// The runs of one strategy and what they say.
struct StrategyAnalysis {
    Strategy strategy = Strategy::Random;
    std::vector<RunSpec> specs;   // by seed
    std::vector<RunResult> runs;  // the same order
    TroubleMap trouble;           // over all its runs' day-ends
    std::optional<CapacityAnswer> capacity;

    // Each day's kept share: least, median (of an even count, the mean of
    // the two middle ones) and most over the seeds; the days all runs reached.
    std::vector<DayBand> keptByDay() const;
    std::uint64_t runsKeeping() const;
    // The least share kept on a day that counts for the verdict (the last
    // seven), over the seeds, as the capacity search reports it.
    long double leastKept() const;
    // Mean over every day of every run: hours of mowing, trips home (with a
    // station), and the share of the driving that goes home and out (with a
    // station): travel / (travel + mowing).
    long double mowingHoursADay() const;
    std::optional<long double> tripsADay() const;
    std::optional<long double> travelShare() const;
};

struct Analysis {
    AnalysisSpec job;
    std::vector<StrategyAnalysis> strategies; // in the order of job.strategies
    bool cancelled = false;
    std::string error; // a run's error or the search's; the analysis stopped there
};

// The analysis on the calling thread, its runs on job.threads workers.
Analysis runAnalysis(const LawnPicture& lawn, const AnalysisSpec& job, AnalysisControl& control);
// The same on a thread of its own.
std::future<Analysis> startAnalysis(LawnPicture lawn, AnalysisSpec job,
                                    std::shared_ptr<AnalysisControl> control);

// The analysis as a study file that runs the same runs: its lawn named
// `lawnName` (relative to the study's folder, or absolute).
std::string analysisStudyText(const AnalysisSpec& job, const std::string& lawnName);
// Writes the study file and its results database (every finished run, the
// lawn named as in the study), each whole or not at all: the database is
// made beside and moved into place. Raises ResultsDbError, or
// std::runtime_error when the study file cannot be written.
void saveAnalysis(const Analysis& analysis, const std::string& studyPath,
                  const std::string& dbPath);
