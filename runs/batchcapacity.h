#pragma once

#include "core/lawnpicture.h"
#include "core/mowersetup.h"
#include "runs/batchoptions.h"

#include <cstdint>
#include <optional>
#include <string>

// The largest lawn of the picture's shape that a mower keeps: for one
// strategy, the lawn width in metres (the height follows the picture's
// proportions) at which every seed's run keeps the lawn (see keepsLawn),
// found by doubling or halving from --width and then bisecting until the
// widths that keep and do not keep lie within 2 % of each other. The
// search goes up to 2^20 times --width and down to an eighth of it (a
// smaller lawn takes more steps a day): beyond, there is no answer. The
// mower, battery, station and hours stay as given, and so does the
// picture: only its scale changes.
struct Capacity {
    Strategy strategy = Strategy::Random;
    std::optional<long double> width; // metres; none when no width tried kept it
    long double height = 0;           // metres
    long double area = 0;             // m^2 of lawn pixels (black left out); with a body, of the lawn it reaches
    std::uint64_t widthsTried = 0;
    long double smallestTried = 0; // metres
    long double largestTried = 0;
};

// The search for `strategy`. Calls `tried(width, keeps, leastKept)` after
// each width, leastKept the least share kept on a day that counts for the
// verdict, over the seeds. Raises Exception with a run's error.
Capacity findCapacity(const LawnPicture& lawn, const BatchOptions& options, Strategy strategy,
                      void (*tried)(void* context, long double width, bool keeps,
                                    long double leastKept),
                      void* context);

// The search's lines, a JSON object each.
std::string capacityTriedJson(Strategy strategy, long double width, bool keeps,
                              long double leastKept);
std::string capacityJson(const Capacity& capacity);
