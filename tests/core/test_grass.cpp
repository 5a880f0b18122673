#include "core/disccutter.h"
#include "core/grass.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// A lawn with obstacles inside and along an edge, for the cuts that pass
// them.
const std::vector<std::string> GardenRows = {
    "..............................",
    "..............................",
    "......####.............###....",
    "......####.............###....",
    "..............................",
    "...............#..............",
    "..........................####",
    "..............................",
    "####..........................",
    "..............##..............",
    "..............##..............",
    "..............................",
    "..............................",
    "..............................",
};

// The last-cut times a plain writer keeps: at every cut it writes the cut's
// time, as a float after the clock at the start (as the grass stores
// them), into every pixel the cut covers.
class PlainLastCuts {
public:
    PlainLastCuts(const Model& m, long double base)
        : width_(m.picture.width()), height_(m.picture.height()), base_(base),
          growth_(m.setup.growth), times_(static_cast<std::size_t>(width_ * height_))
    {
        const long double ago = m.setup.tolerance / m.setup.growth * GrassClock::SecondsADay;
        for (long long y = 0; y < height_; ++y)
            for (long long x = 0; x < width_; ++x)
                times_[index(x, y)] = static_cast<float>(-ago);
    }

    void cut(long long x, long long y, long double clock)
    {
        times_[index(x, y)] = static_cast<float>(clock - base_);
    }

    long double height(long long x, long long y, long double clock) const
    {
        const long double age = (clock - base_) - times_[index(x, y)];
        return age > 0 ? growth_ * (age / GrassClock::SecondsADay) : 0;
    }

private:
    std::size_t index(long long x, long long y) const
    {
        return static_cast<std::size_t>(y * width_ + x);
    }
    long long width_, height_;
    long double base_, growth_;
    std::vector<float> times_;
};

// The pixel's height from the grass against the plain writer's, for every
// lawn pixel.
void expectHeights(Model& m, const PlainLastCuts& plain)
{
    m.grass.settle(m);
    const long double now = m.Simulation.Clock();
    for (long long y = 0; y < m.picture.height(); ++y)
        for (long long x = 0; x < m.picture.width(); ++x)
            if (m.picture.pixel(x, y) != ObstacleColor)
                ASSERT_EQ(m.grass.height(x, y, now), plain.height(x, y, now))
                    << "pixel " << x << ", " << y;
}

// The seconds of one pixel's step.
long double pixelTime(const Model& m)
{
    return m.Area.Width / m.Area.PixelWidth / m.Mower.Speed;
}

// A model on `rows` with its grass growing, reset and placed at (x, y).
void startGrowing(Model& m, MowerSetup setup, long double x, long double y)
{
    fitMowerSetup(m, setup);
    m.Simulation.Reset();
    m.random.seed(7);
    m.placeMower(x, y);
}

} // namespace

