#include "tests/runs/batch_fixture.h"
#include "core/bodyreach.h"
#include "core/disccutter.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"
#include "runs/batchcapacity.h"
#include "runs/batchoptions.h"
#include "runs/batchreport.h"
#include "runs/batchrun.h"
#include "runs/batchrunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// The corridor at one metre per pixel and 0.5 m/s: every step takes exactly
// 2 s and covers 1 m.
BatchOptions corridorOptions(std::uint64_t steps)
{
    BatchOptions o;
    o.width = 7;
    o.speed = 0.5L;
    o.slope = false;
    o.steps = steps;
    return o;
}

} // namespace

// From (0, 0) heading right the placement moves to x = 1; each stamp pair
// then mows the row from x - 1 to x + 1, so after the placement 3 of the 7
// pixels are mowed and each step adds one more until x = 5 covers x = 6.
TEST(BatchRun, CorridorByHand)
{
    struct Case {
        std::uint64_t steps;
        long double x, time;
        std::uint64_t mowed;
        std::optional<long double> t50, t90;
    };
    const Case cases[] = {
        {0, 1, 0, 3, {}, {}},
        {1, 2, 2, 4, 2, {}},  // 4/7 = 57 %
        {3, 4, 6, 6, 2, {}},  // 6/7 = 86 %
        {5, 6, 10, 7, 2, 8},  // the fourth step reached 100 %
    };
    const LawnPicture lawn = lawnFromRows(Corridor);
    for (const Case& c : cases) {
        SCOPED_TRACE("steps " + std::to_string(c.steps));
        const RunResult r = runOnce(lawn, corridorOptions(c.steps), Strategy::Random, 5489);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_FALSE(r.stuck);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.angle, 0);
        EXPECT_EQ(r.time, c.time);
        EXPECT_EQ(r.path, c.time / 2);
        EXPECT_EQ(r.lawnPixels, 7u);
        EXPECT_EQ(r.mowedPixels, c.mowed);
        EXPECT_EQ(r.coverage, c.mowed / 7.0L);
        EXPECT_EQ(r.t50, c.t50);
        EXPECT_EQ(r.t90, c.t90);
        EXPECT_EQ(r.t99, c.t90);
    }
}

// On a corridor of six pixels the placement mows exactly half of it (3 of
// 6): reaching a threshold exactly counts, and a placement that reaches one
// records its time (0 here, as the free placement adds none).
TEST(BatchRun, ExactlyReachingAThresholdCounts)
{
    BatchOptions o = corridorOptions(3);
    o.width = 6;
    const RunResult r = runOnce(lawnFromRows({"......"}), o, Strategy::Random, 5489);
    EXPECT_EQ(r.t50, 0);
    EXPECT_EQ(r.t90, 6); // the third step mows the last pixel
    EXPECT_EQ(r.t99, 6);
    EXPECT_EQ(r.coverage, 1);
}

// One lawn pixel walled in by obstacles: every candidate from the centre
// rounds to a black neighbour, so a mower there is stuck after 73 attempts
// of 1 s each (3 m over 3 pixels at 1 m/s).
// A run stops now and then to count its steps for a progress bar; without
// one to report to it still goes on to its last step.
TEST(BatchRun, RunsPastTheProgressIntervalWithoutAProgressCounter)
{
    BatchOptions o;
    o.steps = 20000;
    const RunResult r = runOnce(lawnFromRows(OpenLawn), o, Strategy::Random, 5489);
    EXPECT_EQ(r.steps, 20000u);
}

TEST(BatchRun, StuckMowerEndsTheRun)
{
    const std::vector<std::string> cell = {"###", "#.#", "###"};
    struct Case {
        const char* name;
        std::int32_t atX, atY;
        std::uint64_t steps;
        long double time;
        long double reachedAt; // the placement's stamps already mow the one pixel
    };
    const Case cases[] = {
        {"placed in the cell: no run", 1, 1, 0, 73, 73},
        {"placed beside it: one free move, then a stuck step that completes", 0, 1, 1, 74, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchOptions o;
        o.width = 3;
        o.speed = 1;
        o.slope = false;
        o.atX = c.atX;
        o.atY = c.atY;
        const RunResult r = runOnce(lawnFromRows(cell), o, Strategy::Random, 1);
        EXPECT_TRUE(r.stuck);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.time, c.time);
        EXPECT_EQ(r.path, c.time);
        EXPECT_EQ(r.x, 1);
        EXPECT_EQ(r.y, 1);
        EXPECT_EQ(r.lawnPixels, 1u);
        EXPECT_EQ(r.coverage, 1);
        EXPECT_EQ(r.t50, c.reachedAt);
        EXPECT_EQ(r.t99, c.reachedAt);
    }
}

