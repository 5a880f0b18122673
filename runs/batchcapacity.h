#pragma once

#include "core/lawnpicture.h"
#include "core/mowersetup.h"
#include "runs/batchoptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The largest lawn of the picture's shape that a mower keeps, as a curve:
// the lawn is scaled (its width in metres; the height follows the
// picture's proportions), and at each area tried a number of seeds run and
// the share of them that keep the lawn (see keepsLawn) is counted. The
// answer is the largest area at which at least options.capacityConfidence
// of the runs keep it, from a fit of the shares that does not rise with the
// area, with bounds from the shares' 95 % intervals. The mower, battery,
// station and hours stay as given.

// At one area tried.
struct CapacityPoint {
    long double area = 0;  // m^2 of lawn pixels (black left out)
    long double width = 0; // metres
    std::uint64_t runs = 0;
    std::uint64_t keeping = 0; // runs that keep the lawn
    // The 95 % interval of the share that keeps (Wilson's); for runs that
    // draw no random numbers, the share itself.
    long double low = 0;
    long double high = 0;
    long double fit = 0; // the share from the monotone fit over all areas tried
    // What the runs mowed at most, a share of the lawn, and the most kept
    // on the least kept of their last days: the "why" of a lawn not kept.
    long double mowedMost = 0;
    long double leastKeptMost = 0;
};

struct Capacity {
    Strategy strategy = Strategy::Random;
    // None when no area tried is kept, or every area tried is.
    std::optional<long double> area;      // m^2
    std::optional<long double> areaLow;   // m^2; none when no area is surely kept
    std::optional<long double> areaHigh;  // m^2; none when no area is surely not kept
    long double width = 0;                // metres, at the answer
    long double height = 0;               // metres
    long double metresPerPixel = 0;       // of the picture run at the answer
    long double m2PerWorkingHour = 0;     // the area over the working hours a day
    std::uint64_t runs = 0;               // over all areas
    std::vector<CapacityPoint> curve;     // by area
    // Why there is no answer, when there is none: "nothing is kept: ..."
    // or "every lawn tried is kept ...".
    std::string noAnswer;
    bool cancelled = false;
};

// The search's state after each batch of runs, for a progress line.
struct CapacityProgress {
    Strategy strategy = Strategy::Random;
    std::uint64_t areas = 0;
    std::uint64_t runs = 0;
    std::optional<long double> low, high; // m^2, the current bounds
};

// How the search is run, beside what it searches.
struct CapacityControl {
    unsigned threads = 0; // 0: one per core
    // Set from another thread: the search ends after the runs in progress,
    // with what it has (cancelled set).
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const CapacityProgress&)> progress;
};

// A lawn ready to run at one width, with the placement and the station in
// its pixels. The one place where the lawn for an area is made.
struct CapacityLawn {
    LawnPicture picture;
    BatchOptions options;
    long double metresPerPixel = 0;
};

// The picture `width` metres wide. Where a pixel would be larger than a
// fifth of the cut width, the picture is resampled finer by a whole factor
// (each pixel becomes k x k of its colour), and the placement and the
// station move to the middle of their pixel's block.
CapacityLawn capacityLawnAt(const LawnPicture& lawn, const BatchOptions& options,
                            long double width);

// The 95 % Wilson interval of a share: `keeping` of `runs`.
struct ShareInterval {
    long double low = 0;
    long double high = 0;
};
ShareInterval wilsonInterval(std::uint64_t keeping, std::uint64_t runs);

// The shares keeping[i] / runs[i], fitted non-increasing in i, each weighed
// by its runs (pool adjacent violators).
std::vector<long double> isotonicFit(const std::vector<std::uint64_t>& keeping,
                                     const std::vector<std::uint64_t>& runs);

// The search for `strategy`. options.runs is the most seeds one area gets
// (seeds options.seed on), options.capacityConfidence and
// options.capacityPrecision what it seeks. Needs a cut width in metres.
// Raises Exception with a run's error.
Capacity findCapacity(const LawnPicture& lawn, const BatchOptions& options, Strategy strategy,
                      const CapacityControl& control = {});

// The capacity line, a JSON object.
std::string capacityJson(const Capacity& capacity, const BatchOptions& options);
