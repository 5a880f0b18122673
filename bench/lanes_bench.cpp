// The lanes mower's cost: planning a large plain lawn, a plain lawn against
// one with scattered obstacles, and steps per second of lanes against
// random mowing on the same lawn with the same cutter.
#include "core/disccutter.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"
#include "core/simulation.h"
#include "tests/core/bmp_reader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <sys/resource.h>

namespace {

// Cut widths for the benchmarks' second argument: 0 is the classic stamps.
constexpr long double CutWidths[] = {0, 0.25L, 1.0L}; // metres

std::unique_ptr<Cutter> cutterFor(long long index)
{
    if (CutWidths[index] == 0)
        return nullptr;
    return std::make_unique<DiscCutter>(CutWidths[index]);
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Planning a plain square lawn `side` pixels wide, 20 m across, from its
// centre.
// Plans the model's lawn once an iteration, and counts the route's steps and
// those of its final pass.
LanesSummary planTimed(benchmark::State& state, const Model& model)
{
    LanesMower lanes;
    for (auto _ : state)
        lanes.plan(model);
    state.counters["route_steps"] = static_cast<double>(lanes.routeSteps());
    state.counters["final_steps"] = static_cast<double>(lanes.summary()->finalSteps);
    return *lanes.summary();
}

void LanesPlanPlain(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    Model model;
    model.setPicture(LawnPicture(side, side, 0x00C000));
    model.Area.Width = 20;
    model.Mower.Speed = 0.5L;
    model.cutter = cutterFor(state.range(1));
    model.Mower.X = side / 2;
    model.Mower.Y = side / 2;
    const LanesSummary s = planTimed(state, model);
    state.counters["spacing_px"] = s.spacing;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(LanesPlanPlain)
    ->ArgNames({"side", "cut"})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Planning the lawns of lanes_figures' table, as it plans them: from the
// top left corner, at 0 and 45 degrees.
void LanesPlanExample(benchmark::State& state)
{
    struct Example {
        const char* file;
        long double width, cut; // metres; a cut of 0: the classic stamps
    };
    static const Example examples[] = {
        {"testgarden.bmp", 25, 0.5L},
        {"tworooms.bmp", 18, 0.5L},
        {"area2.bmp", 10, 0.25L},
        {"area2.bmp", 20, 0},
    };
    const Example& e = examples[state.range(0)];
    Model model;
    model.setPicture(readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/" + e.file));
    model.Area.Width = e.width;
    model.Mower.Speed = 0.5L;
    if (e.cut > 0)
        model.cutter = std::make_unique<DiscCutter>(e.cut);
    model.Mower.X = 0;
    model.Mower.Y = 0;
    LanesMower lanes(laneAngleFromDegrees(static_cast<long double>(state.range(1))));
    for (auto _ : state)
        lanes.plan(model);
    state.counters["route_steps"] = static_cast<double>(lanes.routeSteps());
    state.SetLabel(e.file);
}
BENCHMARK(LanesPlanExample)
    ->ArgNames({"lawn", "degrees"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 45}})
    ->Unit(benchmark::kMillisecond);

// A square lawn `side` pixels wide where every pixel is black with the
// chance `percent` in a hundred, the same pixels on every run: obstacles
// the lanes break on at every few pixels, and regions by the thousand.
LawnPicture scatteredLawn(int side, int percent)
{
    std::mt19937 draw(5489);
    LawnPicture::Pixels pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (TGraphicsColor& p : pixels)
        p = static_cast<int>(draw() % 100) < percent ? ObstacleColor : 0x00C000;
    return LawnPicture(side, side, std::move(pixels));
}

// Planning a square lawn `side` pixels wide with `percent` % of its pixels
// black at random, side by side with the same lawn without them (percent
// 0): classic stamps, from the top left corner. Memory is measured by
// scripts/memory.sh, one plan a process.
void LanesPlanScattered(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    Model model;
    model.setPicture(scatteredLawn(side, static_cast<int>(state.range(1))));
    model.Area.Width = 20;
    model.Mower.Speed = 0.5L;
    model.Mower.X = 0;
    model.Mower.Y = 0;
    const LanesSummary s = planTimed(state, model);
    state.counters["regions"] = static_cast<double>(s.regions);
}
BENCHMARK(LanesPlanScattered)
    ->ArgNames({"side", "percent"})
    ->Args({2000, 0})
    ->Args({2000, 10})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Steps per second, slope off, from the same placement, with the classic
// stamps or a disc: random mowing, or the lanes mower (planned outside the
// timing, and again whenever its route ends). Both step through
// TSimulation::Advance, as runs do, a few thousand steps at a time.
void strategySteps(benchmark::State& state, const LawnPicture& lawn, long double atX,
                   long double atY, bool lanes, long long cut)
{
    constexpr std::uint64_t Chunk = 4096;
    Model model;
    model.Area.Width = 20;
    model.Mower.Speed = 0.5L;
    model.cutter = cutterFor(cut);
    model.hooks.startStop = [] {}; // a stuck step just goes on
    LanesMower* rule = nullptr;
    if (lanes) {
        auto owned = std::make_unique<LanesMower>();
        rule = owned.get();
        model.rule = std::move(owned);
    }
    const auto start = [&] {
        model.setPicture(lawn);
        model.Simulation.Reset();
        model.random.seed(RandomGenerator::StartSeed);
        model.Mower.X = atX;
        model.Mower.Y = atY;
        model.Mower.Move();
        model.Simulation.Stopped = false;
        if (rule) {
            rule->plan(model);
            // Planning runs through memory about the size of the caches;
            // read the lawn back in, as it is during a long run, so that the
            // steps timed are the steps alone.
            std::uint32_t sum = 0;
            const TGraphicsColor* words = model.picture.data();
            const std::size_t n = static_cast<std::size_t>(lawn.width()) * lawn.height();
            for (std::size_t i = 0; i < n; ++i)
                sum += words[i];
            benchmark::DoNotOptimize(sum);
        }
    };
    start();
    std::uint64_t steps = 0;
    for (auto _ : state) {
        StepLimits limits;
        limits.steps = Chunk;
        steps += model.Simulation.Advance(limits);
        if (model.Simulation.Finished) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(model.Mower.X);
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

// On the sample garden, as core_bench.
void StrategySteps(benchmark::State& state)
{
    static const LawnPicture garden = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    strategySteps(state, garden, 200, 300, state.range(0) != 0, state.range(1));
}
BENCHMARK(StrategySteps)
    ->ArgNames({"lanes", "cut"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

// On a plain lawn of 8000 x 8000 pixels, from its centre, classic stamps:
// a lanes route there is 21 million steps, longer than the timing.
void StrategyStepsLarge(benchmark::State& state)
{
    static const LawnPicture plain(8000, 8000, 0x00C000);
    strategySteps(state, plain, 4000, 4000, state.range(0) != 0, 0);
}
BENCHMARK(StrategyStepsLarge)
    ->ArgName("lanes")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