// The runner adds nothing to the core: the same seed driven by hand through
// the model gives the same mower, clock and picture, bit for bit.
TEST(BatchRun, SameAsTheCoreDrivenByHand)
{
    for (const bool slope : {true, false}) {
        SCOPED_TRACE(slope ? "slope on" : "slope off");
        BatchOptions o;
        o.slope = slope;
        o.steps = 3000;
        o.atX = 2;
        o.atY = 4;
        const LawnPicture lawn = lawnFromRows(PostLawn);
        const RunResult r = runOnce(lawn, o, Strategy::Random, 42, RunKeep{false, true, true});

        Model m;
        m.hooks.slope = slope;
        m.hooks.startStop = [] { FAIL() << "stuck on an open lawn"; };
        m.setPicture(lawn);
        m.picture.keepMowCounts();
        m.Area.Width = o.width;
        m.Mower.Speed = o.speed;
        m.Simulation.Reset();
        m.random.seed(42);
        m.Mower.X = 2;
        m.Mower.Y = 4;
        m.Mower.Move();
        for (int i = 0; i < 3000; ++i)
            m.Simulation.Step();

        EXPECT_EQ(r.x, m.Mower.X);
        EXPECT_EQ(r.y, m.Mower.Y);
        EXPECT_EQ(r.angle, m.Mower.Angle);
        EXPECT_EQ(r.time, m.Simulation.Time);
        EXPECT_EQ(r.path, m.Mower.Path);
        ASSERT_TRUE(r.picture);
        const auto kept = r.picture->mowCounts();
        const auto counts = m.picture.mowCounts();
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), counts.begin(), counts.end()));
    }
}

// An 11 x 7 lawn with a few obstacles, for whole runs small enough to
// check against the core driven by hand.
const std::vector<std::string> ScatteredObstacles = {
    "...........",
    "..##.......",
    "..##...#...",
    "......###..",
    "...........",
    "#..........",
    "##.........",
};

// Coverage counted as the stamps write equals a scan of the final picture
// for the mowed colours (the test lawn has none to begin with).
TEST(BatchRun, CoverageEqualsAFullScan)
{
    const std::vector<std::string>& rows = ScatteredObstacles;
    const LawnPicture lawn = lawnFromRows(rows);
    for (const std::uint64_t steps : {0ull, 10ull, 60ull, 400ull}) {
        SCOPED_TRACE("steps " + std::to_string(steps));
        BatchOptions o;
        o.steps = steps;
        o.atX = 5;
        o.atY = 5;
        const RunResult r = runOnce(lawn, o, Strategy::Random, 7, RunKeep{false, true});
        ASSERT_TRUE(r.picture);
        std::uint64_t lawnPixels = 0;
        std::uint64_t mowed = 0;
        for (int y = 0; y < r.picture->height(); ++y)
            for (int x = 0; x < r.picture->width(); ++x) {
                const TGraphicsColor c = r.picture->pixel(x, y);
                lawnPixels += c != ObstacleColor;
                mowed += c == MowedColor || c == MowedLightColor;
            }
        EXPECT_EQ(r.lawnPixels, lawnPixels);
        EXPECT_EQ(r.mowedPixels, mowed);
        EXPECT_EQ(r.coverage, static_cast<long double>(mowed) / lawnPixels);
    }
}

