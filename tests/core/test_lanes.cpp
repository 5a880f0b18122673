#include "bmp_reader.h"
#include "core/disccutter.h"
#include "core/errors.h"
#include "core/lanes/edgemower.h"
#include "core/lanes/lanesmower.h"
#include "core/lanes/lanesroute.h"
#include "core/model.h"
#include "core/trig.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long double Pi = trig::Pi;

struct Pose {
    long double x, y, angle;
    bool operator==(const Pose&) const = default;
};

// A lanes run to its end: every step's pose, and the plan's figures.
struct LanesRun {
    std::vector<Pose> poses;
    bool finished = false;
    LanesSummary summary;
};

LanesRun driveLanes(Model& m, long double laneAngleRadians = 0, std::size_t limit = 1'000'000)
{
    auto owned = std::make_unique<LanesMower>(laneAngleRadians);
    LanesMower* lanes = owned.get();
    m.rule = std::move(owned);
    LanesRun run;
    while (!m.Simulation.Finished && run.poses.size() < limit) {
        m.Simulation.Step();
        if (!m.Simulation.Finished)
            run.poses.push_back({m.Mower.X, m.Mower.Y, m.Mower.Angle});
    }
    run.finished = m.Simulation.Finished;
    if (lanes->summary())
        run.summary = *lanes->summary();
    return run;
}

// The lawn 4-connected to the pixel (x, y) (itself only when it is lawn).
std::vector<std::pair<int, int>> reachableFrom(const LawnPicture& p, int x, int y)
{
    std::vector<std::vector<bool>> seen(p.height(), std::vector<bool>(p.width(), false));
    std::vector<std::pair<int, int>> todo{{x, y}}, found;
    seen[y][x] = true;
    while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        if (p.pixel(cx, cy) != ObstacleColor)
            found.push_back({cx, cy});
        const int d[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const auto& [dx, dy] : d) {
            const int nx = cx + dx, ny = cy + dy;
            if (p.contains(nx, ny) && !seen[ny][nx] && p.pixel(nx, ny) != ObstacleColor) {
                seen[ny][nx] = true;
                todo.push_back({nx, ny});
            }
        }
    }
    return found;
}

// What every lanes run must be: it ends; each step is at most one pixel
// long, heads the way it went, ends on lawn (or on the pixel it started
// from, which a mower placed on black drives over to reach the lawn on its
// other sides) next to (or on) the pixel of the step before, and does not
// slip between two black pixels that touch at a corner; every pixel
// reachable from the start is cut. With lanes along the picture's axes,
// from a pixel centre, a step along an axis is also exactly one pixel,
// with that axis' heading to the bit.
void expectSoundRun(const Model& m, const LanesRun& run, long double startX, long double startY,
                    bool axisAligned)
{
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(m.Simulation.StepCount, run.poses.size());
    long double x = startX, y = startY;
    for (std::size_t i = 0; i < run.poses.size(); ++i) {
        const Pose& p = run.poses[i];
        SCOPED_TRACE(testing::Message()
                     << "step " << i + 1 << " to " << double(p.x) << ", " << double(p.y));
        const long long px = trig::roundToInt(p.x), py = trig::roundToInt(p.y);
        ASSERT_TRUE(m.picture.contains(px, py));
        if (px != trig::roundToInt(startX) || py != trig::roundToInt(startY)) {
            ASSERT_NE(m.picture.pixel(px, py), ObstacleColor);
        }
        // Never through a corner where two black pixels meet.
        const long long qx = trig::roundToInt(x), qy = trig::roundToInt(y);
        ASSERT_LE(std::llabs(px - qx), 1);
        ASSERT_LE(std::llabs(py - qy), 1);
        if (std::llabs(px - qx) == 1 && std::llabs(py - qy) == 1) {
            ASSERT_TRUE(m.picture.pixel(px, qy) != ObstacleColor ||
                        m.picture.pixel(qx, py) != ObstacleColor);
        }
        const long double dx = p.x - x, dy = p.y - y;
        if (axisAligned && (dx == 0 || dy == 0)) {
            ASSERT_EQ(std::fabs(dx) + std::fabs(dy), 1);
            const long double heading = dx > 0 ? 0 : dy > 0 ? Pi / 2 : dx < 0 ? Pi : Pi * 3 / 2;
            ASSERT_EQ(p.angle, heading);
        } else {
            ASSERT_LE(std::sqrt(dx * dx + dy * dy), 1 + 1e-15L);
            ASSERT_GT(std::sqrt(dx * dx + dy * dy), 0);
            ASSERT_LT(std::fabs(std::remainder(std::atan2(dy, dx) - p.angle, 2 * Pi)), 1e-12L);
        }
        x = p.x;
        y = p.y;
    }
    const auto reachable = reachableFrom(m.picture, static_cast<int>(trig::roundToInt(startX)),
                                         static_cast<int>(trig::roundToInt(startY)));
    for (const auto& [rx, ry] : reachable)
        ASSERT_TRUE(m.picture.isMowed(rx, ry)) << "uncut: " << rx << ", " << ry;
    EXPECT_EQ(run.summary.reachablePixels, reachable.size());
    EXPECT_EQ(run.summary.skippedPixels, m.picture.lawnPixels() - reachable.size());
}