// The round cutter writes the time of a pixel's last cut when the pixel
// leaves its disc (and settle() those still under it): the same times as a
// writer of the whole disc at every cut. Read every few steps, so that
// pixels stay under the disc unsettled between two reads.
TEST(Grass, DiscLastCutsAreThoseOfTheWholeDiscAtEveryCut)
{
    struct Case {
        const char* name;
        Strategy strategy;
        long double cutWidth; // metres, on a lawn 30 m wide: a pixel a metre
        bool edgePass;
    };
    const Case cases[] = {
        {"random, a disc 3.3 px wide", Strategy::Random, 3.3L, false},
        {"random, a disc smaller than a pixel", Strategy::Random, 0.6L, false},
        {"lanes, a disc 2.5 px wide", Strategy::Lanes, 2.5L, false},
        {"lanes with an edge pass, a disc 4 px wide", Strategy::Lanes, 4, true},
        {"random with an edge pass, a disc 3 px wide", Strategy::Random, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(GardenRows, 30);
        Model& m = lawn.model;
        MowerSetup setup;
        setup.strategy = c.strategy;
        setup.cutWidth = c.cutWidth;
        setup.edgePass = c.edgePass;
        setup.growth = 40;
        startGrowing(m, setup, 12, 6);
        const long double base = m.Simulation.Clock();
        PlainLastCuts plain(m, base);
        const auto& disc = dynamic_cast<const DiscCutter&>(*m.cutter);
        const auto cutDisc = [&](long double clock) {
            const long double r = disc.radiusPixels(m);
            const long double X = m.Mower.X, Y = m.Mower.Y;
            for (long long j = 0; j < m.picture.height(); ++j)
                for (long long i = 0; i < m.picture.width(); ++i) {
                    const long double dx = static_cast<long double>(i) - X;
                    const long double dy = static_cast<long double>(j) - Y;
                    if (dx * dx + dy * dy <= r * r || (i == std::llrint(X) && j == std::llrint(Y)))
                        plain.cut(i, j, clock);
                }
        };
        // Long enough for the lanes to start over twice.
        for (int k = 0; k < 800; ++k) {
            m.Simulation.Step();
            // The cut came before the step's own pixel time (turns at the
            // edges come before the cut).
            cutDisc(m.Simulation.Clock() - pixelTime(m));
            if (k % 7 == 6 || k == 799)
                ASSERT_NO_FATAL_FAILURE(expectHeights(m, plain)) << "after step " << k;
        }
    }
}

// The classic stamps on a 7 x 5 lawn with a post: every pixel a stamp
// wrote at a step (the picture's count of writes tells) was last cut then;
// the rest stay at the tolerance they started at.
TEST(Grass, StampsWriteTheirTimeOnATextLawn)
{
    LawnModel lawn({
        ".......",
        ".......",
        "...#...",
        ".......",
        ".......",
    });
    Model& m = lawn.model;
    m.picture.keepMowCounts();
    MowerSetup setup;
    setup.growth = 4;
    setup.tolerance = 10;
    startGrowing(m, setup, 1, 1);
    const long double base = m.Simulation.Clock();
    PlainLastCuts plain(m, base);
    GrassReport start = grassReport(m);
    EXPECT_EQ(start.lawnPixels, 34u);
    EXPECT_EQ(start.kept, 1);
    EXPECT_NEAR(double(start.meanHeight), 10, 1e-4);

    std::vector<std::uint32_t> counts(m.picture.mowCounts().begin(), m.picture.mowCounts().end());
    const auto written = [&](long double clock) {
        const auto now = m.picture.mowCounts();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != counts[i])
                plain.cut(static_cast<long long>(i % 7), static_cast<long long>(i / 7), clock);
        counts.assign(now.begin(), now.end());
    };
    m.Mower.Move(); // the placement's cut, which takes no pixel time
    written(m.Simulation.Clock());
    ASSERT_NO_FATAL_FAILURE(expectHeights(m, plain));
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(testing::Message() << "step " << k);
        m.Simulation.Step();
        written(m.Simulation.Clock() - pixelTime(m));
        ASSERT_NO_FATAL_FAILURE(expectHeights(m, plain));
    }
}

// The report against the pixels' heights, read one by one: the share at or
// below the tolerance exactly, the mean, and the 99th percentile (the
// height of the pixel of rank ceil(0.99 n)) to its bin's 0.4 %.
TEST(Grass, ReportAgreesWithThePixelsHeights)
{
    LawnModel lawn(GardenRows, 30);
    Model& m = lawn.model;
    MowerSetup setup;
    setup.cutWidth = 2.2L;
    setup.growth = 300;
    setup.tolerance = 5;
    startGrowing(m, setup, 12, 6);
    for (const std::uint64_t steps : {0, 50, 400, 3000}) {
        SCOPED_TRACE(testing::Message() << steps << " steps");
        m.Simulation.Stopped = false;
        m.Simulation.Advance({steps});
        const GrassReport r = grassReport(m);
        const long double now = m.Simulation.Clock();
        std::vector<long double> heights;
        std::uint64_t kept = 0;
        long double sum = 0;
        for (long long y = 0; y < m.picture.height(); ++y)
            for (long long x = 0; x < m.picture.width(); ++x)
                if (m.picture.pixel(x, y) != ObstacleColor) {
                    const long double h = m.grass.height(x, y, now);
                    heights.push_back(h);
                    sum += h;
                    kept += h <= setup.tolerance * (1 + 1e-12L);
                }
        ASSERT_EQ(r.lawnPixels, heights.size());
        EXPECT_EQ(r.kept, static_cast<long double>(kept) / heights.size());
        EXPECT_NEAR(double(r.meanHeight), double(sum / heights.size()), 1e-9);
        std::sort(heights.begin(), heights.end());
        const long double p99 =
            heights[static_cast<std::size_t>(std::ceil(0.99L * heights.size())) - 1];
        EXPECT_NEAR(double(r.p99Height), double(p99), double(p99) * 0.004 + 1e-30);
    }
}