// With a body the shares are of the lawn it can reach, without what its
// cutter nicks of the band: the times to 50, 90 and 99 % are those of the
// first steps whose samples reach them, and the coverage a scan of the
// final picture over the reachable pixels.
TEST(BatchRun, WithABodyTheSharesAreOfTheReachableLawn)
{
    std::vector<std::string> rows(30, std::string(40, '.'));
    rows[12].replace(18, 4, "####");
    const LawnPicture lawn = lawnFromRows(rows);
    BatchOptions o;
    o.width = 40; // a metre a pixel
    o.steps = 60000;
    o.atX = 10;
    o.atY = 10;
    o.mower.bodyWidth = 6;
    o.mower.cutWidth = 3.6L; // 1.8 px: a centre 0.2 px off its pixel's reaches 2 px
    RunKeep everyStep{true, true};
    o.every = 1;
    const RunResult sampled = runOnce(lawn, o, Strategy::Random, 3, everyStep);
    o.every = 1000000;
    const RunResult plain = runOnce(lawn, o, Strategy::Random, 3);
    ASSERT_TRUE(plain.reach && plain.t99);
    ASSERT_TRUE(sampled.picture && sampled.reachMap);
    const std::uint64_t reach = plain.reach->reachablePixels;
    const std::optional<long double> times[] = {plain.t50, plain.t90, plain.t99};
    const int percents[] = {50, 90, 99};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(percents[i]);
        std::optional<long double> first;
        for (const RunSample& s : sampled.samples)
            if (!first && std::llround(s.coverage * reach) * 100 >= reach * percents[i])
                first = s.time;
        EXPECT_EQ(times[i], first);
    }
    std::uint64_t mowed = 0, nicked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (sampled.picture->isMowed(x, y)) {
                const BodyReach::Kind kind = sampled.reachMap->kind(x, y);
                mowed += kind == BodyReach::Reachable;
                nicked += kind != BodyReach::Reachable;
                EXPECT_NE(kind, BodyReach::OutOfReach);
            }
    EXPECT_GT(nicked, 0u) << "no nicks: the test shows nothing";
    EXPECT_EQ(plain.coverage, static_cast<long double>(mowed) / reach);
    EXPECT_EQ(plain.mowedPixels, mowed + nicked);
    EXPECT_EQ(plain.lawnPixels, lawn.lawnPixels());
    EXPECT_EQ(plain.reach->lawnCoverage,
              static_cast<long double>(mowed + nicked) / lawn.lawnPixels());
}

// Samples every N steps from the placement (step 0) on, and one at the end
// when the last step is not a multiple of N.
TEST(BatchRun, SamplesEveryNStepsAndAtTheEnd)
{
    struct Case {
        std::uint64_t steps, every;
        std::vector<std::uint64_t> at;
    };
    const Case cases[] = {
        {5, 2, {0, 2, 4, 5}},
        {4, 2, {0, 2, 4}},
        {0, 10, {0}},
        {5, 10, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("steps " + std::to_string(c.steps) + " every " + std::to_string(c.every));
        BatchOptions o = corridorOptions(c.steps);
        o.every = c.every;
        const RunResult r =
            runOnce(lawnFromRows(Corridor), o, Strategy::Random, 1, RunKeep{true, false});
        std::vector<std::uint64_t> at;
        for (const RunSample& s : r.samples) {
            at.push_back(s.steps);
            // The corridor's clock: 2 s and 1 m per step, nothing for the placement.
            EXPECT_EQ(s.time, 2.0L * s.steps);
            EXPECT_EQ(s.path, 1.0L * s.steps);
        }
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(r.samples.back().coverage, r.coverage);
    }
}

// On any number of threads the results come back in order, each strategy's
// seeds in turn, each the same as that seed's run on its own.
TEST(BatchRunner, SeedOrderWhateverTheThreads)
{
    const LawnPicture lawn = lawnFromRows(PostLawn);
    const std::vector<Strategy> lists[] = {{Strategy::Random}, {Strategy::Lanes, Strategy::Random}};
    for (const std::vector<Strategy>& strategies : lists) {
        BatchOptions o;
        o.steps = 500;
        o.seed = 4294967290u;
        o.runs = 6; // up to the last seed
        o.strategies = strategies;
        for (const unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(strategies.size()) + " strategies, " +
                         std::to_string(threads) + " threads");
            BatchRunner runner(lawn, o, RunKeep{}, RunKeep{}, threads);
            for (std::uint64_t i = 0; i < o.totalRuns(); ++i) {
                const RunResult r = runner.take(i);
                const Strategy strategy = strategies[i / o.runs];
                const auto seed = static_cast<std::uint32_t>(o.seed + i % o.runs);
                const RunResult alone = runOnce(lawn, o, strategy, seed);
                EXPECT_EQ(r.strategy, strategy);
                EXPECT_EQ(r.seed, seed);
                EXPECT_EQ(r.x, alone.x);
                EXPECT_EQ(r.y, alone.y);
                EXPECT_EQ(r.time, alone.time);
                EXPECT_EQ(r.mowedPixels, alone.mowedPixels);
            }
        }
    }
}

