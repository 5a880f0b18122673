#pragma once

#include "core/lanes/lanesplancache.h"
#include "core/lawnpicture.h"
#include "core/mowerday.h"
#include "tools/batchoptions.h"
#include "tools/coveragetrace.h"
#include "tools/csvspool.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Model;
class QImage;
struct BodyReach;

// The state of a run after a number of steps, for the CSV and the plot.
struct CoverageSample {
    std::uint64_t steps = 0;
    long double time = 0;     // seconds
    long double path = 0;     // metres
    long double coverage = 0; // fraction 0..1
    // With a charging station: the calendar time (seconds from the run's
    // start) and what the mower is doing.
    std::optional<long double> calendarTime;
    MowerState state = MowerState::Mowing;
};

// How a run with a charging station spent its days.
struct StationResult {
    DayFigures figures;
    long double calendarTime = 0; // seconds from the run's start to its end
    long double clock = 0;        // seconds from the midnight that starts day 1, at the end
    std::optional<long double> batteryLeft; // share of a full charge at the end, with a battery
    MowerState state = MowerState::Mowing;  // at the end
};

// A lawn that grows at the end of one calendar day of a run.
struct GrassDay {
    std::uint64_t day = 0;       // 1 for the first
    long double kept = 0;        // share 0..1 of the lawn at or below the tolerance
    long double meanHeight = 0;  // mm above the cut
    long double p99Height = 0;   // mm
    long double hoursMowed = 0;  // blades on, that day
};

// What a mower with a body can reach of its lawn from where it starts
// (BodyReach), in square metres and metres.
struct ReachFigures {
    long double reachable = 0;      // m2 the cutter reaches
    long double outOfReach = 0;     // m2 behind passages narrower than the body
    std::uint64_t outOfReachPieces = 0;
    long double edgeBand = 0;       // m2 beside the reachable lawn left to the trimmer
    long double edgeLength = 0;     // m of lawn edge along the band
    std::uint64_t reachablePixels = 0;
    long double lawnCoverage = 0;   // share 0..1 of the whole lawn mowed at the end
    std::optional<long double> lawnKept; // with a lawn that grows: the whole lawn's kept share, last day
};

// What one run leaves behind.
struct RunResult {
    Strategy strategy = Strategy::Random;
    std::uint32_t seed = 0;
    std::uint64_t steps = 0; // Step calls made (the placement is not one)
    bool stuck = false;      // the mower could not move
    bool finished = false;   // the lanes were driven to the route's end
    long double time = 0;  // seconds
    // With a battery: the charges between its runs and the time from the
    // start to the end with them (seconds); none beyond 2^63 charges.
    bool battery = false;
    std::optional<std::uint64_t> charges;
    std::optional<long double> calendarTime;
    std::optional<StationResult> station; // with a charging station
    // With a lawn that grows: each day's end, and whether the run keeps
    // the lawn (keepsLawn over them).
    std::vector<GrassDay> grassDays;
    std::optional<bool> keeps;
    std::shared_ptr<QImage> grassPicture;  // only when asked for: the grass heights at the end
    long double path = 0;  // metres
    std::uint64_t turns = 0;  // turns in place
    long double turnTime = 0; // seconds they took, part of `time`
    long double x = 0;     // pixels
    long double y = 0;     // pixels
    long double angle = 0; // radians
    std::uint64_t lawnPixels = 0;
    std::uint64_t mowedPixels = 0;
    long double coverage = 0; // fraction 0..1, 0 without lawn; of the reachable lawn with a body
    // With a body: its reach; coverage, t50..t99 and kept are then shares
    // of the reachable lawn.
    std::optional<ReachFigures> reach;
    std::shared_ptr<const BodyReach> reachMap; // with a body, when the picture is kept
    // Time (seconds) at the end of the step in which the coverage first
    // reached 50, 90 and 99 %; a placement that reaches it counts as step 0.
    std::optional<long double> t50, t90, t99;
    // The ideal time of the lawn and the mower, A / (w v), in seconds.
    long double tau = 0;
    std::vector<CoverageSample> samples;     // only when asked for: every one
    std::unique_ptr<CsvSpool> csvRows;       // only when asked for
    std::optional<CoverageTrace> trace;      // only when asked for
    std::optional<LawnPicture> picture;      // only when asked for
    std::optional<LawnPicture> startLawn;    // only when asked for: the lawn before the run
    std::string error; // the core's message when an arithmetic error ended the run
};

// What a run keeps beyond its figures. Samples are taken every
// options.every steps, after the placement and at the end.
struct RunKeep {
    bool samples = false; // all samples, in memory
    bool picture = false; // the mowed lawn at the end
    bool counts = false;  // with how often each pixel was mowed (for the heatmap)
    bool csvRows = false; // the samples' CSV rows, spooled in csvFolder
    // Where: the CSV's own folder when empty.
    std::string csvFolder;
    bool trace = false;   // the coverage curve for the plot, in bounded memory
    bool startLawn = false; // a copy of the lawn as the run gets it, to run it again
    bool grassPicture = false; // the grass heights at the end, with a lawn that grows
    // Sees the model after the placement, then at the first step that
    // reaches the simulated time (seconds) it returned, and once more at the
    // end: a video's frames. Null: nothing watches.
    std::function<long double(const Model&)> watch;
};

// One run, as the window does it: reset, seed, the placement click at
// (atX, atY), then up to options.steps steps, ending after a stuck step, at
// the end of a lanes route, or at the step that reaches options.untilCoverage
// or options.untilTime. The mower is options.mowerFor(strategy). With a
// charging station the mower starts at the station unless --at was given,
// a placement it cannot come home from is the run's error, and
// options.untilDays ends the run too.
// The run works on `lawn` itself: move the lawn in when no one else needs it.
// Lanes plans come from `lanesPlans` when given: runs on the same lawn that
// start alike share one.
// Adds the steps it makes to `progress` now and then (and all it skips when
// it ends early), so that another thread can show how far the batch is.
// Raises std::bad_alloc when memory runs out, and Exception when the CSV
// rows cannot be spooled; the core's errors end the run with `error` set.
RunResult runOnce(LawnPicture lawn, const BatchOptions& options, Strategy strategy,
                  std::uint32_t seed, RunKeep keep = {},
                  std::atomic<std::uint64_t>* progress = nullptr,
                  std::shared_ptr<LanesPlanCache> lanesPlans = nullptr);