// The unit steps from `from` through each waypoint in turn, straight along
// the rows and columns, with their headings.
std::vector<Pose> stepsThrough(std::pair<int, int> from,
                               const std::vector<std::pair<int, int>>& waypoints)
{
    std::vector<Pose> poses;
    auto [x, y] = from;
    for (const auto& [wx, wy] : waypoints) {
        while (x != wx || y != wy) {
            long double heading = 0;
            if (wx > x) {
                ++x;
            } else if (wx < x) {
                --x;
                heading = Pi;
            } else if (wy > y) {
                ++y;
                heading = Pi / 2;
            } else {
                --y;
                heading = Pi * 3 / 2;
            }
            poses.push_back({static_cast<long double>(x), static_cast<long double>(y), heading});
        }
    }
    return poses;
}

const std::vector<std::string> Room(7, std::string(12, '.'));
// A wall down the middle with a gap of one pixel.
const std::vector<std::string> TwoRooms = {
    "......#......",
    "......#......",
    ".............",
    "......#......",
    "......#......",
};
// A post on the first lane (row 1): the lane goes round it, one region.
const std::vector<std::string> RoomWithPost = {
    "............",
    ".....#......",
    "............",
    "............",
    "............",
    "............",
    "............",
};
const std::vector<std::string> Island = {
    "............",
    "............",
    "............",
    "....####....",
    "....####....",
    "....####....",
    "............",
    "............",
    "............",
};
// A black diagonal: the two halves touch only at corners.
const std::vector<std::string> Diagonal = {
    "#....",
    ".#...",
    "..#..",
    "...#.",
    "....#",
};
// Obstacles of several shapes, a pocket that cannot be reached and thin strips.
const std::vector<std::string> Garden = {
    "..............................",
    "..####........................",
    "..####........#######.........",
    "..............#.....#.........",
    "......##......#.###.#....#....",
    "......##......#.#.#.#...###...",
    "..............#.###.#....#....",
    "..#...........#.....#.........",
    "..#...........#######.........",
    "..#...........................",
    "..#######.......##############",
    "..............................",
    ".....#.#.#.#.#................",
    "..............................",
};

struct Fixture {
    const char* name;
    const std::vector<std::string>* rows;
    int x, y;              // start
    long double laneAngleRadians; // radians
    long double cut;       // disc width in pixels; 0: the classic stamps
    int regions;           // -1: not checked
};

} // namespace

TEST(Lanes, PlanOfARoomIsLanesThreeApartThenTheEdgeTheyLeft)
{
    LawnModel lawn(Room);
    Model& m = lawn.model;
    const LanesRun run = driveLanes(m);
    // Lanes on rows 1 and 4. Driving right the stamps cut from a row above
    // the mower to two below it, driving left from two above to one below,
    // and going down the right edge the blue stamp cuts (10, 6); the final
    // pass goes to the nearest pixel left, (0, 6), and on along the lanes'
    // direction for as long as that cuts more: to the end of row 6.
    EXPECT_EQ(run.poses,
              stepsThrough({0, 0}, {{0, 1}, {11, 1}, {11, 4}, {0, 4}, {0, 6}, {11, 6}}));
    expectSoundRun(m, run, 0, 0, true);
    EXPECT_EQ(run.summary.spacing, 3);
    EXPECT_EQ(run.summary.regions, 1u);
    EXPECT_EQ(run.summary.lanes, 2u);
    EXPECT_EQ(run.summary.laneSteps, 22u);
    EXPECT_EQ(run.summary.travelSteps, 4u);
    EXPECT_EQ(run.summary.finalSteps, 13u);
}