// The route depends on the lawn, the start and the settings, not on the
// seed: runs whose placement leaves the mower in one place share one plan,
// and each run is still the one it would be alone (the test above).
TEST(BatchRunner, RunsThatStartAlikePlanOnce)
{
    const LawnPicture lawn = lawnFromRows(PostLawn);
    BatchOptions o;
    o.steps = 200;
    o.runs = 8;
    o.strategies = {Strategy::Lanes};
    BatchRunner runner(lawn, o, RunKeep{}, RunKeep{}, 3);
    for (std::uint64_t i = 0; i < o.totalRuns(); ++i) {
        const RunResult r = runner.take(i);
        EXPECT_EQ(r.error, "");
    }
    EXPECT_EQ(runner.lanesPlansMade(), 1u);
}

// A reader that takes nothing, then one slower than the workers: the
// finished runs waiting to be taken fill the runner's bound and stop there,
// so that memory stays that of a few runs however many there are, and the
// runs still come in seed order.
TEST(BatchRunner, FinishedRunsWaitForASlowReader)
{
    const LawnPicture lawn = lawnFromRows(PostLawn);
    BatchOptions o;
    o.steps = 0;
    o.runs = 2000;
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        BatchRunner runner(lawn, o, RunKeep{}, RunKeep{}, threads);
        EXPECT_EQ(runner.bound(), 4u * threads);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (runner.mostWaiting() < runner.bound() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time for the workers to run past the bound, if they could.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(runner.mostWaiting(), runner.bound());
        for (std::uint64_t i = 0; i < o.runs; ++i) {
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(runner.take(i).seed, o.seed + i);
        }
        EXPECT_EQ(runner.mostWaiting(), runner.bound());
    }
}

namespace {

// The corridor at 3600 m a pixel and 1 m/s: every step takes exactly an hour.
BatchOptions hourlyCorridor(std::uint64_t steps)
{
    BatchOptions o = corridorOptions(steps);
    o.width = 7 * 3600;
    o.speed = 1;
    return o;
}

} // namespace

// A lanes run ends at the end of its route, which is no stuck mower. On the
// corridor the placement moves to x = 1 (3 of 7 pixels mowed); the route
// goes to the nearer end, x = 0, then along the one lane to x = 6: 7 steps,
// the sixth (at x = 5) mowing the last pixel.
TEST(BatchRun, LanesEndFinishedNotStuck)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::int32_t atX, atY;
        std::uint64_t cap;
        std::optional<long double> untilCoverage;
        std::uint64_t steps;
        bool finished, stuck;
        long double x;
    };
    const std::vector<std::string> cell = {"###", "#.#", "###"};
    const Case cases[] = {
        {"the whole route", Corridor, 0, 0, 100, {}, 7, true, false, 6},
        {"the step cap first", Corridor, 0, 0, 3, {}, 3, false, false, 2},
        {"all mowed before the route's end", Corridor, 0, 0, 100, 100, 6, false, false, 5},
        {"a route without a step", cell, 0, 1, 100, {}, 0, true, false, 1},
        {"a stuck placement", cell, 1, 1, 100, {}, 0, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchOptions o = corridorOptions(c.cap);
        o.width = static_cast<long double>(c.rows[0].size());
        o.atX = c.atX;
        o.atY = c.atY;
        o.untilCoverage = c.untilCoverage;
        const RunResult r = runOnce(lawnFromRows(c.rows), o, Strategy::Lanes, 5489);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.strategy, Strategy::Lanes);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.finished, c.finished);
        EXPECT_EQ(r.stuck, c.stuck);
        EXPECT_EQ(r.x, c.x);
    }
}

