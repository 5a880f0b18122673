#pragma once

#include "runs/runrecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The runs of a results database as a report sees them: each run's inputs
// and the figures it reports on, in columns named by the database.
struct ResultsTable {
    std::vector<std::string> inputs;  // every input, in the order they came
    std::vector<std::string> figures; // the numeric figures, in the order they came
    struct Run {
        std::vector<FieldValue> inputs;  // as `inputs`
        std::vector<FieldValue> figures; // as `figures`; null where not reached
    };
    std::vector<Run> runs;

    // Inputs other than the seed that take more than one value.
    std::vector<std::string> varying() const;
    // Index in `inputs` or `figures`; none when there is no such name.
    std::optional<std::size_t> input(const std::string& name) const;
    std::optional<std::size_t> figure(const std::string& name) const;
};

// Reads a results database (read only). When its runs have daily figures
// but no `kept` figure of their own, `kept` is each run's mean over its
// days. ResultsDbError when it cannot be read or is not a results database.
ResultsTable readResults(const std::string& path);

// Mean and spread of one figure over the runs of a combination; a run
// that did not reach it (null) does not count.
struct FigureStats {
    std::uint64_t runs = 0; // runs that have it
    long double mean = 0;
    long double sd = 0; // of a sample (n - 1); 0 below two runs
    long double min = 0;
    long double max = 0;
};
FigureStats figureStats(const std::vector<long double>& values);

// The runs that share every input but `apart` (and the seed, always),
// grouped in the order of their inputs' values (null first, numbers
// before texts).
struct Combination {
    std::vector<FieldValue> inputs; // as table.inputs; the seed and `apart` null
    std::vector<const ResultsTable::Run*> runs;
};
std::vector<Combination> combinations(const ResultsTable& table,
                                      const std::vector<std::string>& apart = {});

// The figures a report gives when the table has them: t90, t99,
// coverage, kept, keeps (its mean: the share of runs that keep the lawn).
std::vector<std::string> reportFigures(const ResultsTable& table);

// One JSON line per combination: the inputs that vary in the database,
// "runs", and for each report figure its _mean, _sd, _min, _max and _runs
// (the runs that reached it), numbers in the fewest digits that give back
// their double.
std::vector<std::string> reportLines(const ResultsTable& table);

// A value as a report or a legend writes it: "none" for null, a number
// in the fewest digits that give back the double the database holds.
std::string valueText(const FieldValue& value);
// A number so written; "null" when it is not finite.
std::string shortestNumber(long double value);
