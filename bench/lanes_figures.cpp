// The lanes mower against random mowing, measured on the core alone: a
// plain 20 x 15 m lawn with a 0.25 m cutter, and the sample garden with the
// classic stamps, slope off. Then the lanes' own figures on plain lawns
// (one of them drawn at two scales) and on lawns with obstacles, at 0, 30,
// 45 and 90 degrees, with and without the edge pass: the path at 99 % and
// at 100 % coverage against the ideal A / w, the share of the steps off
// the lanes, heading changes against two a lane, and the band along the
// edges that the edge pass leaves.
// Prints the figures and whether each target holds; exits with 1 when one
// does not.
#include "core/disccutter.h"
#include "core/lanes/edgemower.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"
#include "core/stopconditions.h"
#include "tests/core/bmp_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long double Width = 20;   // metres
constexpr long double Speed = 0.5L; // metres per second
constexpr std::uint32_t FirstSeed = 5489;
constexpr int Seeds = 4;

// When a run reached a coverage.
struct Reached {
    bool reached = false;
    long double time = 0; // seconds
    long double path = 0; // metres
};

struct Outcome {
    Reached at[2];            // the two coverages asked for
    long double coverage = 0; // at the end of the run
};

// A run as the batch runner makes it: the placement click at (0, 0) (a
// classic move), then steps until `percents[1]` of the lawn is mowed (noting
// when `percents[0]` was), or to the end of a lanes route when `toTheEnd`.
// A stuck step just goes on.
Outcome run(const LawnPicture& lawn, std::unique_ptr<Cutter> cutter,
            std::unique_ptr<MovementRule> rule, std::uint32_t seed,
            const long double (&percents)[2], bool toTheEnd)
{
    constexpr std::uint64_t MaxSteps = 50'000'000;
    Model model;
    model.setPicture(lawn);
    model.Area.Width = Width;
    model.Mower.Speed = Speed;
    model.cutter = std::move(cutter);
    model.rule = std::move(rule);
    model.hooks.startStop = [] {};
    model.Simulation.Reset();
    model.random.seed(seed);
    model.Mower.X = 0;
    model.Mower.Y = 0;
    model.Mower.Move();
    model.Simulation.Stopped = false;
    const auto advanceTo = [&](std::uint64_t mowed) {
        while (model.picture.mowedPixels() < mowed && !model.Simulation.Finished &&
               model.Simulation.StepCount < MaxSteps) {
            StepLimits limits;
            limits.steps = MaxSteps - model.Simulation.StepCount;
            limits.mowedPixels = mowed;
            model.Simulation.Advance(limits);
        }
        return Reached{model.picture.mowedPixels() >= mowed, model.Simulation.Time,
                       model.Mower.Path};
    };
    Outcome o;
    for (int i = 0; i < 2; ++i)
        o.at[i] = advanceTo(mowedPixelsFor(model.picture.lawnPixels(), percents[i]));
    if (toTheEnd)
        advanceTo(std::numeric_limits<std::uint64_t>::max());
    o.coverage = model.picture.coverage();
    return o;
}

bool report(const char* what, bool ok)
{
    std::printf("  %-60s %s\n", what, ok ? "holds" : "FAILS");
    return ok;
}


// A lanes route driven to its end, and what it took.
struct LanesFigures {
    LanesSummary plan;
    std::uint64_t steps = 0;
    std::uint64_t headingChanges = 0; // steps whose heading differs from the step before
    long double path = 0;             // metres
    long double path99 = -1;          // metres when 99 % of the lawn was mowed; -1: never
    long double coverage = 0;
    long double bandUncut = -1;       // share of the edge band uncut just after an edge pass
};

