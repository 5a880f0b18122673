#pragma once

#include "runs/batchoptions.h"
#include "runs/batchrun.h"
#include "runs/runrecord.h"
#include "runs/study.h"

#include <cstdint>
#include <string>
#include <vector>

// A run of a study is a run of the command line: these turn one into the
// other, so that both go through runOnce with the same options and give
// the same figures to the last bit.

// The command line's options that make `run` (its strategy and seed are
// the only ones of options.strategies and options.seed). The output files
// are left empty.
BatchOptions batchOptionsFor(const StudyRun& run);

// The study run that the command line's run of `strategy` and `seed` is.
// `samples`: the run keeps a sample every options.every steps (a study
// without `every` keeps none). The lawn is named as the command line
// names it.
StudyRun studyRunFor(const BatchOptions& options, Strategy strategy, std::uint32_t seed,
                     bool samples);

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

// A hash of a lawn's picture as decoded (its size and every pixel's
// colour, not the file's bytes): the same picture in another file or
// format has the same hash, a picture changed in one pixel another. Hex.
std::string lawnContentHash(const LawnPicture& lawn);

// Everything a results database keeps of `result`, a finished run of
// `run`: its key and inputs, its figures and line, its samples and days.
RunRecord runRecord(const StudyRun& run, const RunResult& result);