// A lawn mowed at random all the time: the time since a pixel's last cut
// is close to exponential with mean tau = A / (w v), so in the steady state
// `kept` is near 1 - exp(-(tolerance / growth) / tau). Growth and tolerance
// make that 90 %. The coverage law holds to within about 10 % in tau on
// such a lawn, which moves the 90 % to between 87.6 % (tau 10 % longer) and
// 92.2 % (10 % shorter); the mean over many days' reports must lie there.
// (Measured: 88.5 %, as the random mower crosses its own path a little
// more often than the law's independent passes.)
TEST(Grass, RandomMowerKeepsWhatTheCoverageLawSays)
{
    Model m;
    m.setPicture(LawnPicture(400, 300, 0x00FF00));
    m.Area.Width = 40; // 0.1 m a pixel: 1200 m^2
    m.Mower.Speed = 0.5L;
    MowerSetup setup;
    setup.cutWidth = 0.5L;
    const long double tau = 40.0L * 30 / (0.5L * 0.5L); // 4800 s
    const long double keptAge = std::log(10.0L) * tau;  // kept 90 %
    setup.tolerance = 10;
    setup.growth = setup.tolerance / (keptAge / GrassClock::SecondsADay);
    startGrowing(m, setup, 200, 150);
    m.Mower.Move();
    m.Simulation.Stopped = false;
    long double sum = 0;
    int reports = 0;
    for (int k = 1; k <= 40; ++k) {
        StepLimits limits;
        limits.steps = ~0ULL;
        limits.time = k * keptAge / 4;
        m.Simulation.Advance(limits);
        if (k > 12) { // three times the kept age: the start is forgotten
            sum += grassReport(m).kept;
            ++reports;
        }
    }
    const long double kept = sum / reports;
    EXPECT_GT(kept, 1 - std::exp(-std::log(10.0L) / 1.1L));
    EXPECT_LT(kept, 1 - std::exp(-std::log(10.0L) / 0.9L));
}

// The same mower and grass on a larger lawn (the picture drawn at a larger
// scale) keeps a smaller share, and with fewer hours a day too. (On the
// 7500 m^2 lawn tau is 8.3 hours of mowing, the tolerance 2.5 days of
// growth: some 90 % kept with 8 hours a day, 70 % on twice the area or
// with half the hours.)
TEST(Grass, LargerLawnsAndFewerHoursKeepLess)
{
    const auto meanKept = [](long double width, const char* hours) {
        Model m;
        m.setPicture(LawnPicture(400, 300, 0x00FF00));
        m.Area.Width = width;
        m.Mower.Speed = 0.5L;
        MowerSetup setup;
        setup.cutWidth = 0.5L;
        setup.growth = 4;
        setup.station = PicturePixel{200, 150};
        setup.hours = *WorkingHours::parse(hours);
        fitMowerSetup(m, setup);
        m.Simulation.Reset();
        m.random.seed(3);
        m.Simulation.PlaceAtStation();
        m.Simulation.Stopped = false;
        long double sum = 0;
        for (int day = 1; day <= 6; ++day) {
            StepLimits limits;
            limits.steps = ~0ULL;
            limits.clock = day * GrassClock::SecondsADay;
            while (m.Simulation.Clock() < limits.clock)
                m.Simulation.Advance(limits);
            if (day > 2)
                sum += grassReport(m).kept;
        }
        return sum / 4;
    };
    const long double small = meanKept(100, "08:00-16:00");
    const long double large = meanKept(141, "08:00-16:00");
    const long double fewerHours = meanKept(100, "08:00-12:00");
    EXPECT_LT(large, small - 0.05L);
    EXPECT_LT(fewerHours, small - 0.05L);
}

