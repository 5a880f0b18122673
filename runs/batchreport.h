#pragma once

#include "runs/batchrun.h"

#include <cstdint>
#include <string>
#include <vector>

// A float as JSON and CSV write it: 21 significant digits, enough to read
// back the exact 80-bit value; "null" for what JSON cannot hold.
std::string formatFloat(long double value);

// `text` as a JSON string, quotes and escapes included.
std::string jsonString(const std::string& text);

// One run's JSON object, without the line break: the figures of
// runFigureList() that the run has, in its order ("finished" only on lanes
// runs, a station's accounting only with one, and so on).
std::string runJson(const RunResult& run);

// The CSV header and the row of one sample (runs numbered from 1); with a
// charging station two more columns, the calendar time and the state.
// With a lawn that grows a row is a day's end instead (grassCsvRow).
std::string csvHeader(bool station = false, bool grows = false);
std::string grassCsvRow(std::uint64_t runNumber, const std::string& strategy, std::uint32_t seed,
                        const RunDay& day);
std::string csvRow(std::uint64_t runNumber, const std::string& strategy, std::uint32_t seed,
                   const RunSample& sample);

// Figures over the runs of one strategy, gathered one run at a time so that
// a batch of any length needs no memory per run.
class BatchSummary {
public:
    // `battery`: the runs have battery figures, and the summary their means;
    // `station`: the runs have a charging station's figures too.
    explicit BatchSummary(Strategy strategy = Strategy::Random, bool battery = false,
                          bool station = false)
        : strategy_(strategy), battery_(battery), station_(station)
    {
    }
    void add(const RunResult& run);
    std::uint64_t runs() const { return runs_; }
    // The summary's JSON object. Standard deviations are those of a sample
    // (divided by n - 1), null with fewer than two values. After the times
    // to 90 and 99 % the figures to judge them by: the ideal time tau of
    // the lawn and the mower (of the first run: all runs share them), the
    // times the random law takes to 90 and 99 % (tau ln 10, tau ln 100),
    // and the mean times to 90 and 99 % over tau. With a lawn that grows,
    // the runs that keep it and, for each day, the mean and least share
    // kept over the runs.
    std::string json() const;

private:
    // Welford's running mean and sum of squared deviations.
    struct Moments {
        std::uint64_t n = 0;
        long double mean = 0;
        long double m2 = 0;
        void add(long double value);
        std::string meanJson() const;
        std::string sdJson() const;
    };

    Strategy strategy_;
    bool battery_;
    bool station_;
    std::uint64_t runs_ = 0;
    Moments steps_, coverage_, time_, t90_, t99_, charges_, calendarTime_;
    Moments travelTime_, chargingTime_, waitingTime_, tripsHome_, path_, batteryLeft_;
    // A lawn that grows: the kept share at the end of each day, and its
    // least; the runs that keep the lawn.
    std::vector<Moments> keptByDay_;
    std::vector<long double> keptMin_;
    std::uint64_t keeping_ = 0;
    bool grows_ = false;
    long double tau_ = 0;
    long double coverageMin_ = 0;
    long double coverageMax_ = 0;
    // With a body: the reach of the first run (all runs of a batch start
    // alike), and the mean share of the whole lawn mowed.
    std::optional<ReachFigures> reach_;
    Moments lawnCoverage_;
};
