// Garden plans: reading the sample garden's plan, and drawing it at a
// resolution side by side with loading a picture file of the same pixels,
// which is what a plan stands in for.

#include "lawnio/gardenplan.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnpictures.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

const QString Plan = QStringLiteral(VERDANO_EXAMPLES_DIR "/garden.geojson");

// Resolutions in micrometres a pixel.
double metresOf(const benchmark::State& state)
{
    return static_cast<double>(state.range(0)) / 1e6;
}

void ReadPlan(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readGardenPlan(Plan));
}
BENCHMARK(ReadPlan)->Unit(benchmark::kMillisecond);

void DrawPlan(benchmark::State& state)
{
    const GardenPlan plan = readGardenPlan(Plan);
    std::int64_t pixels = 0;
    for (auto _ : state) {
        const PlanPicture drawn = rasterisePlan(plan, metresOf(state), Plan);
        pixels = std::int64_t{drawn.picture.width()} * drawn.picture.height();
    }
    state.counters["pixels"] = static_cast<double>(pixels);
    state.counters["Mpixels_per_s"] = benchmark::Counter(
        static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}
BENCHMARK(DrawPlan)->Arg(50000)->Arg(10000)->Arg(2500)->Unit(benchmark::kMillisecond);

// The same picture as a 24-bit BMP, loaded as a lawn file is.
void LoadPictureOfPlan(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("garden.bmp");
    {
        const PlanPicture drawn = rasterisePlan(readGardenPlan(Plan), metresOf(state), Plan);
        if (!mowedImage(drawn.picture).convertToFormat(QImage::Format_RGB888).save(file, "BMP"))
            state.SkipWithError("cannot write the picture");
    }
    std::int64_t pixels = 0;
    for (auto _ : state) {
        const LawnPicture lawn = loadLawnPicture(file);
        pixels = std::int64_t{lawn.width()} * lawn.height();
    }
    state.counters["pixels"] = static_cast<double>(pixels);
    state.counters["Mpixels_per_s"] = benchmark::Counter(
        static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}
BENCHMARK(LoadPictureOfPlan)->Arg(50000)->Arg(10000)->Arg(2500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
