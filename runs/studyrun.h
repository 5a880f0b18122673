#pragma once

#include "runs/batchrun.h"
#include "runs/runrecord.h"
#include "runs/study.h"

#include <cstdint>
#include <string>
#include <vector>

// A hash of a lawn's picture as decoded (its size and every pixel's
// colour, not the file's bytes): the same picture in another file or
// format has the same hash, a picture changed in one pixel another. Hex.
std::string lawnContentHash(const LawnPicture& lawn);

// Everything a results database keeps of `result`, a finished run of
// `run`: its key and inputs, its figures and line, its samples and days.
RunRecord runRecord(const RunSpec& run, const RunResult& result);