TEST(Lanes, TwoRoomsAreMowedOneAfterTheOtherThroughTheGap)
{
    LawnModel lawn(TwoRooms);
    Model& m = lawn.model;
    const LanesRun run = driveLanes(m);
    expectSoundRun(m, run, 0, 0, true);
    EXPECT_EQ(run.summary.regions, 2u);
    // Through the gap once: the left room's lanes before it, the right
    // room's after it.
    const auto column = [](const Pose& p) { return trig::roundToInt(p.x); };
    const auto inGap = [&](const Pose& p) { return column(p) == 6; };
    const auto gap = std::find_if(run.poses.begin(), run.poses.end(), inGap);
    const auto past = std::find_if_not(gap, run.poses.end(), inGap);
    ASSERT_NE(gap, run.poses.end());
    EXPECT_TRUE(std::all_of(run.poses.begin(), gap, [&](const Pose& p) { return column(p) < 6; }));
    EXPECT_TRUE(std::all_of(past, run.poses.end(), [&](const Pose& p) { return column(p) > 6; }));
}

TEST(Lanes, EveryRunEndsOnLawnWithAllItCanReachCut)
{
    const Fixture fixtures[] = {
        {"room", &Room, 5, 3, 0, 0, 1},
        {"room with a post", &RoomWithPost, 0, 0, 0, 0, 1},
        {"room with a post, lanes down the columns", &RoomWithPost, 0, 0, Pi / 2, 0, -1},
        {"island: split above it, joined below", &Island, 0, 0, 0, 0, 4},
        {"island with a disc 5 px wide", &Island, 11, 8, 0, 5, -1},
        {"garden from a corner", &Garden, 0, 0, 0, 0, -1},
        {"garden from the middle", &Garden, 22, 12, 0, 0, -1},
        {"garden with a disc 3.9 px wide", &Garden, 0, 13, 0, 3.9L, -1},
        {"garden with a cutter narrower than a pixel", &Garden, 29, 0, 0, 0.5L, -1},
        {"garden, lanes down the columns", &Garden, 0, 0, Pi / 2, 0, -1},
        {"garden, lanes leftwards", &Garden, 29, 13, Pi, 0, -1},
        {"diagonal halves: only one is reached", &Diagonal, 4, 0, 0, 0, -1},
        {"starting on black next to lawn", &Island, 4, 3, 0, 0, -1},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        LawnModel lawn(*f.rows, static_cast<long double>((*f.rows)[0].size()));
        Model& m = lawn.model;
        if (f.cut > 0)
            m.cutter = std::make_unique<DiscCutter>(f.cut);
        m.Mower.X = f.x;
        m.Mower.Y = f.y;
        const LanesRun run = driveLanes(m, f.laneAngleRadians);
        expectSoundRun(m, run, f.x, f.y, true);
        if (f.regions >= 0) {
            EXPECT_EQ(run.summary.regions, static_cast<std::uint64_t>(f.regions));
        }
    }
}

TEST(Lanes, SkipsLawnItCannotReach)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int x, y;
        std::uint64_t skipped;
    };
    const Case cases[] = {
        {"a walled pocket", {".......", ".###...", ".#.#...", ".###...", "......."}, 0, 0, 1},
        {"the other side of a diagonal", Diagonal, 4, 0, 10},
        {"on black, walled in", {".......", "...#...", "..###..", "...#...", "......."}, 3, 2, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(c.rows);
        Model& m = lawn.model;
        m.Mower.X = c.x;
        m.Mower.Y = c.y;
        const LanesRun run = driveLanes(m);
        expectSoundRun(m, run, c.x, c.y, true);
        EXPECT_EQ(run.summary.skippedPixels, c.skipped);
    }
}