// A lanes run is the core's lanes mower at the angle converted from degrees
// anticlockwise on screen to the core's radians (clockwise on screen), with
// the round cutter when one is asked for. The mirrored angle drives another
// route, so the comparison sees the sign. (The route is driven at the
// converted angle itself: one unit in the last place may move a lane.)
TEST(BatchRun, LanesSameAsTheCoreDrivenByHand)
{
    constexpr long double pi = 3.14159265358979323846264338327950288L;
    struct Case {
        long double degrees;
        long double radians; // the core's
        std::optional<long double> cutWidth;
    };
    const Case cases[] = {
        {0, 0, {}},
        {45, -pi / 4, {}},
        {-30, -pi * 11 / 6, {}},
        {90 + 720, -pi / 2, {}},
        {30, -pi / 6, 2.5L},
        {-405, -pi * 7 / 4, 2.5L},
    };
    const std::vector<std::string>& rows = ScatteredObstacles;
    const auto byHand = [&](long double radians, std::optional<long double> cutWidth) {
        auto m = std::make_unique<Model>();
        m->hooks.slope = false;
        m->hooks.startStop = [] {};
        m->rule = std::make_unique<LanesMower>(radians);
        if (cutWidth)
            m->cutter = std::make_unique<DiscCutter>(*cutWidth);
        m->setPicture(lawnFromRows(rows));
        m->Area.Width = 11;
        m->Mower.Speed = 0.5L;
        m->Simulation.Reset();
        m->random.seed(9);
        m->Mower.X = 5;
        m->Mower.Y = 4;
        m->Mower.Move();
        while (!m->Simulation.Finished)
            m->Simulation.Step();
        return m;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << double(c.degrees) << " degrees");
        EXPECT_NEAR(laneAngleFromDegrees(c.degrees), c.radians, 1e-18L);
        BatchOptions o;
        o.slope = false;
        o.width = 11;
        o.atX = 5;
        o.atY = 4;
        o.mower.laneAngleDegrees = c.degrees;
        o.mower.cutWidth = c.cutWidth;
        const RunResult r =
            runOnce(lawnFromRows(rows), o, Strategy::Lanes, 9, RunKeep{false, true});
        const auto m = byHand(laneAngleFromDegrees(c.degrees), c.cutWidth);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.steps, m->Simulation.StepCount);
        EXPECT_EQ(r.x, m->Mower.X);
        EXPECT_EQ(r.y, m->Mower.Y);
        EXPECT_EQ(r.time, m->Simulation.Time);
        EXPECT_EQ(r.path, m->Mower.Path);
        EXPECT_EQ(r.mowedPixels, m->picture.mowedPixels());
        ASSERT_TRUE(r.picture);
        EXPECT_TRUE(std::equal(r.picture->data(), r.picture->data() + 77, m->picture.data()));
        if (c.radians != 0) {
            const auto mirrored = byHand(-laneAngleFromDegrees(c.degrees), c.cutWidth);
            EXPECT_FALSE(r.steps == mirrored->Simulation.StepCount &&
                         r.x == mirrored->Mower.X && r.y == mirrored->Mower.Y)
                << "the mirrored angle drives the same route";
        }
    }
    EXPECT_EQ(std::signbit(laneAngleFromDegrees(-360)), false) << "a whole turn is +0";
}

// A run stops at the step that reaches the coverage or the time asked for,
// whichever comes first, or at the step cap. On the hourly corridor the
// placement mows 3 of 7 pixels (43 %), each step one more, until the
// fourth step mows the last.
TEST(BatchRun, StopsAtCoverageOrTime)
{
    struct Case {
        std::optional<long double> coverage; // percent
        std::optional<long double> time;     // hours
        std::uint64_t cap;
        std::uint64_t steps; // each an hour
    };
    const Case cases[] = {
        {50, {}, 10, 1},  // 4 of 7 pixels
        {100, {}, 10, 4},
        {42.8L, {}, 10, 0}, // reached by the placement
        {{}, 2, 10, 2},   // exactly at 2 h counts
        {{}, 2.5L, 10, 3},
        {100, 2, 10, 2},  // the time first
        {50, 3, 10, 1},   // the coverage first
        {100, 3.5L, 3, 3}, // the step cap first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "coverage " << (c.coverage ? double(*c.coverage) : -1) << " %, time "
                     << (c.time ? double(*c.time) : -1) << " h, cap " << c.cap);
        BatchOptions o = hourlyCorridor(c.cap);
        o.untilCoverage = c.coverage;
        o.untilTime = c.time;
        const RunResult r = runOnce(lawnFromRows(Corridor), o, Strategy::Random, 5489);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_FALSE(r.stuck);
        EXPECT_EQ(r.time, 3600.0L * c.steps);
    }
}

