#pragma once

#include "core/mowersetup.h"
#include "core/zonemap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The most calendar days of until_days and days: a thousand years, in
// which every calendar time stays exact in seconds.
inline constexpr std::uint64_t MaxRunDays = 365000;

// One run's inputs: the lawn and its size, the mower, where it starts, its
// seed, what ends it and how often it is sampled. The defaults are the
// window's start-up values, so that a run that sets nothing repeats what
// the window does after a click at the top left corner. The command line,
// a study and the window all describe a run by one of these.
struct RunSpec {
    std::string lawn;     // as named: by the command line, or by a study (relative to its file)
    std::string lawnPath; // where to read it
    // The picture's content (lawnContentHash) once it has been read; empty
    // before. Kept beside the run's inputs, not in its key.
    std::string lawnHash;
    long double width = 20;   // metres
    // Metres a pixel a plan's lawn (a .geojson or .json) is drawn at; a
    // plan gives the width itself.
    long double resolution = 0.05L;
    long double speed = 0.5L; // metres per second
    bool slope = true;
    // The mower, its strategy included.
    MowerSetup mower;
    std::int32_t atX = 0; // pixels: the placement click
    std::int32_t atY = 0; // pixels
    bool atGiven = false; // a placement was given: with a station a run starts there, else at the station
    std::uint32_t seed = 5489;
    std::uint64_t steps = 1000000;            // at most this many steps
    std::optional<long double> untilCoverage; // percent, 0 < P <= 100: the run ends on reaching it
    std::optional<long double> untilTime;     // hours, > 0: the run ends on reaching it
    std::optional<long double> untilMowed;    // m2 of lawn, > 0: the run ends on reaching it
    std::optional<std::uint64_t> untilDays;   // with a station: the run ends after this many calendar days
    // With a lawn that grows (mower.growth above 0): calendar days the run
    // lasts, a report at the end of each.
    std::uint64_t days = 7;
    // Steps between coverage samples; none: the run keeps none.
    std::optional<std::uint64_t> every;
    // Named parts of the lawn (a plan's zones): each day's kept share is
    // reported for each. None by default.
    std::shared_ptr<const ZoneMap> zones;

    bool grows() const { return mower.growth > 0; }
    Strategy strategy() const { return mower.strategy; }
};
