// The ways home and out along wires: the boundary traced round the lawn's
// outer edge, trips that follow it or a guide wire in the chosen direction
// without crossing black, a battery just large enough for the longest such
// trip, and the shares of sessions that start along the guide wire.

#include "core/distancefield.h"
#include "core/errors.h"
#include "core/model.h"
#include "core/mowerday.h"
#include "core/trig.h"
#include "core/wireways.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr long double Pi = 3.14159265358979323846264338327950288L;

PicturePixel find(const std::vector<std::string>& rows, char mark)
{
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (const auto x = rows[y].find(mark); x != std::string::npos)
            return {static_cast<long long>(x), static_cast<long long>(y)};
    throw std::logic_error("no such mark");
}

// A garden with an island (a bed) inside, a pocket of lawn cut off by a
// wall, the station S at the top; g marks the guide wire's far end.
const std::vector<std::string> Garden = {
    "##########S##########",
    "#...................#",
    "#...................#",
    "#......#####........#",
    "#......#####........#",
    "#...................#",
    "#################.###",
    "#...................#",
    "#...........g.......#",
    "#...................#",
    "#####################",
};

bool onLawn(const LawnPicture& lawn, long double x, long double y)
{
    const long long px = trig::roundToInt(x), py = trig::roundToInt(y);
    return lawn.contains(px, py) && lawn.pixel(px, py) != ObstacleColor;
}

// Every point of a way on lawn, each at most a diagonal move from the one
// before (a diagonal move between pixel centres passes between two black
// pixels that touch at a corner, as the mower's step does), and the last
// the station.
void expectDrivable(const LawnPicture& lawn, long double x, long double y,
                    const WireWays::Way& way, PicturePixel station)
{
    ASSERT_FALSE(way.xs.empty());
    for (std::size_t i = 0; i < way.xs.size(); ++i) {
        ASSERT_TRUE(onLawn(lawn, way.xs[i], way.ys[i])) << "point " << i;
        ASSERT_LE(std::hypot(way.xs[i] - x, way.ys[i] - y), 1.5L) << "point " << i;
        x = way.xs[i];
        y = way.ys[i];
    }
    EXPECT_EQ(way.xs.back(), station.x);
    EXPECT_EQ(way.ys.back(), station.y);
}

MowerSetup setupFor(const std::vector<std::string>& rows, WayHome way, bool lawnOnTheLeft = false)
{
    MowerSetup setup;
    setup.station = find(rows, 'S');
    setup.wayHome = way;
    setup.boundaryLawnOnTheLeft = lawnOnTheLeft;
    if (way == WayHome::Guide) {
        const PicturePixel far = find(rows, 'g');
        setup.guide = {*setup.station, {10, 2}, {17, 2}, {17, 8}, far};
    }
    return setup;
}

} // namespace

// The boundary is the outer edge of the station's piece of lawn, one pixel
// in, clockwise on screen: every lawn pixel beside the outer wall is on it,
// none beside the bed only, and each is a move from the one before.
TEST(WireWays, TheBoundaryRunsRoundTheOuterEdgeClockwise)
{
    const LawnPicture lawn = lawnFromRows(Garden);
    const DistanceField home(lawn, find(Garden, 'S'));
    const WireWays wires(lawn, home, setupFor(Garden, WayHome::Boundary));
    const std::vector<PicturePixel>& loop = wires.boundary();
    ASSERT_GT(loop.size(), 8u);
    std::set<std::pair<long long, long long>> on;
    long double twiceArea = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const PicturePixel& a = loop[i];
        const PicturePixel& b = loop[(i + 1) % loop.size()];
        ASSERT_TRUE(home.reaches(a.x, a.y));
        ASSERT_LE(std::max(std::llabs(a.x - b.x), std::llabs(a.y - b.y)), 1) << i;
        on.insert({a.x, a.y});
        twiceArea += static_cast<long double>(a.x * b.y - b.x * a.y);
    }
    // Clockwise on screen (y down) is a positive shoelace sum.
    EXPECT_GT(twiceArea, 0);
    // The bed's pixels' neighbours are inside the lawn: none is on it
    // unless it also touches the outer wall.
    EXPECT_FALSE(on.count({7, 2}));
    EXPECT_FALSE(on.count({6, 4}));
    EXPECT_FALSE(on.count({12, 2}));
    // Beside the outer wall: the first and last lawn columns and rows.
    for (long long y = 1; y <= 9; ++y)
        if (y != 6) {
            EXPECT_TRUE(on.count({1, y})) << y;
            EXPECT_TRUE(on.count({19, y})) << y;
        }
    EXPECT_TRUE(on.count({10, 0})); // the station's own pixel, in the wall
}