// The battery's figures of a run: with 2-hour runs and 45-minute charges,
// 5 h of mowing is three runs and two charges, 5 h + 90 min.
TEST(BatchRun, BatteryFigures)
{
    struct Case {
        std::uint64_t steps; // hours
        Battery battery;     // minutes
        std::optional<std::uint64_t> charges;
        std::optional<long double> calendar; // seconds
    };
    const Case cases[] = {
        {5, {120, 45}, 2, 5 * 3600 + 2 * 45 * 60},
        {4, {120, 45}, 1, 4 * 3600 + 45 * 60}, // two full runs
        {0, {120, 45}, 0, 0},
        {5, {60, 0}, 4, 5 * 3600},
        {1, {1e-4000L, 30}, {}, {}}, // beyond 2^63 charges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " h, run " << double(c.battery.run)
                                        << " min, charge " << double(c.battery.charge) << " min");
        BatchOptions o = hourlyCorridor(c.steps);
        o.mower.battery = c.battery;
        const RunResult r = runOnce(lawnFromRows(Corridor), o, Strategy::Random, 5489);
        EXPECT_EQ(r.error, "");
        EXPECT_TRUE(r.battery);
        EXPECT_EQ(r.charges, c.charges);
        EXPECT_EQ(r.calendarTime, c.calendar);
    }
    const RunResult none =
        runOnce(lawnFromRows(Corridor), hourlyCorridor(5), Strategy::Random, 5489);
    EXPECT_FALSE(none.battery);
}

namespace {

// A room with a block in it, its station in the lower right corner, a
// battery of six minutes that charges in one, and no step limit.
const std::vector<std::string> StationRoom = {
    "..........", "..........", "...##.....", "...##.....", "..........", "..........",
};

BatchOptions stationRoomOptions(const char* hours)
{
    BatchOptions o;
    o.width = 10;
    o.mower.station = PicturePixel{9, 5};
    o.mower.battery = Battery{6, 1};
    o.mower.hours = *WorkingHours::parse(hours);
    o.steps = std::numeric_limits<std::uint64_t>::max();
    return o;
}

} // namespace

