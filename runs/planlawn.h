#pragma once

#include "core/lawnpicture.h"
#include "lawnio/gardenplan.h"
#include "runs/runspec.h"

#include <cstdint>

// Is the run's lawn a garden plan (.geojson, .json) rather than a picture?
bool runLawnIsPlan(const RunSpec& run);

// The run's lawn picture: the picture read, or the plan drawn at the run's
// resolution (then also kept in `drawn` when given, its picture moved out).
// Raises what loadLawnPicture, readGardenPlan and rasterisePlan raise.
LawnPicture loadRunLawn(const RunSpec& run, std::int64_t maxPixels, PlanPicture* drawn = nullptr);

// What a drawn plan gives a run, as the command line takes it: the lawn's
// width, its zones, the station and the start unless the run has its own,
// and the first guide wire (from the station the run starts at) unless the
// run has one.
void applyPlanToRun(RunSpec& run, const PlanPicture& plan);
