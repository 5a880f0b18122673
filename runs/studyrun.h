#pragma once

#include "runs/batchrun.h"
#include "runs/runrecord.h"
#include "runs/study.h"

#include <cstdint>
#include <string>
#include <vector>

// The figures of a run line: every field of the JSON object but those
// that name an input (seed, strategy). Integers that count (steps, pixels,
// charges) and true/false are INTEGER, texts TEXT, other numbers REAL read
// in 80 bits from the line's digits; a null is a REAL null. So a figure
// added to the run line becomes a column of the database by itself. A
// list in the line (the days of a lawn that grows) is not a figure.
// std::invalid_argument when `line` is not a run line's JSON object.
std::vector<Field> runFigures(const std::string& line, const std::vector<Field>& inputs);

// The days of a run line's "grass" list, in its order; none without one.
// std::invalid_argument as runFigures.
std::vector<RunDay> runDays(const std::string& line);

// Everything a results database keeps of `result`, a finished run of
// `run`: its key and inputs, its figures and line, its samples and days.
RunRecord runRecord(const RunSpec& run, const RunResult& result);