TEST(Lanes, FromAWallBetweenTwoLawnsBothAreCut)
{
    // The window can set the mower down on black. From the wall, each side
    // is reached only back over the pixel the mower started on.
    const std::vector<std::string> split = {".#.", ".#.", ".#."};
    struct Case {
        int y;
        long double degrees;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {1, 90}, {1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from 1, " << c.y << " at " << double(c.degrees));
        LawnModel lawn(split, 3);
        Model& m = lawn.model;
        m.Mower.X = 1;
        m.Mower.Y = c.y;
        const LanesRun run = driveLanes(m, c.degrees * Pi / 180);
        expectSoundRun(m, run, 1, c.y, c.degrees == 0 || c.degrees == 90);
        EXPECT_EQ(m.picture.mowedPixels(), 6u);
        EXPECT_EQ(run.summary.reachablePixels, 6u);
    }
}

namespace {

// A lawn `width` x `height` with about one pixel in `every` black, the
// same on every run: obstacles that break the lanes at every few pixels.
std::vector<std::string> scatteredRows(int width, int height, unsigned every, unsigned seed)
{
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (std::string& row : rows)
        for (char& c : row) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % every == 0)
                c = '#';
        }
    return rows;
}

} // namespace

TEST(Lanes, ScatteredObstaclesAreDrivenRoundAndTheirLawnIsCut)
{
    struct Case {
        unsigned every; // one pixel in so many black
        int x, y;       // start
        long double degrees;
        long double cut; // disc width in pixels; 0: the classic stamps
    };
    const Case cases[] = {
        {10, 0, 0, 0, 0},   {10, 20, 15, 0, 0},  {10, 0, 0, 90, 0},   {10, 0, 0, 180, 0},
        {10, 5, 5, 30, 0},  {10, 0, 0, 0, 1.3L}, {10, 0, 0, 0, 4.5L}, {10, 39, 29, 60, 4.5L},
        {4, 0, 0, 0, 0},    {4, 10, 10, 90, 0},  {4, 0, 0, 45, 2},    {25, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "1 in " << c.every << " from " << c.x << ", " << c.y
                                        << " at " << double(c.degrees) << ", cut "
                                        << double(c.cut));
        LawnModel lawn(scatteredRows(40, 30, c.every, 7), 40);
        Model& m = lawn.model;
        if (c.cut > 0)
            m.cutter = std::make_unique<DiscCutter>(c.cut);
        m.Mower.X = c.x;
        m.Mower.Y = c.y;
        const bool axis = std::fmod(c.degrees, 90.0L) == 0;
        const LanesRun run = driveLanes(m, c.degrees * Pi / 180);
        expectSoundRun(m, run, c.x, c.y, axis);
    }
}

TEST(Lanes, AtAnAngleStepsAreAtMostOnePixelAndReachEverything)
{
    for (const long double degrees : {30.0L, 45.0L, 100.0L, -20.0L}) {
        SCOPED_TRACE(testing::Message() << double(degrees) << " degrees");
        LawnModel lawn(Garden, 30);
        Model& m = lawn.model;
        m.Mower.X = 10.3L; // off a pixel centre: the first step goes to it
        m.Mower.Y = 12.6L;
        const LanesRun run = driveLanes(m, degrees * Pi / 180);
        expectSoundRun(m, run, 10.3L, 12.6L, false);
        // Along the lanes the heading is the lanes' angle, or its reverse.
        const long double along = std::fmod(degrees * Pi / 180 + 2 * Pi, 2 * Pi);
        int laneSteps = 0;
        for (const Pose& p : run.poses)
            laneSteps += std::fabs(p.angle - along) < 1e-15L ||
                         std::fabs(std::fabs(p.angle - along) - Pi) < 1e-15L;
        EXPECT_GE(static_cast<std::uint64_t>(laneSteps), run.summary.laneSteps);
    }
}

TEST(Lanes, LanesAcrossADiagonalWallDoNotSlipThroughItsCorners)
{
    // A wall whose pixels touch only at corners; the two sides meet beyond
    // its end, so both are reached, and lanes at these angles cross it.
    std::vector<std::string> rows(12, std::string(12, '.'));
    for (int i = 0; i < 9; ++i)
        rows[i][i] = '#';
    for (const long double degrees : {135.0L, 120.0L, 160.0L}) {
        SCOPED_TRACE(testing::Message() << double(degrees) << " degrees");
        LawnModel lawn(rows, 12);
        Model& m = lawn.model;
        m.Mower.X = 11;
        m.Mower.Y = 0;
        const LanesRun run = driveLanes(m, degrees * Pi / 180);
        expectSoundRun(m, run, 11, 0, false);
    }
}

TEST(Lanes, SameLawnAndStartGiveTheSameRoute)
{
    const auto route = [](long double angle) {
        LawnModel lawn(Garden, 30);
        lawn.model.Mower.X = 7;
        lawn.model.Mower.Y = 9;
        return driveLanes(lawn.model, angle).poses;
    };
    EXPECT_EQ(route(0), route(0));
    EXPECT_EQ(route(0.5L), route(0.5L));
    EXPECT_NE(route(0), route(0.5L));
}