// From anywhere, in any heading, the way home by the boundary keeps to the
// lawn, reaches the station, and goes round in the direction asked: with
// the lawn on the mower's right from the lower garden it comes up the left
// side (the lower garden's west end), with the lawn on its left up the right.
TEST(WireWays, TheBoundaryWayHomeFollowsTheEdgeInItsDirection)
{
    const LawnPicture lawn = lawnFromRows(Garden);
    const PicturePixel station = find(Garden, 'S');
    const DistanceField home(lawn, station);
    for (const bool lawnOnTheLeft : {false, true}) {
        const WireWays wires(lawn, home, setupFor(Garden, WayHome::Boundary, lawnOnTheLeft));
        for (const PicturePixel start : {PicturePixel{5, 8}, PicturePixel{15, 2}, PicturePixel{8, 5}})
            for (int a = 0; a < 8; ++a) {
                const long double angle = a * Pi / 4 + 0.3L;
                SCOPED_TRACE(testing::Message() << (lawnOnTheLeft ? "lawn on the left" : "right")
                                                << " from " << start.x << "," << start.y
                                                << " at " << static_cast<double>(angle));
                const WireWays::Way way = wires.home(start.x, start.y, angle, 0);
                expectDrivable(lawn, start.x, start.y, way, station);
                EXPECT_TRUE(way.alongBoundary);
                EXPECT_LE(way.followFrom, way.followTo);
                // Along the wire, pixel after pixel in its order (forward
                // with the lawn on the right), or back against it.
                const std::vector<PicturePixel>& loop = wires.boundary();
                const long long n = static_cast<long long>(loop.size());
                const auto indices = [&](std::size_t i) {
                    std::vector<long long> at;
                    for (long long k = 0; k < n; ++k)
                        if (loop[k].x == way.xs[i] && loop[k].y == way.ys[i])
                            at.push_back(k);
                    return at;
                };
                ASSERT_LT(way.followFrom, way.followTo);
                std::vector<long long> now = indices(way.followFrom);
                ASSERT_FALSE(now.empty());
                for (std::size_t i = way.followFrom + 1; i < way.followTo; ++i) {
                    std::vector<long long> next;
                    for (const long long k : indices(i))
                        for (const long long j : now)
                            if ((k - j + n) % n == (lawnOnTheLeft ? n - 1 : 1))
                                next.push_back(k);
                    ASSERT_FALSE(next.empty()) << "point " << i;
                    now = next;
                }
            }
    }
}

// The guide way joins the wire and follows it home: from the join every
// point is a pixel of the wire, nearer the station along it than the one
// before.
TEST(WireWays, TheGuideWayJoinsTheWireAndFollowsIt)
{
    const LawnPicture lawn = lawnFromRows(Garden);
    const PicturePixel station = find(Garden, 'S');
    const DistanceField home(lawn, station);
    const WireWays wires(lawn, home, setupFor(Garden, WayHome::Guide));
    const std::vector<PicturePixel>& guide = wires.guide();
    ASSERT_EQ(guide.front(), station);
    ASSERT_EQ(guide.back(), find(Garden, 'g'));
    const auto indexOf = [&](long double x, long double y) {
        for (std::size_t i = 0; i < guide.size(); ++i)
            if (guide[i].x == x && guide[i].y == y)
                return static_cast<long long>(i);
        return -1LL;
    };
    for (const PicturePixel start : {PicturePixel{3, 8}, PicturePixel{18, 8}, PicturePixel{3, 2}})
        for (int a = 0; a < 8; ++a) {
            const long double angle = a * Pi / 4 + 0.1L;
            SCOPED_TRACE(testing::Message() << start.x << "," << start.y << " at "
                                            << static_cast<double>(angle));
            const WireWays::Way way = wires.home(start.x, start.y, angle, 0);
            expectDrivable(lawn, start.x, start.y, way, station);
            EXPECT_TRUE(way.alongGuide);
            std::size_t join = 0;
            while (join < way.xs.size() && indexOf(way.xs[join], way.ys[join]) < 0)
                ++join;
            ASSERT_LT(join, way.xs.size());
            for (std::size_t i = join + 1; i < way.xs.size(); ++i)
                ASSERT_LT(indexOf(way.xs[i], way.ys[i]), indexOf(way.xs[i - 1], way.ys[i - 1])) << i;
        }
    // Out to a point along it: along the wire, ending that far along.
    const WireWays::Way out = wires.out(9, 0);
    ASSERT_FALSE(out.xs.empty());
    EXPECT_EQ(indexOf(out.xs.back(), out.ys.back()), 9);
}

