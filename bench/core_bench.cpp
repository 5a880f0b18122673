// Steps per second of the core on the sample lawn, from a fixed seed and a
// fixed placement, with the slope off and on; and on plain lawns of growing
// size, where the step's memory traffic shows.
#include "core/model.h"
#include "tests/core/bmp_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void placeMower(Model& model, LawnPicture lawn, bool slope, int x, int y)
{
    model.setPicture(std::move(lawn));
    model.Area.Width = 20;
    model.Mower.Speed = 0.5L;
    model.hooks.slope = slope;
    model.hooks.startStop = [] {}; // a stuck step just goes on
    model.random.seed(RandomGenerator::StartSeed);
    model.Mower.X = x;
    model.Mower.Y = y;
    model.Mower.Move();
    model.Simulation.Stopped = false; // a run in progress
}

// Steps in runs of RefreshEvery, as the window's fast mode and the batch
// runner make them.
void stepAway(benchmark::State& state, Model& model)
{
    for (auto _ : state)
        model.Simulation.Advance({TSimulation::RefreshEvery});
    benchmark::DoNotOptimize(model.Mower.X);
    state.SetItemsProcessed(state.iterations() * TSimulation::RefreshEvery);
    state.counters["coverage"] = static_cast<double>(model.picture.coverage());
}

void CoreSteps(benchmark::State& state)
{
    Model model;
    placeMower(model, readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp"),
               state.range(0) != 0, 200, 300);
    stepAway(state, model);
}
// A fixed number of chunks, so that every measurement follows the same path
// across the lawn (how much of it runs up and down, away from the rows it
// has in the cache, changes the time of a step).
constexpr int Chunks = 10000; // 20 million steps

BENCHMARK(CoreSteps)->ArgName("slope")->Arg(0)->Arg(1)->Iterations(Chunks);

// A plain green square lawn `size` pixels wide, slope off, the mower placed
// in its middle.
void PlainLawnSteps(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Model model;
    placeMower(model, LawnPicture(size, size, 0x00C000), false, size / 2, size / 2);
    stepAway(state, model);
}
BENCHMARK(PlainLawnSteps)->ArgName("size")->Arg(425)->Arg(2000)->Arg(8000)->Iterations(Chunks);

} // namespace

BENCHMARK_MAIN();