TEST(Lanes, RouteEndEndsTheRunUntilAResetOrAMove)
{
    LawnModel lawn(Island);
    Model& m = lawn.model;
    int startStops = 0;
    m.hooks.startStop = [&] { ++startStops; };
    const LanesRun first = driveLanes(m);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(startStops, 1);

    // Another run without a reset ends at once: no step, no time.
    const long double time = m.Simulation.Time;
    m.Simulation.Finished = false;
    m.Simulation.Step();
    EXPECT_TRUE(m.Simulation.Finished);
    EXPECT_EQ(startStops, 2);
    EXPECT_EQ(m.Simulation.Time, time);
    EXPECT_EQ(m.Mower.X, first.poses.back().x);

    // After a reset on a fresh lawn, the route is planned again from where
    // the mower stands.
    const Pose end = first.poses.back();
    m.setPicture(lawnFromRows(Island));
    m.Simulation.Reset();
    const auto* rule = static_cast<const LanesMower*>(m.rule.get());
    std::vector<Pose> again;
    while (!m.Simulation.Finished) {
        m.Simulation.Step();
        if (!m.Simulation.Finished)
            again.push_back({m.Mower.X, m.Mower.Y, m.Mower.Angle});
    }
    EXPECT_EQ(again.size(), rule->routeSteps());
    EXPECT_EQ(m.picture.mowedPixels(), m.picture.lawnPixels());
    EXPECT_NE(again.front(), first.poses.front());
    EXPECT_LE(std::fabs(again.front().x - end.x) + std::fabs(again.front().y - end.y), 1);

    // A mower moved during a run (a placement click) drives a new route
    // from there.
    m.Simulation.Reset();
    m.Simulation.Finished = false;
    m.Simulation.Step();
    m.Mower.X = 0;
    m.Mower.Y = 8;
    m.Simulation.Step();
    EXPECT_EQ(std::fabs(m.Mower.X - 0) + std::fabs(m.Mower.Y - 8), 1);
}

TEST(Lanes, PlanningTellsHowFarItIsAndGivesUpWhenAsked)
{
    // The plan a driver watches is the plan made unwatched.
    const auto planned = [](const std::function<bool(double)>& progress) {
        LawnModel lawn(Garden, 30);
        lawn.model.Mower.X = 7;
        lawn.model.Mower.Y = 9;
        lawn.model.hooks.progress = progress;
        LanesMower mower;
        mower.plan(lawn.model);
        return mower.routeSteps();
    };
    std::vector<double> seen;
    const std::uint64_t steps = planned([&](double done) { return seen.push_back(done), true; });
    EXPECT_EQ(steps, planned({}));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Given up at any of the moments it asks: no plan, an EAbort, and the
    // next Prepare plans afresh.
    for (std::size_t at = 0; at < seen.size(); ++at) {
        SCOPED_TRACE(at);
        LawnModel lawn(Garden, 30);
        Model& m = lawn.model;
        m.Mower.X = 7;
        m.Mower.Y = 9;
        std::size_t asked = 0;
        m.hooks.progress = [&](double) { return asked++ < at; };
        LanesMower mower;
        EXPECT_THROW(mower.Prepare(m), EAbort);
        EXPECT_EQ(mower.summary(), nullptr);
        EXPECT_TRUE(mower.needsPlan(m));
        m.hooks.progress = {};
        mower.Prepare(m);
        EXPECT_FALSE(mower.needsPlan(m));
    }
}