// A guide wire that crosses black, or leaves the picture, is refused with
// the lawn, naming where; so is one that leaves the station's piece of lawn
// when its ways are made.
TEST(WireWays, AGuideWireOffTheLawnIsRefused)
{
    const LawnPicture lawn = lawnFromRows(Garden);
    MowerSetup setup = setupFor(Garden, WayHome::Guide);
    struct Case {
        std::vector<PicturePixel> guide;
        const char* requirement;
    };
    const Case cases[] = {
        {{*setup.station, {10, 9}}, "a guide wire on lawn: it crosses black at (10, 3)"},
        {{*setup.station, {10, -3}}, "a guide wire on lawn: it crosses the picture's edge at (10, -1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requirement);
        setup.guide = c.guide;
        try {
            checkStationOnLawn(setup, lawn);
            ADD_FAILURE() << "no error";
        } catch (const ESetupError& e) {
            EXPECT_EQ(e.field, ESetupError::Field::Guide);
            EXPECT_EQ(e.requirement, c.requirement);
        }
    }
    // Lawn, but walled off from the station.
    const std::vector<std::string> walled = {
        "S....#...",
        ".....#...",
        ".....#...",
    };
    const LawnPicture apart = lawnFromRows(walled);
    const DistanceField home(apart, {0, 0});
    setup.station = PicturePixel{0, 0};
    setup.guide = {{0, 0}, {8, 0}};
    EXPECT_THROW(checkStationOnLawn(setup, apart), ESetupError);
    setup.guide = {{0, 0}, {3, 0}};
    EXPECT_NO_THROW(checkStationOnLawn(setup, apart));
    EXPECT_NO_THROW(WireWays(apart, home, setup));
}

namespace {

// A run of random mowing from the station with a way home by wires, for
// `steps` steps; the wires' figures at the end.
struct WireRun {
    WireRun(const std::vector<std::string>& rows, MowerSetup setup, std::uint32_t seed)
        : lawn(rows, 4.2L, 0.5L)
    {
        Model& m = lawn.model;
        fitMowerSetup(m, setup);
        m.Simulation.Reset();
        m.random.seed(seed);
        m.Simulation.PlaceAtStation();
        m.Simulation.Stopped = false;
    }
    // Advance returns at every phase of the day: on until `steps` steps.
    void run(std::uint64_t steps)
    {
        TSimulation& sim = lawn.model.Simulation;
        while (sim.StepCount < steps && !sim.Stopped) {
            StepLimits limits;
            limits.steps = steps - sim.StepCount;
            sim.Advance(limits);
        }
    }
    const DayFigures& figures() const { return lawn.model.Simulation.Day().figures(); }
    LawnModel lawn;
};

} // namespace

// A battery that only just holds the longest way home by a wire, with the
// reserve for a step, never runs dry (the run would end with an error), and
// the mower goes home again and again.
TEST(WireWays, JustEnoughBatteryForTheLongestWayNeverRunsDry)
{
    for (const WayHome way : {WayHome::Boundary, WayHome::Guide}) {
        SCOPED_TRACE(wayHomeName(way));
        MowerSetup setup = setupFor(Garden, way);
        setup.cutWidth = 0.3L;
        const LawnPicture lawn = lawnFromRows(Garden);
        const DistanceField home(lawn, *setup.station);
        const WireWays wires(lawn, home, setup);
        const long double pixelTime = 4.2L / 21 / 0.5L; // seconds a pixel length
        for (const long double more : {0.01L, 2.0L}) {
            SCOPED_TRACE(static_cast<double>(more));
            // The reserve for a step that turns 73 times and three pixel
            // lengths, and the way.
            const long double seconds = (wires.longest() + 74 + 3 + more) * pixelTime;
            setup.battery = Battery{seconds / 60, 1};
            WireRun run(Garden, setup, 7);
            EXPECT_NO_THROW(run.run(20000));
            EXPECT_GT(run.figures().tripsHome, 3u);
            EXPECT_GT(run.figures().wireTime, 0);
            EXPECT_GT(run.figures().metresHome, 0);
        }
    }
}

// The sessions that start at each start point: within binomial bounds of
// the shares asked (four standard deviations), over many sessions.
TEST(WireWays, StartPointsTakeTheirShareOfTheSessions)
{
    MowerSetup setup = setupFor(Garden, WayHome::Guide);
    setup.cutWidth = 0.3L;
    setup.battery = Battery{2, 0.1L};
    setup.startPoints = {{1.0L, 40}};
    WireRun run(Garden, setup, 11);
    run.run(400000);
    const DayFigures& f = run.figures();
    // Every session but the one under way began after a trip home.
    const long double sessions = static_cast<long double>(f.tripsHome);
    ASSERT_GT(sessions, 300);
    const long double share = f.remoteStarts / sessions;
    const long double sigma = std::sqrt(0.4L * 0.6L / sessions);
    EXPECT_NEAR(static_cast<double>(share), 0.4, static_cast<double>(4 * sigma));
    EXPECT_GT(f.metresOut, 0);
}

// Without a way by wires nothing of them is made and the trip home is the
// shortest way, as before.
TEST(WireWays, TheShortestWayMakesNoWires)
{
    MowerSetup setup;
    setup.station = find(Garden, 'S');
    setup.cutWidth = 0.3L;
    setup.battery = Battery{2, 0.1L};
    WireRun run(Garden, setup, 11);
    run.run(20000);
    EXPECT_EQ(run.lawn.model.Simulation.Day().wires(), nullptr);
    EXPECT_GT(run.figures().tripsHome, 0u);
    EXPECT_EQ(run.figures().wireTime, 0);
    EXPECT_EQ(run.figures().metresHome, 0);
}

// In a corridor, trips keep off the wire by their offset where the lawn
// lets them, and still keep to the lawn and reach the station: the track
// spreads over the corridor's width.
TEST(WireWays, ACorridorSpreadsTheTripsAndKeepsThemOnTheLawn)
{
    const LawnPicture lawn = lawnFromRows(Garden);
    const PicturePixel station = find(Garden, 'S');
    const DistanceField home(lawn, station);
    for (const WayHome kind : {WayHome::Boundary, WayHome::Guide}) {
        const WireWays wires(lawn, home, setupFor(Garden, kind));
        std::set<std::pair<long double, long double>> onWire;
        const WireWays::Way plain = wires.home(5, 8, 0.3L, 0);
        for (std::size_t i = 0; i < plain.xs.size(); ++i)
            onWire.insert({plain.xs[i], plain.ys[i]});
        for (const long double offset : {-2.0L, -1.0L, 1.0L, 2.0L}) {
            SCOPED_TRACE(testing::Message() << wayHomeName(kind) << " " << static_cast<double>(offset));
            const WireWays::Way way = wires.home(5, 8, 0.3L, offset);
            long double x = 5, y = 8;
            std::size_t off = 0;
            for (std::size_t i = 0; i < way.xs.size(); ++i) {
                ASSERT_TRUE(onLawn(lawn, way.xs[i], way.ys[i])) << i;
                off += !onWire.count({way.xs[i], way.ys[i]});
                x = way.xs[i];
                y = way.ys[i];
            }
            EXPECT_EQ(x, station.x);
            EXPECT_EQ(y, station.y);
            EXPECT_GT(off, 5u);
        }
    }
}
