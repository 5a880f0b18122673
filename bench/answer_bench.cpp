// The answers users wait for, whole: the kept run of the sample garden (14
// days of a random mower with a 0.25 m cutter, a charging station, working
// hours and grass that grows 4 mm a day, slope off), as steps a second and
// runs a second, and the capacity search over such runs (the largest lawn
// of the garden's shape the mower keeps), as runs a second and seconds a
// search. Both are read from the batch runner's command line, so that they
// are what `verdano-batch examples/area2.bmp ARGS` runs; every layer, from
// the cutter's rows to the run engine, shows in them.
#include "runs/batchcapacity.h"
#include "runs/batchrun.h"
#include "tests/core/bmp_reader.h"
#include "tools/batchcommandline.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

BatchOptions keptRun(std::vector<std::string> more = {})
{
    std::vector<std::string> args = {std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp",
                                     "--no-slope", "--cut-width", "0.25", "--dock", "115,192",
                                     "--battery", "60,60", "--hours", "09:00-17:00",
                                     "--growth", "4", "--days", "14"};
    args.insert(args.end(), more.begin(), more.end());
    return parseBatchOptions(args);
}

const LawnPicture& garden()
{
    static const LawnPicture lawn = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    return lawn;
}

void KeptRun(benchmark::State& state)
{
    const BatchOptions options = keptRun();
    std::uint64_t steps = 0, runs = 0;
    long double kept = 0;
    for (auto _ : state) {
        const RunResult run = runOnce(garden(), options, Strategy::Random, options.seed);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        steps += run.steps;
        ++runs;
        kept = run.grassDays.empty() ? 0 : run.grassDays.back().kept;
    }
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    state.counters["steps"] = static_cast<double>(steps / runs);
    state.counters["kept"] = static_cast<double>(kept);
}
// About 2.2 million steps a run.
BENCHMARK(KeptRun)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void CapacitySearch(benchmark::State& state)
{
    const BatchOptions options = keptRun({"--capacity", "--runs", "8"});
    std::uint64_t runs = 0;
    long double width = 0;
    for (auto _ : state) {
        const Capacity capacity = findCapacity(garden(), options, Strategy::Random);
        runs += capacity.runs;
        width = capacity.area ? capacity.width : 0;
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    state.counters["runs"] = static_cast<double>(runs) / static_cast<double>(state.iterations());
    state.counters["width_m"] = static_cast<double>(width);
}
// Its runs go in a thread of their own: timed by the clock on the wall.
BENCHMARK(CapacitySearch)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