// Grass only watches: the same run with it and without it paints the same
// lawn and leaves the mower at the same place at the same time, to the bit.
TEST(Grass, GrowingChangesNothingOfTheRun)
{
    struct Case {
        const char* name;
        Strategy strategy;
        std::optional<long double> cutWidth;
        bool station;
    };
    const Case cases[] = {
        {"random, the stamps", Strategy::Random, {}, false},
        {"random, a disc", Strategy::Random, 1.7L, false},
        {"lanes, a disc", Strategy::Lanes, 2.5L, false},
        {"random at a station with hours", Strategy::Random, 1.7L, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](long double growth) {
            auto lawn = std::make_unique<LawnModel>(GardenRows, 30);
            Model& m = lawn->model;
            MowerSetup setup;
            setup.strategy = c.strategy;
            setup.cutWidth = c.cutWidth;
            setup.growth = growth;
            if (c.station) {
                setup.station = PicturePixel{2, 2};
                setup.battery = Battery{20, 30};
                setup.hours = *WorkingHours::parse("09:00-10:00");
            }
            startGrowing(m, setup, 12, 6);
            if (c.station)
                m.Simulation.PlaceAtStation();
            m.Simulation.Stopped = false;
            StepLimits limits;
            limits.steps = 200; // less than the lanes route
            m.Simulation.Advance(limits);
            return lawn;
        };
        const auto off = run(0), on = run(50);
        const Model &a = off->model, &b = on->model;
        EXPECT_FALSE(a.grass.on());
        EXPECT_TRUE(b.grass.on());
        EXPECT_EQ(a.Simulation.StepCount, b.Simulation.StepCount);
        EXPECT_TRUE(std::equal(a.picture.data(), a.picture.data() + 30 * 14, b.picture.data()));
        EXPECT_EQ(a.Mower.X, b.Mower.X);
        EXPECT_EQ(a.Mower.Y, b.Mower.Y);
        EXPECT_EQ(a.Simulation.Time, b.Simulation.Time);
        EXPECT_EQ(a.Simulation.Clock(), b.Simulation.Clock());
    }
}

// On a lawn that grows the lanes mower does not stop at the end of its
// route: it drives it again over the whole lawn, so that no pixel it
// reaches waits longer than about two routes for its next cut.
TEST(Grass, LanesMowerStartsOverOnALawnThatGrows)
{
    LawnModel lawn(GardenRows, 30);
    Model& m = lawn.model;
    MowerSetup setup;
    setup.strategy = Strategy::Lanes;
    setup.cutWidth = 2.5L;
    setup.growth = 10;
    startGrowing(m, setup, 12, 6);
    m.Simulation.Stopped = false;
    m.Simulation.Advance({1});
    const auto& lanes = dynamic_cast<const LanesMower&>(*m.rule);
    const std::uint64_t route = lanes.routeSteps();
    ASSERT_GT(route, 0u);
    m.Simulation.Advance({5 * route});
    EXPECT_FALSE(m.Simulation.Finished);
    EXPECT_EQ(m.Simulation.StepCount, 5 * route + 1);
    m.grass.settle(m);
    const long double now = m.Simulation.Clock();
    const long double twoRoutes = 2.2L * route * pixelTime(m) / GrassClock::SecondsADay * 10;
    for (long long y = 0; y < 14; ++y)
        for (long long x = 0; x < 30; ++x)
            if (m.picture.pixel(x, y) != ObstacleColor)
                EXPECT_LT(m.grass.height(x, y, now), twoRoutes) << x << ", " << y;
}