TEST(Lanes, DegreesCountAnticlockwiseOnScreenAndWholeTurnsComeOffExactly)
{
    struct Case {
        long double degrees;
        long double cos, sin; // the lanes' direction; sin < 0 runs up the picture
    };
    const long double h = std::sqrt(0.5L);
    const Case cases[] = {{0, 1, 0},    {90, 0, -1},  {180, -1, 0}, {270, 0, 1},
                          {45, h, -h},  {-45, h, h},  {360, 1, 0},  {-1e-30L, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.degrees));
        const long double a = laneAngleFromDegrees(c.degrees);
        const LanesRoute route(0, 0, a);
        EXPECT_NEAR(double(route.laneCos()), double(c.cos), 1e-15);
        EXPECT_NEAR(double(route.laneSin()), double(c.sin), 1e-15);
        EXPECT_FALSE(std::signbit(a) && a == 0); // never -0
    }
    // The same lanes to the bit, whichever whole turns are added.
    for (const long double degrees : {30.0L, 123.375L, 359.5L}) { // +-360 exact for these
        SCOPED_TRACE(double(degrees));
        const long double a = laneAngleFromDegrees(degrees);
        EXPECT_EQ(laneAngleFromDegrees(degrees + 360), a);
        EXPECT_EQ(laneAngleFromDegrees(degrees - 720), a);
    }
    EXPECT_TRUE(std::isnan(laneAngleFromDegrees(std::nanl(""))));
}

// A route read back operation by operation and made again, appended to
// a route that starts where it does or copied operation by operation,
// steps exactly as it did; a cursor that passes steps at once goes on as
// one that took them, and stops where the route ended as it was made. The
// route has runs of moves, steps, lanes at an angle that join, straight
// runs driven whole and cut short (to a pixel centre, to a lane's sample,
// far off and elsewhere, long and short), and one begun without a step.
TEST(LanesRoute, MadeAgainFromItsOperationsStepsTheSame)
{
    LanesRoute original(0.5L, 0.25L, Pi / 6);
    std::vector<std::pair<std::uint64_t, Pose>> madeEnds;
    const auto made = [&] {
        madeEnds.push_back({original.steps(), {original.endX(), original.endY(), 0}});
    };
    const auto lineWhole = [&](long double x, long double y) {
        original.beginLine(x, y);
        while (original.lineStep())
            made();
    };
    original.setLanes(0.5L, 3);
    original.stepTo(2, 3);
    original.move(GridSearch::Right, 40);
    made();
    original.lane(1, 5, 12);
    made();
    original.beginLine(1.25L, 7.5L);
    for (int i = 0; i < 3; ++i) {
        original.lineStep();
        made();
    }
    original.beginLine(20, 2);
    original.move(GridSearch::Up);
    made();
    lineWhole(9.5L, 1);
    original.lane(2, 9, 0);
    made();
    original.stepTo(100, -40);
    made();
    lineWhole(104, -37);
    lineWhole(96, -45);
    lineWhole(original.laneX(-7, original.laneV(4)), original.laneY(-7, original.laneV(4)));
    lineWhole(-300, 200);
    original.beginLine(1e6L, 3.5L);
    for (int i = 0; i < 200; ++i) {
        original.lineStep();
        made();
    }
    original.beginLine(3, 3);
    original.lineStep();
    made();

    const auto poses = [](const LanesRoute& route, std::uint64_t skip) {
        LanesRoute::Cursor cursor(route);
        cursor.skip(skip);
        std::vector<Pose> all;
        Pose p{};
        while (cursor.next(p.x, p.y, p.angle))
            all.push_back(p);
        return all;
    };
    const std::vector<Pose> steps = poses(original, 0);
    ASSERT_EQ(steps.size(), original.steps());

    LanesRoute appended = original.restarted();
    appended.append(original);
    LanesRoute copied = original.restarted();
    LanesRoute::Reader reader(original);
    LanesRoute::Operation op;
    while (reader.next(op))
        copied.copy(reader, op);
    for (const LanesRoute* again : {&appended, &copied}) {
        EXPECT_EQ(poses(*again, 0), steps);
        EXPECT_EQ(again->steps(), original.steps());
        EXPECT_EQ(again->endX(), original.endX());
        EXPECT_EQ(again->endY(), original.endY());
    }
    for (const auto& [steps, end] : madeEnds) {
        SCOPED_TRACE(steps);
        LanesRoute::Cursor cursor(original);
        cursor.skip(steps);
        EXPECT_TRUE(trig::sameBits(cursor.x(), end.x) && trig::sameBits(cursor.y(), end.y));
    }
    for (const std::uint64_t skip : {1u, 30u, 41u, 50u, 60u, 70u}) {
        SCOPED_TRACE(skip);
        ASSERT_LT(skip, steps.size());
        EXPECT_EQ(poses(original, skip), std::vector<Pose>(steps.begin() + skip, steps.end()));
    }
}

