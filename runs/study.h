#pragma once

#include "core/battery.h"
#include "core/picturepixel.h"
#include "core/workinghours.h"
#include "runs/batchoptions.h"
#include "runs/runspec.h"
#include "runs/runrecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A study file that cannot be used. The message starts with the file, line
// and column, and names the key: "study.toml:4:13: cut_width: ...".
class StudyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A study: its file, and every run it asks for in a fixed order.
struct Study {
    std::string fileName;
    std::string text; // the file as read
    std::vector<RunSpec> runs;

    // Where the value of setting `key` that `run` has is written, as
    // messages start: "study.toml:3:8: "; the file name alone when the key
    // is not in the file.
    std::string where(std::string_view key, const RunSpec& run) const;

    // For each setting given, each value's inputs (runKey) and place.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> places;
};

// Reads a study file: a run (RunSpec) for each combination of its settings,
// the defaults a bare verdano-batch run's. Settings given as a list are dimensions and the study
// is every combination of them: lawns vary slowest, then the settings in the
// order of the table in study.cpp, seeds fastest; each list in the order
// written. Every key, value and lawn is checked (a lawn must be a readable
// file) before this returns. Raises StudyError.
Study readStudy(const std::string& fileName);

// The same from text already read; lawns are taken relative to `folder`.
Study parseStudy(std::string_view text, const std::string& fileName, const std::string& folder);

// The `index`-th of `count` shares of `runs` (index from 0): runs index,
// index + count, index + 2 count, ... So the shares differ in size by one
// run at most, and together hold every run once. std::invalid_argument
// when index >= count.
std::vector<RunSpec> shard(const std::vector<RunSpec>& runs, std::size_t index,
                            std::size_t count);

// The run's inputs as a results database keeps them, one field each:
// lawn, strategy, cut_width, lane_angle, lane_angles (text, comma-separated),
// battery_run, battery_charge, half_turn_time, edge_pass (1), slope_drift,
// width, speed, slope (0 or 1), at_x, at_y (null with a station and no
// `at`: the run starts at the station), max_steps, until_coverage,
// until_time, every, station_x, station_y, hours (text, as --hours takes it),
// until_days, growth (mm a day), tolerance (mm), keep (percent),
// growth_days, seed. Settings that are off are null; tolerance, keep and
// growth_days are null without growth.
std::vector<Field> runInputs(const RunSpec& run);

// The canonical text of a run's inputs: "name=value" for each input that is
// not null, in the order of runInputs, one space apart; texts quoted as
// JSON strings, floats with the digits that give back their exact value.
// A setting added later is null when off, so the runs that do not use it
// keep their keys.
std::string runKey(const RunSpec& run);
std::string runKey(const std::vector<Field>& inputs);