// The reachable lawn within `radius` + 1/2 px of an edge (a black pixel, the
// picture's border) and how much of it is mowed, measured plainly.
long double bandUncut(const LawnPicture& p, long double radius)
{
    const long double reach = radius + 0.5L;
    const int r = static_cast<int>(std::ceil(reach));
    std::uint64_t band = 0, uncut = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            if (p.pixel(x, y) == ObstacleColor)
                continue;
            bool near = false;
            for (int j = y - r; j <= y + r && !near; ++j)
                for (int i = x - r; i <= x + r && !near; ++i)
                    near = (!p.contains(i, j) || p.pixel(i, j) == ObstacleColor) &&
                           (i - x) * (i - x) + (j - y) * (j - y) <= reach * reach;
            band += near;
            uncut += near && !p.isMowed(x, y);
        }
    return band == 0 ? 0 : static_cast<long double>(uncut) / static_cast<long double>(band);
}

LanesFigures driveLanes(const LawnPicture& lawn, long double width, long double cut,
                        long double degrees, bool edgePass)
{
    Model model;
    model.setPicture(lawn);
    model.Area.Width = width;
    model.Mower.Speed = Speed;
    MowerSetup setup;
    setup.strategy = Strategy::Lanes;
    setup.cutWidth = cut;
    setup.laneAngleDegrees = degrees;
    setup.edgePass = edgePass;
    fitMowerSetup(model, setup);
    model.hooks.startStop = [] {};
    model.Mower.X = 0;
    model.Mower.Y = 0;
    auto* lanes = static_cast<LanesMower*>(model.rule.get());
    lanes->plan(model);
    LanesFigures f;
    f.plan = *lanes->summary();
    model.Simulation.Stopped = false;
    if (edgePass) {
        model.Simulation.Advance({f.plan.edgeSteps});
        f.bandUncut = bandUncut(model.picture, model.cutter->widthPixels(model) / 2);
    }
    long double heading = model.Mower.Angle;
    const std::uint64_t mowed99 = mowedPixelsFor(model.picture.lawnPixels(), 99);
    while (!model.Simulation.Finished) {
        const std::uint64_t before = model.Simulation.StepCount;
        model.Simulation.Advance({1});
        if (model.Simulation.StepCount == before)
            break;
        f.headingChanges += model.Mower.Angle != heading;
        heading = model.Mower.Angle;
        if (f.path99 < 0 && model.picture.mowedPixels() >= mowed99)
            f.path99 = model.Mower.Path;
    }
    f.steps = model.Simulation.StepCount;
    f.path = model.Mower.Path;
    f.coverage = model.picture.coverage();
    return f;
}

} // namespace

