/*
 * Gathers what the database keeps of one finished run into a single record, writing nothing
 * itself. The inputs are worked out first, because the key and the figures are both derived from
 * them; the samples are copied without their calendar.
 */
#include "runs/studyrun.h"

#include "runs/batchreport.h"
#include "runs/runfigures.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

RunRecord runRecord(const RunSpec& run, const RunResult& result)
{
    RunRecord record;
    record.inputs = runInputs(run);
    record.key = runKey(record.inputs);
    record.line = runJson(result);
    record.figures = figureFields(result, record.inputs);
    record.days = figureDays(result);
    record.samples.reserve(result.samples.size());
    for (const RunSample& s : result.samples)
        // As the database keeps it: no calendar, steps within 63 bits.
        record.samples.push_back(
            {std::min<std::uint64_t>(s.steps, std::numeric_limits<std::int64_t>::max()), s.time,
             s.path, s.coverage});
    return record;
}
