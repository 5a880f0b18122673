// Steps per second of the core on the sample lawn, from a fixed seed and a
// fixed placement, with the slope off and on.
#include "core/model.h"
#include "tests/core/bmp_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void placeMower(Model& model, bool slope)
{
    model.setPicture(readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp"));
    model.Area.Width = 20;
    model.Mower.Speed = 0.5L;
    model.hooks.slope = slope;
    model.hooks.startStop = [] {}; // a stuck step just goes on
    model.random.seed(RandomGenerator::StartSeed);
    model.Mower.X = 200;
    model.Mower.Y = 300;
    model.Mower.Move();
}

void CoreSteps(benchmark::State& state)
{
    Model model;
    placeMower(model, state.range(0) != 0);
    for (auto _ : state)
        model.Simulation.Step();
    benchmark::DoNotOptimize(model.Mower.X);
    state.SetItemsProcessed(state.iterations());
    state.counters["coverage"] = static_cast<double>(model.picture.coverage());
}
BENCHMARK(CoreSteps)->ArgName("slope")->Arg(0)->Arg(1)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
