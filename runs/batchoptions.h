#pragma once

#include "core/lawnpicture.h"
#include "core/mowersetup.h"
#include "runs/runspec.h"
#include "lawnio/gardenplan.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line the runner cannot use; the message says which option and why.
class BatchUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A million by a million pixels: far beyond any lawn, and every size
// computed from it still fits 64 bits.
inline constexpr std::uint64_t MaxPixelsLimit = 1000000000000;

// The most calendar days of --until-days and --days.
inline constexpr std::uint64_t MaxBatchDays = MaxRunDays;

// Everything the command line sets: the first run (its seed the first
// seed, its strategy the first of `strategies`), and what makes a batch of
// it: more seeds, more strategies, the output files. The defaults are the
// window's start-up values, so that a bare run repeats what the window
// does after a click at the top left corner.
struct BatchOptions : RunSpec {
    BatchOptions() { every = 10000; } // steps between the samples of --csv, --plot and --db
    std::uint64_t runs = 1;       // runs with seeds seed, seed + 1, ...
    std::int64_t maxPixels = DefaultMaxPixels; // larger lawn pictures are refused
    // Each strategy runs over the same seeds, in this order; none twice.
    std::vector<Strategy> strategies{Strategy::Random};
    std::string cutWidthText; // --cut-width as given, for the check against the lawn
    bool widthGiven = false;  // --width was given (a plan refuses it)
    bool resolutionGiven = false; // --resolution was given (only a plan takes it)
    std::string hoursText;    // --hours as given, for the check once a plan gives the station
    // With a plan as the lawn and --capacity: the plan, drawn again at each
    // area tried, at the resolution.
    std::shared_ptr<const GardenPlan> gardenPlan;
    std::string bodyText;     // --body as given, likewise
    std::string stationOption = "--station"; // as given (--dock is taken too), for messages
    // Search the largest lawn the mower keeps instead of reporting runs:
    // the area at which at least capacityConfidence (0..1) of the runs keep
    // it, its bounds no further apart than capacityPrecision (a share of
    // the area) unless options.runs seeds at an area are spent first.
    bool capacity = false;
    long double capacityConfidence = 0.9L;
    long double capacityPrecision = 0.05L;
    bool quiet = false; // no progress on standard error
    // The output files (see BatchOutputs); empty: not asked for.
    std::string image;
    std::string csv;
    std::string plot;
    std::string heatmap;
    std::string grass; // the grass-height picture of the first run
    std::string db;    // a results database the runs are added to
    std::string video; // an MP4 of the first run
    std::string route; // with a plan: the first run's path in the plan's coordinates
    double fps = 25;          // the video's frames a second
    double videoSeconds = 10; // the video's length
    bool help = false;
    bool version = false;

    // Is the lawn a plan (.geojson, .json) rather than a picture?
    bool lawnIsPlan() const;
    // Runs of the whole batch: every strategy over every seed.
    std::uint64_t totalRuns() const { return runs * strategies.size(); }
    // The mower of the runs of `strategy`.
    MowerSetup mowerFor(Strategy strategy) const
    {
        MowerSetup setup = mower;
        setup.strategy = strategy;
        return setup;
    }
    // The run of `strategy` and `seed`.
    RunSpec runFor(Strategy strategy, std::uint32_t seed) const
    {
        RunSpec run = *this;
        run.mower.strategy = strategy;
        run.seed = seed;
        return run;
    }
};


// Why the placement of `run` is not on `lawn` ("is off the picture (425 x
// 300 pixels...)"); empty when it is, or when the run starts at its station.
std::string placementOffPicture(const RunSpec& run, const LawnPicture& lawn);

// A plan as the lawn, once drawn: what it gives the runs (applyPlanToRun:
// the width, the zones, and the station, the placement and the guide wire
// unless given on the command line); then the checks that wait for the
// station. Raises BatchUsageError.
void applyBatchPlan(BatchOptions& options, const PlanPicture& plan);

// The checks that need the lawn: the placement is on the picture and the
// charging station stands on a lawn pixel of it. Raises BatchUsageError.
void checkBatchLawn(const BatchOptions& options, const LawnPicture& lawn);

// Raises BatchUsageError when two outputs name one file, or an output names
// the lawn: files are told apart by what they are (device and inode, or for
// a file not yet there the real path of its folder and its name), not by
// how they are written. Character devices, which hold nothing to
// overwrite, may be named by several outputs. Touches nothing.
void checkBatchFiles(const BatchOptions& options);

// Raises BatchUsageError when the cutter does not fit the lawn, a picture
// `pixelWidth` pixels wide at --width metres (checkMowerSetupFor): known
// only once the lawn is read.
void checkBatchMower(const BatchOptions& options, long long pixelWidth);
