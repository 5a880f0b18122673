// Steps per second of the core on the sample lawn, from a fixed seed and a
// fixed placement, with the slope off and on; and on plain lawns of growing
// size, where the step's memory traffic shows.
#include "core/clearancemap.h"
#include "core/distancefield.h"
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

// The sample garden's mower with a charging station below the terrace and
// a battery of 60 minutes' run and 60 minutes' charge, against the same
// run without them (CoreSteps): its steps include the moves home and out,
// and the charges make none. Items are the steps made.
void StationSteps(benchmark::State& state)
{
    Model model;
    MowerSetup setup;
    setup.station = PicturePixel{115, 192};
    setup.battery = Battery{60, 60};
    fitMowerSetup(model, setup);
    placeMower(model, readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp"),
               state.range(0) != 0, 200, 300);
    model.Simulation.PrepareDay();
    const std::uint64_t before = model.Simulation.StepCount;
    for (auto _ : state)
        model.Simulation.Advance({TSimulation::RefreshEvery});
    benchmark::DoNotOptimize(model.Mower.X);
    state.SetItemsProcessed(static_cast<std::int64_t>(model.Simulation.StepCount - before));
    state.counters["trips"] = static_cast<double>(model.Simulation.Day().figures().tripsHome);
    state.counters["coverage"] = static_cast<double>(model.picture.coverage());
}
BENCHMARK(StationSteps)->ArgName("slope")->Arg(0)->Arg(1)->Iterations(Chunks);

// The sample garden's random mower with its grass growing (4 mm a day)
// against the same steps without: the classic stamps or a 0.25 m cutter,
// grass off and on. The cut times are written where the stamps paint and
// where pixels leave the disc.
void GrassSteps(benchmark::State& state)
{
    Model model;
    MowerSetup setup;
    if (state.range(0) != 0)
        setup.cutWidth = 0.25L;
    setup.growth = state.range(1) != 0 ? 4 : 0;
    fitMowerSetup(model, setup);
    placeMower(model, readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp"), false, 200, 300);
    model.Simulation.Reset();
    model.Mower.X = 200;
    model.Mower.Y = 300;
    model.Mower.Move();
    model.Simulation.Stopped = false;
    stepAway(state, model);
    if (model.grass.on())
        state.counters["kept"] = static_cast<double>(grassReport(model).kept);
}
BENCHMARK(GrassSteps)
    ->ArgNames({"cutter", "grass"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(Chunks);

// The sample garden's random mower with a body of 0.5 m against the same
// mower as a point: the classic stamps or a 0.25 m cutter, no body or a
// body. The body's step reads the clearance map, made before the steps,
// in place of the lawn's pixel. Its path differs from the point's: it
// keeps away from the edges.
void BodySteps(benchmark::State& state)
{
    Model model;
    MowerSetup setup;
    if (state.range(0) != 0)
        setup.cutWidth = 0.25L;
    if (state.range(1) != 0)
        setup.bodyWidth = 0.5L;
    fitMowerSetup(model, setup);
    placeMower(model, readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp"), false, 200, 300);
    stepAway(state, model);
}
BENCHMARK(BodySteps)
    ->ArgNames({"cutter", "body"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(Chunks);

// Where a body 10 px across fits on a plain lawn `size` pixels wide, to
// set beside its distance field (DistanceFieldOf).
void ClearanceMapOf(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const LawnPicture lawn(size, size, 0x00C000);
    for (auto _ : state) {
        const ClearanceMap map(lawn, 10);
        benchmark::DoNotOptimize(map.data()[0]);
    }
}
BENCHMARK(ClearanceMapOf)
    ->ArgName("size")
    ->Arg(425)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The distances to a station in the middle of a plain lawn `size` pixels
// wide, and of one with a grid of square posts (a quarter of it black).
void DistanceFieldOf(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    LawnPicture lawn(size, size, 0x00C000);
    if (state.range(1) != 0)
        for (int y = 0; y < size; y += 20)
            for (int x = 0; x < size; x += 20)
                for (int dy = 5; dy < 15; ++dy)
                    for (int dx = 5; dx < 15; ++dx)
                        lawn.setPixel(x + dx, y + dy, ObstacleColor);
    for (auto _ : state) {
        DistanceField field(lawn, {size / 2 + 1, size / 2 + 1});
        benchmark::DoNotOptimize(field.at(0, 0));
    }
}
BENCHMARK(DistanceFieldOf)
    ->ArgNames({"size", "posts"})
    ->Args({425, 0})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