// A run with a charging station is the core's day driven by hand: placed at
// the station, the same seed, up to the same calendar limit. Its calendar
// time is the mowing time and all the rest, and each sample carries the
// calendar and the state.
TEST(BatchRun, ChargingStationRunIsTheCoresDay)
{
    const std::vector<std::string>& rows = StationRoom;
    for (const Strategy strategy : Strategies) {
        SCOPED_TRACE(strategyName(strategy));
        BatchOptions o = stationRoomOptions("09:00-09:10,12:00-12:05");
        o.untilDays = 2;
        o.every = 50;
        RunKeep keep;
        keep.samples = true;
        const RunResult r = runOnce(lawnFromRows(rows), o, strategy, 77, keep);
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(r.station);
        const StationResult& day = *r.station;
        if (strategy == Strategy::Random)
            EXPECT_GT(day.figures.tripsHome, 2u);
        else
            EXPECT_TRUE(r.finished);
        EXPECT_EQ(day.calendarTime, r.time + day.figures.travelTime + day.figures.chargingTime +
                                        day.figures.waitingTime);
        // The station's accounting is the run line's, not a copy of it.
        EXPECT_FALSE(r.calendarTime);
        EXPECT_FALSE(r.charges);
        const std::string line = runJson(r);
        EXPECT_EQ(jsonField(line, "calendar_time"), formatFloat(day.calendarTime));
        EXPECT_EQ(jsonField(line, "charges"), std::to_string(day.figures.charges));

        Model m;
        fitMowerSetup(m, o.mowerFor(strategy));
        m.setPicture(lawnFromRows(rows));
        m.Area.Width = o.width;
        m.Mower.Speed = o.speed;
        m.hooks.slope = o.slope;
        m.Simulation.Reset();
        m.random.seed(77);
        m.Simulation.PlaceAtStation();
        m.Simulation.Stopped = false;
        StepLimits limits;
        limits.steps = 1u << 30;
        limits.clock = 2 * 86400;
        while (!m.Simulation.Stopped && !m.Simulation.Finished &&
               m.Simulation.Clock() < limits.clock)
            m.Simulation.Advance(limits);
        EXPECT_EQ(r.steps, m.Simulation.StepCount);
        EXPECT_EQ(r.time, m.Simulation.Time);
        EXPECT_EQ(r.x, m.Mower.X);
        EXPECT_EQ(r.y, m.Mower.Y);
        EXPECT_EQ(day.clock, m.Simulation.Clock());
        EXPECT_EQ(day.figures.tripsHome, m.Simulation.Day().figures().tripsHome);
        EXPECT_EQ(r.mowedPixels, m.picture.mowedPixels());

        ASSERT_FALSE(r.samples.empty());
        for (const RunSample& s : r.samples)
            ASSERT_TRUE(s.calendarTime);
        EXPECT_EQ(r.samples.front().steps, 0u);
        EXPECT_EQ(r.samples.front().calendarTime, 0);
        EXPECT_EQ(r.samples.back().calendarTime, day.calendarTime);
    }
}

// A lawn that grows changes nothing of a run with a station: it is the run
// of the same days without grass, with a report at each midnight. The
// reports' hours mowed add up to the run's mowing time, none passes the
// working hours, and the verdict is that of the kept shares.
TEST(BatchRun, GrowingLawnIsTheSameRunReportedDaily)
{
    const std::vector<std::string>& rows = StationRoom;
    for (const Strategy strategy : Strategies) {
        SCOPED_TRACE(strategyName(strategy));
        BatchOptions o = stationRoomOptions("09:00-09:05,12:00-12:05");
        o.untilDays = 3;
        const RunResult plain = runOnce(lawnFromRows(rows), o, strategy, 77);
        o.untilDays.reset();
        o.mower.growth = 40;
        o.mower.tolerance = 30;
        o.days = 3;
        const RunResult r = runOnce(lawnFromRows(rows), o, strategy, 77);
        ASSERT_EQ(r.error, "");
        if (strategy == Strategy::Random) {
            EXPECT_EQ(r.steps, plain.steps);
            EXPECT_EQ(r.time, plain.time);
            EXPECT_EQ(r.x, plain.x);
            EXPECT_EQ(r.mowedPixels, plain.mowedPixels);
        } else {
            // Where the route without grass ends, the lanes go on.
            EXPECT_TRUE(plain.finished);
            EXPECT_FALSE(r.finished);
            EXPECT_GT(r.steps, plain.steps);
        }
        EXPECT_EQ(r.station->clock, 3 * 86400);
        ASSERT_EQ(r.grassDays.size(), 3u);
        long double hours = 0;
        std::vector<long double> kept;
        for (std::size_t d = 0; d < 3; ++d) {
            const RunDay& day = r.grassDays[d];
            EXPECT_EQ(day.day, d + 1);
            EXPECT_LE(day.hoursMowed, 10.0L / 60);
            EXPECT_GE(day.p99Height, day.meanHeight * 0.99L);
            hours += day.hoursMowed;
            kept.push_back(day.kept);
        }
        EXPECT_NEAR(double(hours * 3600), double(r.time), 1e-9);
        EXPECT_EQ(r.keeps, keepsLawn(kept, 0.95L));
    }
}

