#pragma once

#include "runs/batchrun.h"
#include "runs/runrecord.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a figure of a run is written.
enum class FigureType {
    Count, // a whole number (steps, pixels, charges): JSON digits, INTEGER
    Real,  // 80 bits, its 21 digits in JSON: REAL
    Flag,  // true or false: INTEGER 1 or 0
    Text,  // a JSON string: TEXT
    Days,  // the list of a growing lawn's days: in the JSON line only
};

// One figure of a run, declared once: the run line (JSON), the results
// database's columns, the study report and the plots all come from this
// list. A new figure is one row here plus the code that computes it into
// RunResult.
struct RunFigure {
    std::string_view name;
    FigureType type;
    std::string_view unit; // "s", "m", "m2", "px", "rad", "share" (0..1); "" for none
    // Whether the run has the figure at all (a station's figures only with
    // one); null: every run has it.
    bool (*present)(const RunResult&);
    // Its value; null (std::monostate) when the run did not reach it.
    FieldValue (*value)(const RunResult&);
    // The study report gives its mean, sd, min and max, in this order
    // among the figures it reports (from 1); 0: it does not.
    int reportOrder = 0;
    // The summary line's name of it, written from a run that stands for
    // all its strategy's runs; "" when the summary does not give it so.
    std::string_view summary = {};
};

// Every figure, in the order of the run line.
std::span<const RunFigure> runFigureList();
// The figure of that name; null for none.
const RunFigure* runFigure(std::string_view name);

// The figures of `run` that it has, as a results database keeps them, but
// for those that name an input (`inputs`: its seed and strategy). A null
// count is an INTEGER null, any other null a REAL one.
std::vector<Field> figureFields(const RunResult& run, const std::vector<Field>& inputs = {});
// The days of a growing lawn, as the database keeps them.
std::vector<RunDay> figureDays(const RunResult& run);
// The JSON text of one figure's value.
std::string figureJson(const RunFigure& figure, const RunResult& run);
