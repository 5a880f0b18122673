#pragma once

#include "core/lanes/lanesplancache.h"
#include "core/lawnpicture.h"
#include "core/mowerday.h"
#include "runs/batchoptions.h"
#include "runs/runspec.h"
#include "runs/runrecord.h"
#include "runs/coveragetrace.h"
#include "runs/csvspool.h"
#include "lawnio/planroute.h"
#include "runs/samplespool.h"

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

// How a run with a charging station spent its days.
struct StationResult {
    DayFigures figures;
    long double calendarTime = 0; // seconds from the run's start to its end
    long double clock = 0;        // seconds from the midnight that starts day 1, at the end
    std::optional<long double> batteryLeft; // share of a full charge at the end, with a battery
    MowerState state = MowerState::Mowing;  // at the end
    bool wires = false; // trips home or out by wires: their figures are reported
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
    // With a battery and no station: the charges between its runs and the
    // time from the start to the end with them (seconds); none beyond 2^63
    // charges. With a station its own accounting says them.
    bool battery = false;
    std::optional<std::uint64_t> charges;
    std::optional<long double> calendarTime;
    std::optional<StationResult> station; // with a charging station
    // With a lawn that grows: each day's end, and whether the run keeps
    // the lawn (keepsLawn over them).
    std::vector<RunDay> grassDays;
    std::vector<std::string> zoneNames; // the lawn's zones, for grassDays' zoneKept
    std::optional<bool> keeps;
    std::shared_ptr<QImage> grassPicture;  // only when asked for: the grass heights at the end
    long double path = 0;  // metres
    std::uint64_t turns = 0;  // turns in place
    long double turningTime = 0; // seconds they took, part of `time`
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
    std::vector<RunSample> samples;     // only when asked for: every one
    std::shared_ptr<SampleSpool> sampleSpool; // only when asked for: every one, on the disk
    std::unique_ptr<CsvSpool> csvRows;       // only when asked for
    std::optional<CoverageTrace> trace;      // only when asked for
    std::optional<LawnPicture> picture;      // only when asked for
    std::optional<LawnPicture> startLawn;    // only when asked for: the lawn before the run
    PicturePath route; // only when asked for: the path, a position a straight run's end
    std::string error; // the core's message when an arithmetic error ended the run
    bool cancelled = false; // ended early by RunKeep::cancel: its figures are not a run's
    // `error` is the station's or its wires': the mower cannot get home from
    // where it is on this lawn (a capacity search counts that as not kept).
    bool stationError = false;
};

// What a run keeps beyond its figures. Samples are taken every
// run.every steps, after the placement and at the end.
struct RunKeep {
    bool samples = false; // all samples, in memory
    bool picture = false; // the mowed lawn at the end
    bool counts = false;  // with how often each pixel was mowed (for the heatmap)
    bool csvRows = false; // the samples' CSV rows, spooled in csvFolder
    // Where: the CSV's own folder when empty.
    std::string csvFolder;
    std::uint64_t csvRun = 1; // the run's number in the CSV (from 1)
    bool trace = false;   // the coverage curve for the plot, in bounded memory
    bool startLawn = false; // a copy of the lawn as the run gets it, to run it again
    bool grassPicture = false; // the grass heights at the end, with a lawn that grows
    bool route = false;   // the path, a position where the heading changes (steps one by one)
    // Sees the model after the placement, then at the first step that
    // reaches the simulated time (seconds) it returned, and once more at the
    // end: a video's frames. Null: nothing watches.
    std::function<long double(const Model&)> watch;
    // With a lawn that grows: sees the model at each midnight, its grass
    // settled, with the calendar time (seconds) of that midnight, after the
    // day's report (a map of trouble spots). Called on the run's thread.
    std::function<void(const Model&, long double clock)> dayEnd;
    // Set (by another thread): the run ends at its next stop, within a few
    // thousand steps, with `cancelled` set. Null: nothing stops it.
    const std::atomic<bool>* cancel = nullptr;
    // All samples, spooled in this folder (a results database's): empty,
    // none.
    std::string sampleFolder;
};

// One run of `run` (its strategy and seed), as the window does it: reset,
// seed, the placement click at (atX, atY), then up to run.steps steps,
// ending after a stuck step, at the end of a lanes route, or at the step
// that reaches run.untilCoverage or run.untilTime. With a charging station
// the mower starts at the station unless a placement was given, a
// placement it cannot come home from is the run's error, and run.untilDays
// ends the run too. Samples are taken every run.every steps.
// The run works on `lawn` itself: move the lawn in when no one else needs it.
// Lanes plans come from `lanesPlans` when given: runs on the same lawn that
// start alike share one.
// Adds how far it went to `progress` now and then (and all it skips when
// it ends early), in the units of runProgressTotal, so that another thread
// can show how far the batch is.
// Raises std::bad_alloc when memory runs out, and Exception when the CSV
// rows cannot be spooled; the core's errors end the run with `error` set.
RunResult runOnce(LawnPicture lawn, const RunSpec& run, RunKeep keep = {},
                  std::atomic<std::uint64_t>* progress = nullptr,
                  std::shared_ptr<LanesPlanCache> lanesPlans = nullptr);
// What one run's progress is counted in, and how much of it a whole run
// is: its steps (run.steps), or for a run that its days end (calendar
// days, a lawn that grows) with no cap on its steps, the seconds of those
// days. runOnce adds to `progress` in these units.
std::uint64_t runProgressTotal(const RunSpec& run);

// The command line's run of `strategy` and `seed` (options.runFor), its CSV
// rows numbered and placed as the batch writes them.
RunResult runOnce(LawnPicture lawn, const BatchOptions& options, Strategy strategy,
                  std::uint32_t seed, RunKeep keep = {},
                  std::atomic<std::uint64_t>* progress = nullptr,
                  std::shared_ptr<LanesPlanCache> lanesPlans = nullptr);