// At a confidence of 1 the capacity search's answer keeps the lawn on every
// seed, run by run on their own, and an area at most --precision larger,
// which the search tried, is not kept on some seed. (A plain 12 x 8 lawn
// mowed at random all the time: tau = A / (w v) is some seconds, the
// tolerance 36 s of growth, so the width sought is some metres.)
TEST(BatchCapacity, AreaKeptAndOnePrecisionLargerNot)
{
    const LawnPicture lawn(12, 8, 0x00FF00);
    BatchOptions o;
    o.width = 3;
    o.slope = false;
    o.runs = 2;
    o.steps = std::numeric_limits<std::uint64_t>::max();
    o.mower.cutWidth = 0.5L;
    o.mower.growth = 2400;
    o.mower.tolerance = 1;
    o.days = 1;
    o.capacityConfidence = 1;
    o.capacityPrecision = 0.04L;
    const Capacity c = findCapacity(lawn, o, Strategy::Random);
    ASSERT_TRUE(c.area);
    EXPECT_NEAR(double(c.height), double(c.width * 8 / 12), 1e-12);
    EXPECT_NEAR(double(*c.area), double(c.width * c.height), 1e-9);
    bool failsAbove = false;
    for (const CapacityPoint& p : c.curve)
        failsAbove |= p.keeping < p.runs && p.area > *c.area && p.area <= *c.area * 1.04L;
    EXPECT_TRUE(failsAbove);
    const CapacityLawn at = capacityLawnAt(lawn, o, c.width);
    for (std::uint32_t seed = o.seed; seed < o.seed + 2; ++seed) {
        const RunResult r = runOnce(at.picture, at.options, Strategy::Random, seed);
        EXPECT_TRUE(r.keeps.value_or(false)) << "seed " << seed;
    }
}

// Without a station a growing lawn's days are the mowing time: each ends
// on the stroke of midnight, the step that passes it cut short there, so
// that a run of N days lasts N days and mows 24 hours each, and its path
// is the travel of that time.
TEST(BatchRun, GrowingDaysEndOnTheStrokeOfMidnight)
{
    const struct {
        Strategy strategy;
        bool slope;
        std::uint64_t days;
    } cases[] = {
        {Strategy::Random, true, 1}, {Strategy::Random, true, 3}, {Strategy::Random, false, 2},
        {Strategy::Lanes, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strategyName(c.strategy)) + (c.slope ? " slope " : " ") +
                     std::to_string(c.days) + " days");
        BatchOptions o;
        o.slope = c.slope;
        o.steps = std::numeric_limits<std::uint64_t>::max();
        o.mower.growth = 4;
        o.days = c.days;
        const RunResult r = runOnce(lawnFromRows(PostLawn), o, c.strategy, 5);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.time, static_cast<long double>(c.days) * 86400);
        ASSERT_EQ(r.grassDays.size(), c.days);
        for (const RunDay& day : r.grassDays)
            EXPECT_EQ(day.hoursMowed, 24) << "day " << day.day;
        EXPECT_NEAR(double(r.path), double(r.time * o.speed), 1e-6);
    }
}

// A run that its days end counts its progress in the seconds of those days,
// not in steps it has no cap on: half way through its days it is about half
// done, and at its end wholly.
TEST(BatchRun, ARunEndedByItsDaysCountsProgressInItsDays)
{
    BatchOptions o;
    o.slope = false;
    o.steps = std::numeric_limits<std::uint64_t>::max();
    o.mower.growth = 4;
    o.days = 4;
    const std::uint64_t total = runProgressTotal(o);
    EXPECT_EQ(total, 4u * 86400);
    std::atomic<std::uint64_t> progress{0};
    std::vector<std::uint64_t> seen;
    RunKeep keep;
    keep.watch = [&](const Model&) {
        seen.push_back(progress.load());
        return seen.size() == 1 ? 2 * 86400.0L : std::numeric_limits<long double>::infinity();
    };
    const RunResult r = runOnce(lawnFromRows(PostLawn), o, Strategy::Random, 5, keep, &progress);
    ASSERT_EQ(r.error, "");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_GE(seen[1], total / 4) << "half way";
    EXPECT_LE(seen[1], total / 2 + total / 20) << "half way";
    EXPECT_EQ(progress.load(), total);
    // A run its steps end counts steps, as ever.
    o.mower.growth = 0;
    o.steps = 1000;
    EXPECT_EQ(runProgressTotal(o), 1000u);
}
