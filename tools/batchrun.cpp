#include "tools/batchrun.h"

#include "core/errors.h"
#include "core/model.h"
#include "tools/batchoptions.h"

namespace {

// Coverage thresholds in percent, tested in whole numbers so that a lawn of,
// say, 200 pixels reaches 50 % with exactly 100 mowed.
constexpr std::uint64_t Thresholds[] = {50, 90, 99};

// Steps between updates of the shared progress counter: rare enough not to
// make the cores fight over its cache line.
constexpr std::uint64_t ProgressEvery = 8192;

class RunRecorder {
public:
    RunRecorder(const Model& model, RunResult& result, const BatchOptions& options, bool samples)
        : model_(model), result_(result), every_(options.every), samples_(samples)
    {
    }

    // After the placement (steps 0) and after every step.
    void record(std::uint64_t steps)
    {
        const LawnPicture& picture = model_.picture;
        const std::uint64_t mowed = picture.mowedPixels();
        const std::uint64_t lawn = picture.lawnPixels();
        std::optional<long double>* times[] = {&result_.t50, &result_.t90, &result_.t99};
        for (int i = 0; i < 3; ++i)
            if (!*times[i] && lawn > 0 && mowed * 100 >= lawn * Thresholds[i])
                *times[i] = model_.Simulation.Time;
        // A countdown rather than a division at every step.
        if (samples_ && (steps == 0 || --untilSample_ == 0)) {
            result_.samples.push_back(sample(steps));
            untilSample_ = every_;
        }
    }

    void finish(std::uint64_t steps)
    {
        if (samples_ && (result_.samples.empty() || result_.samples.back().steps != steps))
            result_.samples.push_back(sample(steps));
    }

private:
    CoverageSample sample(std::uint64_t steps) const
    {
        return {steps, model_.Simulation.Time, model_.Mower.Path,
                model_.picture.coverage()};
    }

    const Model& model_;
    RunResult& result_;
    std::uint64_t every_;
    std::uint64_t untilSample_ = 0; // steps until the next sample
    bool samples_;
};

} // namespace

RunResult runOnce(const LawnPicture& lawn, const BatchOptions& options, std::uint32_t seed,
                  RunKeep keep, std::atomic<std::uint64_t>* progress)
{
    RunResult result;
    result.seed = seed;

    Model model;
    bool stuck = false;
    model.hooks.slope = options.slope;
    // A stuck mower issues the Start/Stop command: here it only marks the
    // step, which then completes (stamps, time) before the run ends.
    model.hooks.startStop = [&stuck] { stuck = true; };

    model.setPicture(lawn);
    if (keep.counts)
        model.picture.keepMowCounts();
    model.Area.Width = options.width;
    model.Mower.Speed = options.speed;
    model.Simulation.Reset();
    model.random.seed(seed);
    model.Mower.X = options.atX;
    model.Mower.Y = options.atY;

    RunRecorder recorder(model, result, options, keep.samples);
    std::uint64_t steps = 0;
    std::uint64_t reported = 0;
    try {
        model.Mower.Move();
        recorder.record(0);
        while (!stuck && steps < options.steps) {
            model.Simulation.Step();
            ++steps;
            recorder.record(steps);
            if (progress && steps - reported == ProgressEvery) {
                progress->fetch_add(ProgressEvery, std::memory_order_relaxed);
                reported = steps;
            }
        }
    } catch (const Exception& e) {
        result.error = e.what();
    }
    recorder.finish(steps);
    if (progress)
        progress->fetch_add(options.steps - reported, std::memory_order_relaxed);

    result.steps = steps;
    result.stuck = stuck;
    result.time = model.Simulation.Time;
    result.path = model.Mower.Path;
    result.x = model.Mower.X;
    result.y = model.Mower.Y;
    result.angle = model.Mower.Angle;
    result.lawnPixels = model.picture.lawnPixels();
    result.mowedPixels = model.picture.mowedPixels();
    result.coverage = model.picture.coverage();
    if (keep.picture)
        result.picture = std::move(model.picture);
    return result;
}
