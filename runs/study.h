#pragma once

#include "core/battery.h"
#include "core/picturepixel.h"
#include "core/workinghours.h"
#include "runs/batchoptions.h"
#include "runs/runspec.h"
#include "runs/runrecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// A lawn of a study that is a garden plan the study cannot use: a file that
// cannot be read, a plan refused, a picture over the pixel budget. As with
// a lawn picture that cannot be read, the fault is in the lawn, not in the
// study's settings.
class StudyLawnError : public StudyError {
public:
    using StudyError::StudyError;
};

// The runs of a study in their fixed order, or an evenly spaced part of
// them (a shard), each made from the study's settings when it is asked for:
// a study of 10^8 runs holds its lists of values, not its runs.
class StudyRuns {
public:
    // One value of a setting, or a range of them (seeds): `count` values,
    // the i-th of them set on a run by set(run, i).
    struct Values {
        std::uint64_t count = 1;
        std::function<void(RunSpec&, std::uint64_t)> set;
    };
    // The values of one setting that varies, in order.
    using Dimension = std::vector<Values>;

    StudyRuns() = default;
    // Every combination of `dimensions`, the last fastest; `finish` then
    // completes each run (the rules between settings).
    StudyRuns(std::vector<Dimension> dimensions, std::function<void(RunSpec&)> finish);

    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The i-th run of this list (from 0).
    RunSpec operator[](std::uint64_t i) const;
    RunSpec front() const { return (*this)[0]; }
    // Where the i-th run of this list is in the whole study (from 0).
    std::uint64_t studyIndex(std::uint64_t i) const { return first_ + i * step_; }
    // Runs first, first + step, first + 2 step, ... of this list.
    StudyRuns every(std::uint64_t first, std::uint64_t step) const;

    class iterator {
    public:
        using value_type = RunSpec;
        using difference_type = std::ptrdiff_t;
        iterator(const StudyRuns* runs, std::uint64_t i) : runs_(runs), i_(i) {}
        RunSpec operator*() const { return (*runs_)[i_]; }
        iterator& operator++()
        {
            ++i_;
            return *this;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }

    private:
        const StudyRuns* runs_;
        std::uint64_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count_}; }

private:
    struct Expansion;
    std::shared_ptr<const Expansion> expansion_;
    std::uint64_t first_ = 0;
    std::uint64_t step_ = 1;
    std::uint64_t count_ = 0;
};

// A study: its file, and every run it asks for in a fixed order.
struct Study {
    std::string fileName;
    std::string text; // the file as read
    StudyRuns runs;
    // One run of each combination of the settings but the seed, the first
    // seed's: the seed changes no rule between settings, nor the lawn.
    StudyRuns settingCombinations;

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
// file) before this returns. A lawn that is a garden plan (.geojson, .json)
// is drawn at each `resolution` its runs take (within `maxPixels`), and
// gives them what it gives a run on the command line (applyPlanToRun); a
// plan refuses `width`, a picture `resolution`. Raises StudyError
// (StudyLawnError for a plan that cannot be used).
Study readStudy(const std::string& fileName, std::int64_t maxPixels = DefaultMaxPixels);

// The same from text already read; lawns are taken relative to `folder`.
Study parseStudy(std::string_view text, const std::string& fileName, const std::string& folder,
                 std::int64_t maxPixels = DefaultMaxPixels);

// The `index`-th of `count` shares of `runs` (index from 0): runs index,
// index + count, index + 2 count, ... So the shares differ in size by one
// run at most, and together hold every run once. std::invalid_argument
// when index >= count.
StudyRuns shard(const StudyRuns& runs, std::uint64_t index, std::uint64_t count);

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
