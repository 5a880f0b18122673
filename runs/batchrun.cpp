#include "runs/batchrun.h"

#include "core/battery.h"
#include "core/bodyreach.h"
#include "core/coveragelaw.h"
#include "core/errors.h"
#include "core/grass.h"
#include "core/model.h"
#include "lawnio/lawnpictures.h"
#include "core/stopconditions.h"
#include "core/trig.h"
#include "runs/batchoptions.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Coverage thresholds in percent.
constexpr std::uint64_t Thresholds[] = {50, 90, 99};

// Steps between updates of the shared progress counter: rare enough not to
// make the cores fight over its cache line.
constexpr std::uint64_t ProgressEvery = 8192;

// `part` pixels of `whole`, 0 of none.
long double shareOf(std::uint64_t part, std::uint64_t whole)
{
    return whole == 0 ? 0 : static_cast<long double>(part) / static_cast<long double>(whole);
}

// Watches a run at the steps where something is to be recorded, and says
// how far the run may go before the next of them.
class RunRecorder {
public:
    // `lawn`: the lawn pixels the shares are of; `mowed`: how many of them
    // are mowed now.
    RunRecorder(const Model& model, RunResult& result, const RunSpec& run, bool samples,
                std::uint64_t lawn, std::function<std::uint64_t()> mowed)
        : model_(model), result_(result),
          every_(run.every.value_or(std::numeric_limits<std::uint64_t>::max())),
          keepAll_(samples), samples_(samples || result.csvRows || result.trace || result.sampleSpool),
          lawn_(lawn), mowed_(std::move(mowed))
    {
        for (int i = 0; i < 3; ++i)
            mowedFor_[i] = lawn == 0 ? std::numeric_limits<std::uint64_t>::max()
                                     : mowedPixelsFor(lawn, Thresholds[i]);
    }

    // After the placement (steps 0) and whenever the run stops to record.
    void record(std::uint64_t steps)
    {
        const std::uint64_t mowed = mowed_();
        std::optional<long double>* times[] = {&result_.t50, &result_.t90, &result_.t99};
        for (int i = 0; i < 3; ++i)
            if (!*times[i] && mowed >= mowedFor_[i])
                *times[i] = model_.Simulation.Time;
        if (samples_ && steps == nextSample_) {
            keep(sample(steps));
            nextSample_ = steps + every_ < steps ? std::numeric_limits<std::uint64_t>::max()
                                                 : steps + every_;
        }
    }

    // Where the run must stop next to be recorded: a step count (a sample)
    // and a number of mowed pixels (the next threshold).
    std::uint64_t nextSampleStep() const
    {
        return samples_ ? nextSample_ : std::numeric_limits<std::uint64_t>::max();
    }
    std::uint64_t nextMowedTarget() const
    {
        std::uint64_t target = std::numeric_limits<std::uint64_t>::max();
        std::optional<long double>* times[] = {&result_.t50, &result_.t90, &result_.t99};
        for (int i = 0; i < 3; ++i)
            if (!*times[i])
                target = std::min(target, mowedFor_[i]);
        return target;
    }

    void finish(std::uint64_t steps)
    {
        if (samples_ && (!sampled_ || lastSample_ != steps))
            keep(sample(steps));
    }

private:
    void keep(const RunSample& s)
    {
        if (keepAll_)
            result_.samples.push_back(s);
        if (result_.csvRows)
            result_.csvRows->add(s);
        if (result_.sampleSpool)
            // As the database keeps it: no calendar, steps within 63 bits.
            result_.sampleSpool->add(
                {std::min<std::uint64_t>(s.steps, std::numeric_limits<std::int64_t>::max()), s.time,
                 s.path, s.coverage});
        if (result_.trace) {
            // With a station the plot runs on the calendar.
            RunSample onAxis = s;
            if (s.calendarTime)
                onAxis.time = *s.calendarTime;
            result_.trace->add(onAxis);
        }
        sampled_ = true;
        lastSample_ = s.steps;
    }

    RunSample sample(std::uint64_t steps) const
    {
        RunSample s{steps, model_.Simulation.Time, model_.Mower.Path, shareOf(mowed_(), lawn_)};
        if (model_.setup.station) {
            const TSimulation& sim = model_.Simulation;
            s.calendarTime = sim.Day().calendarTime(sim.Time);
            s.state = sim.Day().state();
        }
        return s;
    }

