#pragma once

#include "core/battery.h"
#include "core/picturepixel.h"
#include "core/workinghours.h"
#include "runs/batchoptions.h"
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

// One run of a study: every input it needs. The defaults are the batch
// runner's, so a study that sets nothing repeats a bare verdano-batch run.
struct StudyRun {
    std::string lawn;     // as the study names it (relative to the study file)
    std::string lawnPath; // where to read it: the study's folder joined with `lawn`
    // The picture's content (lawnContentHash) once it has been read; empty
    // before. Kept beside the run, not in its key.
    std::string lawnHash;
    Strategy strategy = Strategy::Random;
    std::optional<long double> cutWidth; // metres across a round cutter; none: the two stamps
    long double laneAngle = 0;           // degrees anticlockwise on screen
    std::optional<Battery> battery;      // minutes
    long double turnTime = 0;            // seconds a half turn takes; 0: turns take no time
    bool edgePass = false;               // round the outline and the obstacles first
    std::optional<long double> slopeDrift; // degrees a metre; none: the classic slope turn
    std::vector<long double> laneAngles; // degrees, one a session; empty: laneAngle always
    long double width = 20;              // metres
    long double speed = 0.5L;            // metres per second
    bool slope = true;
    std::int32_t atX = 0; // pixels: the placement click
    std::int32_t atY = 0;
    bool atGiven = false; // `at` given: with a station a run starts there, else at the station
    std::uint32_t seed = 5489;
    std::uint64_t steps = 1000000;             // at most
    std::optional<long double> untilCoverage;  // percent
    std::optional<long double> untilTime;      // hours
    std::optional<std::uint64_t> every;        // steps between samples; none: no samples
    std::optional<PicturePixel> station;       // pixels; none: no charging station
    WorkingHours hours;                        // always by default
    std::optional<std::uint64_t> untilDays;    // calendar days, with a station
    long double growth = 0;                    // mm a day; 0: the lawn does not grow
    long double tolerance = 10;                // mm, with growth
    long double keep = 95;                     // percent, with growth
    std::uint64_t days = 7;                    // calendar days a run lasts, with growth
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
        std::function<void(StudyRun&, std::uint64_t)> set;
    };
    // The values of one setting that varies, in order.
    using Dimension = std::vector<Values>;

    StudyRuns() = default;
    // Every combination of `dimensions`, the last fastest; `finish` then
    // completes each run (the rules between settings).
    StudyRuns(std::vector<Dimension> dimensions, std::function<void(StudyRun&)> finish);

    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The i-th run of this list (from 0).
    StudyRun operator[](std::uint64_t i) const;
    StudyRun front() const { return (*this)[0]; }
    // Where the i-th run of this list is in the whole study (from 0).
    std::uint64_t studyIndex(std::uint64_t i) const { return first_ + i * step_; }
    // Runs first, first + step, first + 2 step, ... of this list.
    StudyRuns every(std::uint64_t first, std::uint64_t step) const;

    class iterator {
    public:
        using value_type = StudyRun;
        using difference_type = std::ptrdiff_t;
        iterator(const StudyRuns* runs, std::uint64_t i) : runs_(runs), i_(i) {}
        StudyRun operator*() const { return (*runs_)[i_]; }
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
    std::string where(std::string_view key, const StudyRun& run) const;

    // For each setting given, each value's inputs (runKey) and place.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> places;
};

// Reads a study file. Settings given as a list are dimensions and the study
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
StudyRuns shard(const StudyRuns& runs, std::uint64_t index, std::uint64_t count);

// The run's inputs as a results database keeps them, one field each:
// lawn, strategy, cut_width, lane_angle, lane_angles (text, comma-separated),
// battery_run, battery_charge, half_turn_time, edge_pass (1), slope_drift,
// width, speed, slope (0 or 1), at_x, at_y (null with a station and no
// `at`: the run starts at the station), max_steps, until_coverage,
// until_time, every, dock_x, dock_y, hours (text, as --hours takes it),
// until_days, growth (mm a day), tolerance (mm), keep (percent),
// growth_days, seed. Settings that are off are null; tolerance, keep and
// growth_days are null without growth.
std::vector<Field> runInputs(const StudyRun& run);

// The canonical text of a run's inputs: "name=value" for each input that is
// not null, in the order of runInputs, one space apart; texts quoted as
// JSON strings, floats with the digits that give back their exact value.
// A setting added later is null when off, so the runs that do not use it
// keep their keys.
std::string runKey(const StudyRun& run);
std::string runKey(const std::vector<Field>& inputs);