TEST(Lanes, SpacingIsTheCutWidthLessATenthAtLeastOnePixel)
{
    struct Case {
        long double cut; // pixels; 0: the classic stamps
        int spacing;
    };
    // A lawn 20 px wide, one metre a pixel; no spacing beyond the lawn.
    const Case cases[] = {{0, 3}, {5, 4}, {3.9L, 3}, {10, 9}, {1, 1}, {0.3L, 1}, {1e9L, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.cut));
        LawnModel lawn(std::vector<std::string>(5, std::string(20, '.')), 20);
        if (c.cut > 0)
            lawn.model.cutter = std::make_unique<DiscCutter>(c.cut);
        EXPECT_EQ(laneSpacing(lawn.model), c.spacing);
    }
}

TEST(Lanes, SampleGardenIsCutWhole)
{
    Model m;
    m.setPicture(readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp"));
    m.Area.Width = 20;
    m.Mower.Speed = 0.5L;
    const LanesRun run = driveLanes(m);
    expectSoundRun(m, run, 0, 0, true);
    EXPECT_EQ(m.picture.mowedPixels(), m.picture.lawnPixels());
}

namespace {

// The lawn the mower can reach whose pixel centre lies within `radius` + 1/2
// of an edge: of a pixel it cannot reach, or of the picture's border
// (the pixels just off it), measured plainly, pixel by pixel.
std::vector<std::pair<int, int>> edgeBand(const LawnPicture& p, int x, int y, long double radius)
{
    const auto reachable = reachableFrom(p, x, y);
    std::vector<std::vector<bool>> in(p.height(), std::vector<bool>(p.width(), false));
    for (const auto& [rx, ry] : reachable)
        in[ry][rx] = true;
    const long double reach = radius + 0.5L;
    const int r = static_cast<int>(std::ceil(reach));
    std::vector<std::pair<int, int>> band;
    for (const auto& [rx, ry] : reachable) {
        bool near = false;
        for (int j = ry - r; j <= ry + r && !near; ++j)
            for (int i = rx - r; i <= rx + r && !near; ++i) {
                const bool outside = i < 0 || j < 0 || i >= p.width() || j >= p.height() || !in[j][i];
                const long double d2 = static_cast<long double>((i - rx) * (i - rx) + (j - ry) * (j - ry));
                near = outside && d2 <= reach * reach;
            }
        if (near)
            band.push_back({rx, ry});
    }
    return band;
}

} // namespace

// Just after the edge pass every pixel within the cutter's radius of an
// edge is cut, for either strategy, a disc or the classic stamps (a swath
// of 4 px, radius 2); the whole lanes run is sound; the random mower then
// goes on at random.
TEST(EdgePass, LeavesTheBandAlongEveryEdgeCut)
{
    struct Case {
        const char* name;
        const std::vector<std::string>* rows;
        int x, y;
        long double cut; // disc width in pixels; 0: the classic stamps
    };
    const std::vector<std::string> scattered = scatteredRows(40, 30, 10, 7);
    const Case cases[] = {
        {"garden, classic stamps", &Garden, 0, 0, 0},
        {"garden, a disc 5 px wide", &Garden, 22, 12, 5},
        {"garden, a disc 3 px wide", &Garden, 29, 13, 3},
        {"island, a disc 4 px wide", &Island, 0, 0, 4},
        {"two rooms, classic stamps", &TwoRooms, 12, 4, 0},
        {"scattered obstacles, a disc 3 px wide", &scattered, 0, 0, 3},
        {"scattered obstacles, classic stamps", &scattered, 20, 15, 0},
    };
    for (const Case& c : cases) {
        for (const Strategy strategy : Strategies) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << strategyName(strategy));
            const long double width = static_cast<long double>((*c.rows)[0].size());
            LawnModel lawn(*c.rows, width);
            Model& m = lawn.model;
            MowerSetup setup;
            setup.strategy = strategy;
            setup.edgePass = true;
            if (c.cut > 0)
                setup.cutWidth = c.cut; // one metre a pixel
            fitMowerSetup(m, setup);
            m.hooks.startStop = [] {};
            m.Mower.X = c.x;
            m.Mower.Y = c.y;
            m.Simulation.Stopped = false;
            m.rule->Prepare(m);
            std::uint64_t passSteps = 0;
            if (auto* lanes = dynamic_cast<LanesMower*>(m.rule.get()))
                passSteps = lanes->summary()->edgeSteps;
            else
                passSteps = static_cast<EdgeMower*>(m.rule.get())->routeSteps();
            ASSERT_GT(passSteps, 0u);
            m.Simulation.Advance({passSteps});
            ASSERT_EQ(m.Simulation.StepCount, passSteps);
            const long double radius = c.cut > 0 ? c.cut / 2 : 2;
            const auto band = edgeBand(m.picture, c.x, c.y, radius);
            std::size_t uncut = 0;
            for (const auto& [bx, by] : band)
                uncut += !m.picture.isMowed(bx, by);
            EXPECT_EQ(uncut, 0u) << "of " << band.size();
            if (strategy == Strategy::Random) {
                m.Simulation.Advance({100});
                EXPECT_EQ(m.Simulation.StepCount, passSteps + 100);
                EXPECT_FALSE(m.Simulation.Finished);
            }
        }
    }
}

