// Steps per second of random mowing with a round cutter against the classic
// stamps, slope off, on the sample garden (20 m wide: 4.7 cm a pixel) and on
// a plain lawn of 8000 x 8000 pixels at 1 cm a pixel. The two mowers step in
// turns, so that both see the same load on a shared machine, each timed by
// its thread's processor time; the counters give each one's rate and the
// cutter's as a share of the stamps'. The cutter measures its rows in the
// widest vector registers the processor has; the ...Narrow benchmarks hold
// it to the narrower sets (the plain SSE2 path, and AVX2), for the gain of
// the wide one.
#include "core/disccutter.h"
#include "core/model.h"
#include "tests/core/bmp_reader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <time.h>

namespace {

void placeMower(Model& model, const LawnPicture& lawn, long double width, int x, int y,
                long double cut, DiscRows::Set set)
{
    model.setPicture(lawn);
    model.Area.Width = width;
    model.Mower.Speed = 0.5L;
    model.hooks.startStop = [] {}; // a stuck step just goes on
    if (cut > 0) {
        auto disc = std::make_unique<DiscCutter>(cut);
        disc->measureWith(set);
        model.cutter = std::move(disc);
    }
    model.random.seed(RandomGenerator::StartSeed);
    model.Mower.X = x;
    model.Mower.Y = y;
    model.Mower.Move();
    model.Simulation.Stopped = false; // a run in progress
}

// The processor time of this thread, in seconds: other work on a shared
// machine does not count.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void sideBySide(benchmark::State& state, const LawnPicture& lawn, long double width, int x,
                int y, long double cut, DiscRows::Set set = DiscRows::widest())
{
    Model classic;
    Model disc;
    placeMower(classic, lawn, width, x, y, 0, set);
    placeMower(disc, lawn, width, x, y, cut, set);
    double classicTime = 0, discTime = 0; // seconds
    std::uint64_t classicSteps = 0, discSteps = 0;
    // Turns of 20 runs of RefreshEvery steps (as the window's fast mode and
    // the batch runner make them): long enough that neither mower finds its
    // rows pushed out of the caches by the other at every turn.
    const auto turn = [](Model& model, std::uint64_t& steps, double& time) {
        const double start = threadSeconds();
        for (int k = 0; k < 20; ++k)
            steps += model.Simulation.Advance({TSimulation::RefreshEvery});
        time += threadSeconds() - start;
    };
    for (auto _ : state) {
        turn(classic, classicSteps, classicTime);
        turn(disc, discSteps, discTime);
    }
    benchmark::DoNotOptimize(classic.Mower.X);
    benchmark::DoNotOptimize(disc.Mower.X);
    const double classicRate = static_cast<double>(classicSteps) / classicTime;
    const double discRate = static_cast<double>(discSteps) / discTime;
    state.counters["stamps_steps/s"] = classicRate;
    state.counters["disc_steps/s"] = discRate;
    state.counters["disc/stamps"] = discRate / classicRate;
    state.counters["disc_coverage"] = static_cast<double>(disc.picture.coverage());
}

// Cut widths for the first argument, in millimetres.
const LawnPicture& garden()
{
    static const LawnPicture lawn = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    return lawn;
}

const LawnPicture& plain()
{
    static const LawnPicture lawn(8000, 8000, 0x00C000);
    return lawn;
}

DiscRows::Set narrow(const benchmark::State& state)
{
    return state.range(1) != 0 ? DiscRows::Set::Avx2 : DiscRows::Set::Sse2;
}

long double metres(const benchmark::State& state)
{
    return static_cast<long double>(state.range(0)) / 1000;
}

void GardenCutter(benchmark::State& state)
{
    sideBySide(state, garden(), 20, 200, 300, metres(state));
}
// 2 million steps of each, the same path in every repetition.
BENCHMARK(GardenCutter)
    ->ArgName("cut_mm")
    ->Arg(50)
    ->Arg(250)
    ->Arg(1000)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void PlainCutter(benchmark::State& state)
{
    sideBySide(state, plain(), 80, 4000, 4000, metres(state));
}
BENCHMARK(PlainCutter)
    ->ArgName("cut_mm")
    ->Arg(250)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The same with the rows in each narrower set: SSE2 (the second argument
// 0) and AVX2 (1), where the processor has it.
void GardenCutterNarrow(benchmark::State& state)
{
    sideBySide(state, garden(), 20, 200, 300, metres(state), narrow(state));
}
BENCHMARK(GardenCutterNarrow)
    ->ArgNames({"cut_mm", "avx2"})
    ->Args({250, 0})
    ->Args({250, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void PlainCutterNarrow(benchmark::State& state)
{
    sideBySide(state, plain(), 80, 4000, 4000, metres(state), narrow(state));
}
BENCHMARK(PlainCutterNarrow)
    ->ArgNames({"cut_mm", "avx2"})
    ->Args({250, 0})
    ->Args({250, 1})
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