    const Model& model_;
    RunResult& result_;
    std::uint64_t every_;
    bool keepAll_; // every sample in result.samples
    bool samples_; // samples are taken at all
    std::uint64_t nextSample_ = 0;
    bool sampled_ = false;
    std::uint64_t lastSample_ = 0; // steps of the last sample kept
    std::uint64_t lawn_;
    std::function<std::uint64_t()> mowed_;
    // Mowed pixels that reach each threshold: mowed * 100 >= lawn * percent.
    std::uint64_t mowedFor_[3];
};

// The mower's path as it goes, a position at each end of a straight run.
// Straight within Tolerance: the slope turns the heading a little at every
// step, and a route of a position a step would be as long as the run. A
// run goes on while every position since its start lies within Tolerance
// of the line from its start to the newest one, and each is further from
// its start than the one before (no doubling back): the directions from
// the start that pass within Tolerance of every position are kept as an
// interval, narrowed by each.
class RouteRecorder {
public:
    static constexpr long double Tolerance = 0.05L; // pixels

    explicit RouteRecorder(PicturePath& path) : path_(path) {}

    void record(const TMower& mower)
    {
        const std::array<long double, 2> at{mower.X, mower.Y};
        if (!path_.empty() && at == path_.back())
            return; // a turn in place
        if (path_.size() >= 2 && extends(at)) {
            path_.back() = at;
            return;
        }
        path_.push_back(at);
        if (path_.size() >= 2)
            startRun();
    }

private:
    void startRun()
    {
        const auto& a = path_[path_.size() - 2];
        const auto& b = path_.back();
        reference_ = std::atan2(b[1] - a[1], b[0] - a[0]);
        lo_ = -trig::Pi;
        hi_ = trig::Pi;
        reach_ = 0;
        narrow(0, std::hypot(b[0] - a[0], b[1] - a[1]));
    }

    void narrow(long double direction, long double distance)
    {
        const long double spread = std::asin(std::min(1.0L, Tolerance / distance));
        lo_ = std::max(lo_, direction - spread);
        hi_ = std::min(hi_, direction + spread);
        reach_ = distance;
    }

    bool extends(const std::array<long double, 2>& at)
    {
        const auto& a = path_[path_.size() - 2];
        const long double distance = std::hypot(at[0] - a[0], at[1] - a[1]);
        long double direction = std::atan2(at[1] - a[1], at[0] - a[0]) - reference_;
        if (direction > trig::Pi)
            direction -= 2 * trig::Pi;
        if (direction < -trig::Pi)
            direction += 2 * trig::Pi;
        if (distance < reach_ || direction < lo_ || direction > hi_)
            return false;
        narrow(direction, distance);
        return true;
    }

    PicturePath& path_;
    long double reference_ = 0;   // radians: the run's first direction
    long double lo_ = 0, hi_ = 0; // radians from it: the directions still straight
    long double reach_ = 0;       // pixels from the run's start to its end
};

} // namespace

namespace {

// The calendar days that end a run with no cap on its steps; none when
// its steps may end it.
std::optional<std::uint64_t> daysThatEnd(const RunSpec& run)
{
    if (run.steps != std::numeric_limits<std::uint64_t>::max())
        return std::nullopt;
    if (run.grows())
        return run.days;
    return run.untilDays;
}

} // namespace

std::uint64_t runProgressTotal(const RunSpec& run)
{
    if (const std::optional<std::uint64_t> days = daysThatEnd(run))
        return *days * static_cast<std::uint64_t>(WorkingHours::SecondsADay);
    return run.steps;
}

RunResult runOnce(LawnPicture lawn, const BatchOptions& options, Strategy strategy,
                  std::uint32_t seed, RunKeep keep, std::atomic<std::uint64_t>* progress,
                  std::shared_ptr<LanesPlanCache> lanesPlans)
{
    if (keep.csvRows) {
        const auto slash = options.csv.rfind('/');
        if (keep.csvFolder.empty())
            keep.csvFolder = slash == std::string::npos ? "." : options.csv.substr(0, slash + 1);
        // Runs are numbered in the order the batch reports them: each
        // strategy's seeds in turn.
        const auto place =
            std::find(options.strategies.begin(), options.strategies.end(), strategy);
        const std::uint64_t strategyIndex =
            place == options.strategies.end()
                ? 0
                : static_cast<std::uint64_t>(place - options.strategies.begin());
        keep.csvRun = strategyIndex * options.runs + (std::uint64_t{seed} - options.seed) + 1;
    }
    return runOnce(std::move(lawn), options.runFor(strategy, seed), std::move(keep), progress,
                   std::move(lanesPlans));
}

