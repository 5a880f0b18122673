#pragma once

#include "core/lawnpicture.h"
#include "core/mowersetup.h"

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

// The most calendar days of --until-days and --days: a thousand years,
// in which every calendar time stays exact in seconds.
inline constexpr std::uint64_t MaxBatchDays = 365000;

// Everything the command line sets. The defaults are the window's start-up
// values, so that a bare run repeats what the window does after a click at
// the top left corner.
struct BatchOptions {
    long double width = 20;       // metres
    long double speed = 0.5L;     // metres per second
    std::int32_t atX = 0;         // pixels: the placement click
    std::int32_t atY = 0;         // pixels
    bool atGiven = false;         // --at was given (with a station a run starts there, else at the station)
    bool slope = true;
    std::uint32_t seed = 5489;    // seed of the first run
    std::uint64_t steps = 1000000; // at most this many steps per run
    std::uint64_t runs = 1;       // runs with seeds seed, seed + 1, ...
    std::uint64_t every = 10000;  // steps between coverage samples
    std::int64_t maxPixels = DefaultMaxPixels; // larger lawn pictures are refused
    // Each strategy runs over the same seeds, in this order; none twice.
    std::vector<Strategy> strategies{Strategy::Random};
    // The mower of every run, but for its strategy, which `strategies` sets.
    MowerSetup mower;
    std::string cutWidthText; // --cut-width as given, for the check against the lawn
    std::string bodyText;     // --body as given, likewise
    std::optional<long double> untilCoverage; // percent, 0 < P <= 100: a run ends on reaching it
    std::optional<long double> untilTime;     // hours, > 0: a run ends on reaching it
    std::optional<std::uint64_t> untilDays;   // with a station: a run ends after this many calendar days
    // With a lawn that grows (mower.growth above 0): calendar days a run
    // lasts, a report at the end of each.
    std::uint64_t days = 7;
    // Search the lawn width every seed keeps instead of reporting runs.
    bool capacity = false;
    std::string lawn;
    // The output files (see BatchOutputs); empty: not asked for.
    std::string image;
    std::string csv;
    std::string plot;
    std::string heatmap;
    std::string grass; // the grass-height picture of the first run
    std::string db;    // a results database the runs are added to
    std::string video; // an MP4 of the first run
    double fps = 25;          // the video's frames a second
    double videoSeconds = 10; // the video's length
    bool help = false;
    bool version = false;

    bool grows() const { return mower.growth > 0; }
    // Runs of the whole batch: every strategy over every seed.
    std::uint64_t totalRuns() const { return runs * strategies.size(); }
    // The mower of the runs of `strategy`.
    MowerSetup mowerFor(Strategy strategy) const
    {
        MowerSetup setup = mower;
        setup.strategy = strategy;
        return setup;
    }
};


// Reads the arguments after the program name. Numbers use '.' as decimal
// separator whatever the locale. Raises BatchUsageError.
BatchOptions parseBatchOptions(const std::vector<std::string>& args);

// The checks that need the lawn: the charging station stands on a lawn
// pixel of it. Raises BatchUsageError.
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

// The text of --help.
std::string batchUsage();
// The line that follows an error message: how to get the usage.
std::string batchUsageHint();
// "verdano-batch 0.1.0".
std::string batchVersion();