// The edge pass and the lanes after it: every step sound, all cut.
TEST(EdgePass, LanesAfterItAreSound)
{
    const std::vector<std::string> scattered = scatteredRows(40, 30, 10, 7);
    for (const auto* rows : {&Garden, &scattered}) {
        for (const long double degrees : {0.0L, 30.0L, 90.0L}) {
            SCOPED_TRACE(testing::Message() << double(degrees) << " degrees, "
                                            << (*rows)[0].size() << " px wide");
            // A disc 4 px wide at half a metre a pixel.
            LawnModel lawn(*rows, static_cast<long double>((*rows)[0].size()) / 2);
            Model& m = lawn.model;
            m.cutter = std::make_unique<DiscCutter>(2);
            m.Mower.X = 0;
            m.Mower.Y = 0;
            m.rule = std::make_unique<LanesMower>(std::vector{degrees * Pi / 180}, true);
            LanesRun run;
            while (!m.Simulation.Finished && run.poses.size() < 100000) {
                m.Simulation.Step();
                if (!m.Simulation.Finished)
                    run.poses.push_back({m.Mower.X, m.Mower.Y, m.Mower.Angle});
            }
            run.finished = m.Simulation.Finished;
            run.summary = *static_cast<LanesMower*>(m.rule.get())->summary();
            EXPECT_GT(run.summary.edgeSteps, 0u);
            expectSoundRun(m, run, 0, 0, degrees == 0 || degrees == 90);
        }
    }
}

// Several angles are taken in turn, one a session; one angle never
// changes; a reset starts from the first again.
TEST(Lanes, SessionsTakeTheAnglesInTurn)
{
    LawnModel lawn(Room);
    Model& m = lawn.model;
    LanesMower turning({0, Pi / 2, Pi / 4}, false);
    turning.plan(m);
    std::vector<long double> angles{turning.laneAngleRadians()};
    for (int session = 0; session < 3; ++session) {
        turning.SessionEnded();
        EXPECT_TRUE(turning.needsPlan(m));
        turning.plan(m);
        angles.push_back(turning.laneAngleRadians());
    }
    EXPECT_EQ(angles, (std::vector<long double>{0, Pi / 2, Pi / 4, 0}));
    turning.SessionEnded();
    turning.Reset();
    EXPECT_EQ(turning.laneAngleRadians(), 0);

    LanesMower single(Pi / 2);
    single.plan(m);
    single.SessionEnded();
    EXPECT_FALSE(single.needsPlan(m));
    EXPECT_EQ(single.laneAngleRadians(), Pi / 2);
}

// Lanes without zig-zags: on a plain lawn the whole route turns about
// twice a lane (at each end), whatever the angle, and the final pass
// adds few turns of its own.
TEST(Lanes, APlainLawnTurnsAboutTwiceALane)
{
    for (const long double degrees : {0.0L, 45.0L, 90.0L, 30.0L}) {
        SCOPED_TRACE(testing::Message() << double(degrees) << " degrees");
        LawnModel lawn(std::vector<std::string>(40, std::string(60, '.')), 60);
        Model& m = lawn.model;
        m.cutter = std::make_unique<DiscCutter>(5);
        const LanesRun run = driveLanes(m, degrees * Pi / 180);
        expectSoundRun(m, run, 0, 0, degrees == 0 || degrees == 90);
        std::uint64_t turns = 0;
        for (std::size_t i = 1; i < run.poses.size(); ++i)
            turns += run.poses[i].angle != run.poses[i - 1].angle;
        EXPECT_LE(static_cast<long double>(turns), 1.2L * 2 * run.summary.lanes);
    }
}