// The poses of the first `steps` steps the lanes mower drives along its
// routes (not on its ways to and from a station): a step is the route's
// when it moves the route's cursor on.
struct RouteSteps {
    std::vector<std::array<long double, 3>> poses;
    std::uint64_t routeSteps = 0; // of the first route
};
RouteSteps routeSteps(Model& m, std::uint64_t steps)
{
    RouteSteps run;
    m.Simulation.Stopped = false;
    const auto& lanes = dynamic_cast<const LanesMower&>(*m.rule);
    std::uint64_t driven = 0;
    // Bounded: a mower that stopped driving its route would loop for ever.
    for (std::uint64_t i = 0; i < 100 * steps && run.poses.size() < steps; ++i) {
        m.Simulation.Advance({1});
        if (m.Simulation.Finished || m.Simulation.Stopped)
            break;
        if (lanes.stepsDriven() != driven) {
            driven = lanes.stepsDriven();
            run.poses.push_back({m.Mower.X, m.Mower.Y, m.Mower.Angle});
            if (run.routeSteps == 0)
                run.routeSteps = lanes.routeSteps();
        }
    }
    return run;
}

// Every route on a lawn that grows ends where the first began, and the next
// one drives the same lanes in the same order and direction: each pixel is
// cut once a route, at the same point of it, rather than last on one route
// and first on the next.
TEST(Grass, LanesMowerDrivesTheSameRouteEveryRound)
{
    struct Case {
        const char* name;
        std::optional<long double> cutWidth; // metres: a pixel a metre
        bool edgePass;
        long double x, y; // start
        long double degrees;
    };
    const Case cases[] = {
        {"a disc 2.5 px wide", 2.5L, false, 12, 6, 0},
        {"the classic stamps", {}, false, 0, 0, 0},
        {"an edge pass first, a disc 4 px wide", 4, true, 12, 6, 0},
        {"a start off the pixel centres, lanes at 30 degrees", 3.3L, false, 12.4L, 5.7L, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(GardenRows, 30);
        Model& m = lawn.model;
        MowerSetup setup;
        setup.strategy = Strategy::Lanes;
        setup.cutWidth = c.cutWidth;
        setup.edgePass = c.edgePass;
        setup.laneAngleDegrees = c.degrees;
        setup.growth = 10;
        startGrowing(m, setup, c.x, c.y);
        m.Simulation.Stopped = false;
        m.Simulation.Advance({1});
        const std::uint64_t route = dynamic_cast<const LanesMower&>(*m.rule).routeSteps();
        ASSERT_GT(route, 0u);
        startGrowing(m, setup, c.x, c.y);
        const RouteSteps run = routeSteps(m, 3 * route);
        ASSERT_EQ(run.poses.size(), 3 * route);
        ASSERT_EQ(run.routeSteps, route);
        // The first route ends where it began.
        EXPECT_EQ(run.poses[route - 1][0], c.x);
        EXPECT_EQ(run.poses[route - 1][1], c.y);
        for (std::uint64_t k = 0; k < 2 * route; ++k)
            ASSERT_EQ(run.poses[k], run.poses[k + route]) << "step " << k + route + 1;
        EXPECT_FALSE(m.Simulation.Finished);
    }
}

// A trip home cuts a session short: the mower comes back to where it
// stopped and drives on along its route, round after round, as it would
// have without the station: the same steps of its routes, in the same
// order.
TEST(Grass, LanesRoundsGoOnWhereATripHomeCutThemShort)
{
    MowerSetup setup;
    setup.strategy = Strategy::Lanes;
    setup.cutWidth = 2.5L;
    setup.growth = 10;
    std::uint64_t trips = 0;
    const auto run = [&](const MowerSetup& s, bool atStation) {
        LawnModel lawn(GardenRows, 30);
        Model& m = lawn.model;
        startGrowing(m, s, 12, 6);
        if (atStation)
            m.Simulation.PlaceAtStation();
        RouteSteps r = routeSteps(m, 1500); // some four routes
        trips = m.Simulation.Day().figures().tripsHome;
        return r;
    };
    MowerSetup docked = setup;
    docked.station = PicturePixel{12, 6};
    docked.battery = Battery{4, 5}; // 120 steps of 2 s a charge
    docked.hours = *WorkingHours::parse("09:00-17:00");
    const RouteSteps alone = run(setup, false);
    const RouteSteps withTrips = run(docked, true);
    EXPECT_GT(trips, 5u);
    ASSERT_GT(alone.poses.size(), 3 * alone.routeSteps);
    ASSERT_EQ(withTrips.poses.size(), alone.poses.size());
    for (std::size_t k = 0; k < alone.poses.size(); ++k)
        ASSERT_EQ(withTrips.poses[k], alone.poses[k]) << "step " << k + 1;
}

// Rounds keep the angles in turn: each trip home still turns the lanes to
// the next angle, on a lawn that grows as on one that does not.
TEST(Grass, LanesRoundsStillTakeTheAnglesInTurn)
{
    LawnModel lawn(GardenRows, 30);
    Model& m = lawn.model;
    MowerSetup setup;
    setup.strategy = Strategy::Lanes;
    setup.cutWidth = 2.5L;
    setup.growth = 10;
    setup.laneAnglesDegrees = {0, 90};
    setup.station = PicturePixel{12, 6};
    setup.battery = Battery{4, 5};
    startGrowing(m, setup, 12, 6);
    m.Simulation.PlaceAtStation();
    m.Simulation.Stopped = false;
    const auto& lanes = dynamic_cast<const LanesMower&>(*m.rule);
    std::vector<long double> angles;
    std::uint64_t trips = 0;
    for (int step = 0; step < 200'000 && angles.size() < 6; ++step) {
        m.Simulation.Advance({1});
        ASSERT_FALSE(m.Simulation.Finished);
        if (m.Simulation.Day().figures().tripsHome != trips) {
            trips = m.Simulation.Day().figures().tripsHome;
            angles.push_back(lanes.laneAngleRadians());
        }
    }
    ASSERT_EQ(angles.size(), 6u);
    for (std::size_t i = 0; i < angles.size(); ++i)
        EXPECT_EQ(angles[i], laneAngleFromDegrees(i % 2 == 0 ? 90 : 0)) << "trip " << i + 1;
}

// A run keeps the lawn when the share kept reaches the keep share at the
// end of each of its last seven days, or of all its days when fewer.
TEST(Grass, KeepsTheLawnOnTheLastSevenDays)
{
    struct Case {
        const char* name;
        std::vector<long double> kept;
        bool keeps;
    };
    const Case cases[] = {
        {"no days", {}, false},
        {"one day at the share", {0.95L}, true},
        {"one day below", {0.9499L}, false},
        {"three days, the first below", {0.5L, 0.96L, 0.97L}, false},
        {"ten days, the first three below", {0.1L, 0.2L, 0.3L, 1, 1, 1, 1, 1, 1, 1}, true},
        {"ten days, the fourth below", {1, 1, 1, 0.9L, 1, 1, 1, 1, 1, 1}, false},
        {"ten days, the last below", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.94L}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepsLawn(c.kept, 0.95L), c.keeps);
    }
}

// The kept share of each zone counts its own lawn pixels: on a 7 x 5 lawn
// with a black pixel, a zone of the three left columns and one of the
// three right ones (the middle column in none), a day after the start with
// the left column and one right pixel cut just now.
TEST(Grass, EachZoneKeepsItsOwnShare)
{
    const LawnPicture lawn = lawnFromRows({
        ".......",
        ".#.....",
        ".......",
        ".......",
        ".......",
    });
    std::vector<std::uint8_t> labels;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            labels.push_back(x < 3 ? 1 : (x > 3 ? 2 : 0));
    GrassClock grass;
    grass.start(lawn, 4, 10, 0);
    const long double day = GrassClock::SecondsADay;
    grass.beforeCut(day);
    for (int y = 0; y < 5; ++y)
        grass.cutAt(static_cast<std::size_t>(y) * 7);
    grass.cutAt(2 * 7 + 6);
    const std::vector<long double> kept = grass.keptShares(lawn, labels, 2, day);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], 5.0L / 14); // 15 pixels less the black one
    EXPECT_EQ(kept[1], 1.0L / 15);
    // The whole lawn's report counts the same cuts.
    EXPECT_EQ(grass.report(lawn, day).kept, 6.0L / 34);
}