RunResult runOnce(LawnPicture lawn, const RunSpec& options, RunKeep keep,
                  std::atomic<std::uint64_t>* progress,
                  std::shared_ptr<LanesPlanCache> lanesPlans)
{
    const Strategy strategy = options.mower.strategy;
    const std::uint32_t seed = options.seed;
    RunResult result;
    result.strategy = strategy;
    result.seed = seed;
    if (keep.csvRows)
        result.csvRows = std::make_unique<CsvSpool>(
            keep.csvFolder.empty() ? "." : keep.csvFolder, keep.csvRun, strategyName(strategy),
            seed);
    if (keep.trace)
        result.trace.emplace();
    if (!keep.sampleFolder.empty())
        result.sampleSpool = std::make_shared<SampleSpool>(keep.sampleFolder);
    if (keep.startLawn)
        result.startLawn = lawn;

    Model model;
    bool startStop = false;
    model.hooks.slope = options.slope;
    // A stuck mower issues the Start/Stop command: here it only marks the
    // step, which then completes (stamps, time) before the run ends. The
    // end of a lanes route issues it too, without a step (Finished tells).
    model.hooks.startStop = [&startStop] { startStop = true; };
    fitMowerSetup(model, options.mower);
    model.lanesPlans = std::move(lanesPlans);

    model.setPicture(std::move(lawn));
    if (options.zones && options.zones->width == model.picture.width() &&
        options.zones->height == model.picture.height()) {
        model.zones = *options.zones;
        result.zoneNames = model.zones.names;
    }
    if (keep.counts)
        model.picture.keepMowCounts();
    model.Area.Width = options.width;
    model.Mower.Speed = options.speed;
    model.Simulation.Reset();
    model.random.seed(seed);
    // With a station and no --at the run starts at the station, without a
    // placement click.
    const bool station = options.mower.station.has_value();
    const bool atStation = station && !options.atGiven;
    if (atStation) {
        model.Simulation.PlaceAtStation();
    } else {
        model.Mower.X = options.atX;
        model.Mower.Y = options.atY;
    }

    // With a body the shares are of the lawn it can reach from where it
    // starts.
    std::optional<BodyReach> reach;
    std::vector<std::uint8_t> reachable;
    std::vector<std::size_t> band; // its pixels, row by row
    if (options.mower.bodyWidth) {
        reach = bodyReach(model, atStation ? options.mower.station->x : options.atX,
                          atStation ? options.mower.station->y : options.atY);
        for (const std::uint8_t kind : reach->kinds)
            reachable.push_back(kind == BodyReach::Reachable);
        const long double metres = options.width / static_cast<long double>(model.picture.width());
        ReachFigures& f = result.reach.emplace();
        f.reachable = static_cast<long double>(reach->reachablePixels) * metres * metres;
        f.outOfReach = static_cast<long double>(reach->outOfReachPixels) * metres * metres;
        f.outOfReachPieces = reach->outOfReachPieces;
        f.edgeBand = static_cast<long double>(reach->edgeBandPixels) * metres * metres;
        f.edgeLength = reach->edgeLength * metres;
        f.reachablePixels = reach->reachablePixels;
        for (std::size_t i = 0; i < reach->kinds.size(); ++i)
            if (reach->kinds[i] == BodyReach::EdgeBand)
                band.push_back(i);
    }
    // The mowed lawn the shares count: with a body, less what the cutter
    // nicked of the band (from a centre off its pixel's centre), counted at
    // each look. The counts only grow, so a run that stops when the mowed
    // pixels reach a count plus the nicks seen so far misses no step where
    // the lawn in reach reached it.
    std::uint64_t nicks = 0;
    const auto mowedInReach = [&]() -> std::uint64_t {
        if (band.empty())
            return model.picture.mowedPixels();
        const TGraphicsColor* words = model.picture.data();
        nicks = 0;
        for (const std::size_t i : band)
            nicks += (words[i] & LawnPicture::MowedMark) != 0;
        return model.picture.mowedPixels() - nicks;
    };
    const auto plusNicks = [&](std::uint64_t mowed) {
        return mowed == std::numeric_limits<std::uint64_t>::max() ? mowed : mowed + nicks;
    };

    // Where the run stops of its own accord, besides the step cap. A lawn
    // without a pixel of lawn never reaches a coverage (it reads 0).
    const std::uint64_t lawnPixels =
        reach ? reach->reachablePixels : model.picture.lawnPixels();
    StepLimits stop;
    if (options.untilCoverage && lawnPixels > 0)
        stop.mowedPixels = mowedPixelsFor(lawnPixels, *options.untilCoverage);
    if (options.untilMowed && lawnPixels > 0) {
        // Pixels of the area at the lawn's scale, the last one counted whole.
        const long double metresPerPixel = options.width / static_cast<long double>(model.picture.width());
        const long double pixels = std::ceil(*options.untilMowed / (metresPerPixel * metresPerPixel));
        stop.mowedPixels = std::min(stop.mowedPixels,
                                    pixels < 18446744073709551615.0L ? static_cast<std::uint64_t>(pixels)
                                                                     : std::numeric_limits<std::uint64_t>::max());
    }
    if (options.untilTime)
        stop.time = *options.untilTime * 3600;
    if (options.untilDays)
        stop.clock = static_cast<long double>(*options.untilDays) * WorkingHours::SecondsADay;
    // A lawn that grows runs its days, and the runs stop at each midnight
    // for the day's report: on the calendar with a station, else on the
    // mowing time, which is then the calendar.
    const bool grows = options.grows();
    constexpr long double Day = GrassClock::SecondsADay;
    long double midnight = std::numeric_limits<long double>::infinity();
    long double mowingAtMidnight = 0;
    if (grows) {
        const long double end = static_cast<long double>(options.days) * Day;
        if (station)
            stop.clock = end;
        else
            stop.time = end;
        midnight = Day;
    }
    const auto stopReached = [&] {
        return stop.reached(mowedInReach(), model.Simulation.Time) ||
               (station && model.Simulation.Clock() >= stop.clock);
    };
    // The days that ended: their reports.
    const auto reportDays = [&] {
        while (model.Simulation.Clock() >= midnight) {
            model.grass.settle(model);
            const GrassReport r = model.grass.report(
                model.picture, midnight, reach ? reachable.data() : nullptr);
            if (reach)
                result.reach->lawnKept = model.grass.report(model.picture, midnight).kept;
            RunDay day;
            day.day = static_cast<std::uint64_t>(midnight / Day);
            day.kept = r.kept;
            day.meanHeight = r.meanHeight;
            day.p99Height = r.p99Height;
            day.hoursMowed = (model.Simulation.Time - mowingAtMidnight) / 3600;
            if (!model.zones.empty())
                day.zoneKept = model.grass.keptShares(model.picture, model.zones.labels,
                                                      model.zones.names.size(), midnight,
                                                      reach ? reachable.data() : nullptr);
            mowingAtMidnight = model.Simulation.Time;
            result.grassDays.push_back(day);
            if (keep.dayEnd)
                keep.dayEnd(model, midnight);
            midnight += Day;
        }
    };

    RunRecorder recorder(model, result, options, keep.samples, lawnPixels, mowedInReach);
    RouteRecorder route(result.route);
    std::uint64_t steps = 0;
    std::uint64_t reported = 0;      // of the progress, in its units
    std::uint64_t reportedSteps = 0; // the steps when it was last added to
    const std::uint64_t progressTotal = runProgressTotal(options);
    const bool byDays = daysThatEnd(options).has_value();
    // How far the run is, in the units of runProgressTotal.
    const auto progressNow = [&]() -> std::uint64_t {
        if (!byDays)
            return steps;
        const long double now = station ? model.Simulation.Clock() : model.Simulation.Time;
        return now >= static_cast<long double>(progressTotal) ? progressTotal
               : now > 0                                       ? static_cast<std::uint64_t>(now)
                                                               : 0;
    };
    try {
        if (!atStation) {
            if (const std::string fault = placementFault(model, options.atX, options.atY);
                !fault.empty())
                throw Exception("the mower's place is not " + fault);
            model.Mower.Move();
        }
        // A placement the mower cannot come home from ends the run before
        // its first step.
        if (station)
            model.Simulation.PrepareDay();
        recorder.record(0);
        if (keep.route)
            route.record(model.Mower);
        long double watchAt = keep.watch ? keep.watch(model) : stop.time;
        // The run is in progress: the core steps until the next thing to
        // record, the Start/Stop command, a stop condition or the end.
        model.Simulation.Stopped = false;
        while (!startStop && !stopReached() && steps < options.steps) {
            if (keep.cancel && keep.cancel->load(std::memory_order_relaxed)) {
                result.cancelled = true;
                break;
            }
            StepLimits limits;
            limits.steps = std::min({options.steps - steps, recorder.nextSampleStep() - steps,
                                     reportedSteps + ProgressEvery - steps});
            // The route sees every step: its heading may change at any.
            if (keep.route)
                limits.steps = std::min<std::uint64_t>(limits.steps, 1);
            limits.mowedPixels = plusNicks(std::min(recorder.nextMowedTarget(), stop.mowedPixels));
            limits.time = std::min(stop.time, watchAt);
            limits.clock = stop.clock;
            if (grows) {
                if (station)
                    limits.clock = std::min(limits.clock, midnight);
                else {
                    // Without a station the mowing time is the calendar.
                    limits.time = std::min(limits.time, midnight);
                    limits.endAt = midnight;
                }
            }
            steps += model.Simulation.Advance(limits);
            if (grows)
                reportDays();
            recorder.record(steps);
            if (keep.route)
                route.record(model.Mower);
            if (keep.watch && model.Simulation.Time >= watchAt)
                watchAt = keep.watch(model);
            if (steps - reportedSteps >= ProgressEvery) {
                const std::uint64_t now = std::max(progressNow(), reported);
                if (progress)
                    progress->fetch_add(now - reported, std::memory_order_relaxed);
                reported = now;
                reportedSteps = steps;
            }
        }
    } catch (const ESetupError& e) {
        result.error = "the charging station is not " + e.requirement;
        result.stationError = true;
    } catch (const EStationError& e) {
        result.error = e.what();
        result.stationError = true;
    } catch (const Exception& e) {
        result.error = e.what();
    }
    recorder.finish(steps);
    if (keep.watch)
        keep.watch(model);
    if (progress)
        progress->fetch_add(progressTotal - reported, std::memory_order_relaxed);

    result.steps = steps;
    result.finished = model.Simulation.Finished;
    result.stuck = startStop && !result.finished;
    result.time = model.Simulation.Time;
    if (station) {
        const TSimulation& sim = model.Simulation;
        StationResult day;
        day.figures = sim.Day().figures();
        day.wires = model.setup.followsWires();
        day.clock = sim.Clock();
        day.calendarTime = sim.Day().calendarTime(sim.Time);
        day.state = sim.Day().state();
        if (const std::optional<Battery>& battery = options.mower.battery)
            day.batteryLeft = sim.Day().charge() / (battery->run * 60);
        result.station = day;
        result.battery = options.mower.battery.has_value();
    } else if (const std::optional<Battery>& battery = options.mower.battery) {
        result.battery = true;
        try {
            result.charges = batteryCharges(result.time, *battery);
            result.calendarTime = calendarTime(result.time, *battery);
        } catch (const Exception&) {
            // More charges than 64 bits hold: the figures stay null.
        }
    }
    result.path = model.Mower.Path;
    result.turns = model.Simulation.Turns;
    result.turningTime = model.Simulation.TurnTime;
    result.tau = reach ? idealTime(model, lawnPixels) : idealTime(model);
    result.x = model.Mower.X;
    result.y = model.Mower.Y;
    result.angle = model.Mower.Angle;
    result.lawnPixels = model.picture.lawnPixels();
    result.mowedPixels = model.picture.mowedPixels();
    result.coverage = shareOf(mowedInReach(), lawnPixels);
    if (reach)
        result.reach->lawnCoverage = model.picture.coverage();
    if (grows) {
        std::vector<long double> kept;
        for (const RunDay& day : result.grassDays)
            kept.push_back(day.kept);
        result.keeps = keepsLawn(kept, options.mower.keepPercent / 100);
        if (keep.grassPicture)
            result.grassPicture = std::make_shared<QImage>(grassImage(model));
    }
    if (keep.picture) {
        result.picture = std::move(model.picture);
        if (reach)
            result.reachMap = std::make_shared<const BodyReach>(std::move(*reach));
    }
    return result;
}
