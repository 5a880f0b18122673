#pragma once

#include "runs/batchrun.h"
#include "runs/runrecord.h"
#include "runs/study.h"

#include <cstdint>
#include <string>
#include <vector>

// Everything a results database keeps of `result`, a finished run of
// `run`: its key and inputs, its figures and line, its samples and days.
RunRecord runRecord(const RunSpec& run, const RunResult& result);