int main()
{
    bool ok = true;
    using Clock = std::chrono::steady_clock;

    // A plain lawn, 400 x 300 px at 0.05 m a pixel, and a cutter 5 px wide.
    {
        const LawnPicture plain(400, 300, 0x00C000);
        constexpr long double cut = 0.25L;
        const long double percents[2] = {99, 99.5L};
        const long double ideal = 20.0L * 15.0L / cut; // metres: area over cut width
        const Outcome lanes = run(plain, std::make_unique<DiscCutter>(cut),
                                  std::make_unique<LanesMower>(), FirstSeed, percents, true);
        const long double lanesPath = lanes.at[1].path;
        std::printf("Plain lawn 400 x 300 px, 20 m wide, 0.25 m disc, slope off, from (0, 0)\n");
        std::printf("  lanes: 99.5 %% after %.1f m (%.3f x the ideal %.0f m), %.0f s; %.3f %% at "
                    "the end\n",
                    double(lanesPath), double(lanesPath / ideal), double(ideal),
                    double(lanes.at[1].time), double(lanes.coverage * 100));
        bool randomFar = true;
        for (int i = 0; i < Seeds; ++i) {
            const Outcome r = run(plain, std::make_unique<DiscCutter>(cut), nullptr,
                                  FirstSeed + i, percents, false);
            const long double path = r.at[1].path;
            std::printf("  random, seed %u: 99.5 %% after %.1f m (%.2f x lanes)%s\n",
                        FirstSeed + i, double(path), double(path / lanesPath),
                        r.at[1].reached ? "" : ", not reached");
            randomFar = randomFar && (!r.at[1].reached || path > 3 * lanesPath);
        }
        ok &= report("lanes reach 99.5 % within 1.35 x the ideal path",
                     lanes.at[1].reached && lanesPath <= ideal * 1.35L);
        ok &= report("random needs more than 3 x the lanes path (every seed)", randomFar);
    }

    // The sample garden, classic stamps.
    {
        const LawnPicture garden = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
        const long double percents[2] = {90, 99};
        Model probe;
        probe.setPicture(garden);
        probe.Area.Width = Width;
        LanesMower planner;
        const auto t0 = Clock::now();
        planner.plan(probe);
        const double planSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const LanesSummary& s = *planner.summary();
        std::printf("Sample garden %d x %d px, 20 m wide, classic stamps, slope off, from (0, 0)\n",
                    garden.width(), garden.height());
        std::printf("  plan: %.3f s; lawn %llu px, reachable %llu, skipped %llu; %llu regions, "
                    "%llu lane pieces; steps: lanes %llu, travel %llu, final pass %llu\n",
                    planSeconds, (unsigned long long)s.lawnPixels,
                    (unsigned long long)s.reachablePixels, (unsigned long long)s.skippedPixels,
                    (unsigned long long)s.regions, (unsigned long long)s.lanes,
                    (unsigned long long)s.laneSteps, (unsigned long long)s.travelSteps,
                    (unsigned long long)s.finalSteps);
        const Outcome lanes =
            run(garden, nullptr, std::make_unique<LanesMower>(), FirstSeed, percents, true);
        std::printf("  lanes: t90 %.0f s, t99 %.0f s; %.3f %% mowed at the end\n",
                    double(lanes.at[0].time), double(lanes.at[1].time),
                    double(lanes.coverage * 100));
        std::vector<long double> t99;
        for (int i = 0; i < Seeds; ++i) {
            const Outcome r = run(garden, nullptr, nullptr, FirstSeed + i, percents, false);
            std::printf("  random, seed %u: t90 %.0f s, t99 %.0f s%s\n", FirstSeed + i,
                        double(r.at[0].time), double(r.at[1].time),
                        r.at[1].reached ? "" : " (99 % not reached)");
            t99.push_back(r.at[1].time);
        }
        std::sort(t99.begin(), t99.end());
        std::printf("  random t99: best %.0f s, median %.0f s\n", double(t99.front()),
                    double((t99[1] + t99[2]) / 2));
        ok &= report("lanes mow at least 99.9 % of the lawn", lanes.coverage >= 0.999L);
        ok &= report("lanes reach 99 % within 12000 s",
                     lanes.at[1].reached && lanes.at[1].time <= 12000);
    }

    // The lanes' figures, for each lawn and angle, with and without the
    // edge pass: the path when 99 % of the lawn is mowed and at the end of
    // the route (all of it), against the ideal A / w; the shares of the
    // steps that travel between lanes and regions and that the final pass
    // takes; heading changes against two a lane. The plain lawn 20 m
    // wide is drawn twice, at 400 and at 800 px: the same metres should
    // give the same figures.
    enum class Kind { Plain, Rooms, Sample };
    struct Lawn {
        const char* name;
        LawnPicture picture;
        long double width; // metres
        long double cut;   // metres
        Kind kind;
    };
    const auto example = [](const char* file) {
        return readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/" + file);
    };
    const Lawn lawns[] = {
        {"plain 400 x 300 px, 10 m wide", LawnPicture(400, 300, 0x00C000), 10, 0.25L, Kind::Plain},
        {"plain 400 x 300 px, 20 m wide", LawnPicture(400, 300, 0x00C000), 20, 0.25L, Kind::Plain},
        {"plain 800 x 600 px, 20 m wide", LawnPicture(800, 600, 0x00C000), 20, 0.25L, Kind::Plain},
        {"test garden, 25 m wide", example("testgarden.bmp"), 25, 0.5L, Kind::Rooms},
        {"two rooms, 18 m wide", example("tworooms.bmp"), 18, 0.5L, Kind::Rooms},
        {"sample garden, 10 m wide", example("area2.bmp"), 10, 0.25L, Kind::Sample},
    };
    const long double angles[] = {0, 30, 45, 90};
    std::printf("Lanes from (0, 0), 10 %% overlap; path against the ideal A / w (A the lawn, w "
                "the cut) at 99 %% and at 100 %% coverage, shares of the steps in travel between lanes "
                "and regions and in the final pass, heading changes against two a lane\n");
    std::printf("  %-38s %5s %5s %6s %8s %8s %8s %8s %7s %7s %9s %11s\n", "lawn, cut", "angle",
                "edge", "lanes", "changes", "per lane", "path 99", "path 100", "travel", "final",
                "edge band", "coverage");
    bool turnsHold = true, plainPathHolds = true, roomsHold = true, sampleHolds = true,
         edgeHolds = true, bandHolds = true, scaleHolds = true;
    long double path400[std::size(angles)] = {};
    for (const Lawn& lawn : lawns) {
        const long double mpp = lawn.width / lawn.picture.width();
        const long double ideal =
            static_cast<long double>(lawn.picture.lawnPixels()) * mpp * mpp / lawn.cut;
        for (std::size_t a = 0; a < std::size(angles); ++a)
            for (const bool edge : {false, true}) {
                const long double degrees = angles[a];
                const LanesFigures f = driveLanes(lawn.picture, lawn.width, lawn.cut, degrees, edge);
                const long double perLane =
                    static_cast<long double>(f.headingChanges) / (2.0L * f.plan.lanes);
                const long double path = f.path / ideal;
                const long double path99 = f.path99 / ideal;
                const auto steps = static_cast<long double>(f.steps);
                const long double travel = static_cast<long double>(f.plan.travelSteps) / steps;
                const long double final = static_cast<long double>(f.plan.finalSteps) / steps;
                char band[32] = "-";
                if (edge)
                    std::snprintf(band, sizeof band, "%.2f %%", double(f.bandUncut * 100));
                char name[64];
                std::snprintf(name, sizeof name, "%s, %.2f m", lawn.name, double(lawn.cut));
                std::printf("  %-38s %5.0f %5s %6llu %8llu %8.2f %8.3f %8.3f %6.1f%% %6.1f%% %9s "
                            "%9.3f %%\n",
                            name, double(degrees), edge ? "yes" : "no",
                            (unsigned long long)f.plan.lanes,
                            (unsigned long long)f.headingChanges, double(perLane), double(path99),
                            double(path), double(travel * 100), double(final * 100), band,
                            double(f.coverage * 100));
                if (lawn.kind == Kind::Plain && !edge) {
                    turnsHold = turnsHold && perLane <= 1.1L;
                    plainPathHolds = plainPathHolds && path <= 1.15L;
                    if (lawn.picture.width() == 400 && lawn.width == 20)
                        path400[a] = path;
                    else if (lawn.picture.width() == 800)
                        scaleHolds = scaleHolds && std::fabs(path / path400[a] - 1) <= 0.03L;
                } else if (lawn.kind != Kind::Plain) {
                    if (edge)
                        edgeHolds = edgeHolds && path <= 1.45L;
                    else if (lawn.kind == Kind::Rooms)
                        roomsHold = roomsHold && path <= 1.3L;
                    else
                        sampleHolds = sampleHolds && path <= 1.35L;
                }
                if (edge)
                    bandHolds = bandHolds && f.bandUncut == 0;
            }
    }
    ok &= report("plain lawns: heading changes at most 1.1 x two a lane", turnsHold);
    ok &= report("plain lawns: path at most 1.15 x the ideal", plainPathHolds);
    ok &= report("plain 20 m lawn at 400 and 800 px: paths within 3 %", scaleHolds);
    ok &= report("test garden, two rooms: path at most 1.3 x the ideal", roomsHold);
    ok &= report("sample garden: path at most 1.35 x the ideal", sampleHolds);
    ok &= report("lawns with obstacles, edge pass: path at most 1.45 x", edgeHolds);
    ok &= report("the band along the edges is cut whole after the edge pass", bandHolds);
    return ok ? 0 : 1;
}
