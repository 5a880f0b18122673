#include "bmp_reader.h"
#include "core/distancefield.h"
#include "core/errors.h"
#include "core/lanes/lanesmower.h"
#include "core/trig.h"
#include "core/model.h"
#include "core/workinghours.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <string>
#include <vector>

namespace {

constexpr long double Inf = std::numeric_limits<long double>::infinity();

// Where `mark` stands in a lawn drawn as text (the first one).
PicturePixel find(const std::vector<std::string>& rows, char mark)
{
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (const auto x = rows[y].find(mark); x != std::string::npos)
            return {static_cast<long long>(x), static_cast<long long>(y)};
    throw std::logic_error("no such mark");
}

// The shortest ways to (sx, sy) over the pixels that are not black, written
// out plainly: Dijkstra's search with a priority queue, in 80 bits, moves to
// the eight neighbours one pixel or sqrt(2) long.
std::vector<std::vector<long double>> referenceDistances(const LawnPicture& lawn, PicturePixel s)
{
    const int w = lawn.width(), h = lawn.height();
    std::vector<std::vector<long double>> d(h, std::vector<long double>(w, Inf));
    using Item = std::pair<long double, std::pair<int, int>>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    d[s.y][s.x] = 0;
    queue.push({0, {static_cast<int>(s.x), static_cast<int>(s.y)}});
    while (!queue.empty()) {
        const auto [dist, at] = queue.top();
        queue.pop();
        const auto [x, y] = at;
        if (dist > d[y][x])
            continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((dx == 0 && dy == 0) || !lawn.contains(nx, ny) ||
                    lawn.pixel(nx, ny) == ObstacleColor)
                    continue;
                const long double step = dx != 0 && dy != 0 ? std::sqrt(2.0L) : 1;
                if (dist + step < d[ny][nx]) {
                    d[ny][nx] = dist + step;
                    queue.push({dist + step, {nx, ny}});
                }
            }
    }
    return d;
}

// A corridor that winds, and a room behind a wall with a door on the far
// side. S is the station, M a place to mow from.
const std::vector<std::string> Corridor = {
    "###########",
    "#S........#",
    "#########.#",
    "#.........#",
    "#.#########",
    "#........M#",
    "###########",
};
const std::vector<std::string> RoomBehindWall = {
    "S............",
    ".............",
    "...#######...",
    "...#.....#...",
    "...#..M..#...",
    "...#.....#...",
    "...###.###...",
    ".............",
};
// Lawn that reaches the rest only where two black pixels touch at a
// corner, which the mower's step crosses; and a pocket walled in all round.
const std::vector<std::string> Corner = {
    "S...#.....",
    "....#.....",
    "....#.....",
    ".....#....",
    ".....#..M.",
    ".....#....",
};
const std::vector<std::string> Pocket = {
    "S........",
    "...###...",
    "...#M#...",
    "...###...",
    ".........",
};

struct FieldCase {
    const char* name;
    const std::vector<std::string>* rows;
};
const FieldCase FieldCases[] = {
    {"corridor", &Corridor},
    {"room behind a wall", &RoomBehindWall},
    {"corner", &Corner},
    {"pocket", &Pocket}};

} // namespace

TEST(DistanceField, IsTheShortestWayOverLawnAndItsWayHomeHasThatLength)
{
    for (const FieldCase& c : FieldCases) {
        SCOPED_TRACE(c.name);
        const LawnPicture lawn = lawnFromRows(*c.rows);
        const PicturePixel station = find(*c.rows, 'S');
        const DistanceField field(lawn, station);
        const auto reference = referenceDistances(lawn, station);
        for (int y = 0; y < lawn.height(); ++y)
            for (int x = 0; x < lawn.width(); ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                const long double want = reference[y][x];
                if (!std::isfinite(want)) {
                    EXPECT_FALSE(field.reaches(x, y));
                    continue;
                }
                ASSERT_NEAR(field.at(x, y), static_cast<double>(want), 1e-4);
                // The way home: one move to a neighbour at a time, never
                // onto black, ending at the station, as long as the field says.
                long double length = 0;
                long long px = x, py = y;
                for (const PicturePixel& p : field.wayHome(x, y)) {
                    ASSERT_LE(std::llabs(p.x - px), 1);
                    ASSERT_LE(std::llabs(p.y - py), 1);
                    ASSERT_NE(lawn.pixel(p.x, p.y), ObstacleColor);
                    length += p.x != px && p.y != py ? std::sqrt(2.0L) : 1;
                    px = p.x;
                    py = p.y;
                }
                EXPECT_EQ(PicturePixel({px, py}), station);
                EXPECT_NEAR(static_cast<double>(length), static_cast<double>(want), 1e-9);
            }
        EXPECT_FALSE(field.reaches(-1, 0));
        EXPECT_FALSE(field.reaches(0, lawn.height()));
    }
}

TEST(DistanceField, SampleGardenMatchesThePlainSearch)
{
    const LawnPicture lawn = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    const PicturePixel station{115, 192}; // below the terrace
    const DistanceField field(lawn, station);
    const auto reference = referenceDistances(lawn, station);
    long long reached = 0;
    for (int y = 0; y < lawn.height(); ++y)
        for (int x = 0; x < lawn.width(); ++x) {
            const long double want = reference[y][x];
            if (!std::isfinite(want)) {
                ASSERT_FALSE(field.reaches(x, y)) << x << ", " << y;
                continue;
            }
            ++reached;
            // Each of the at most `want` moves added to a float rounds by
            // half an ulp of the sum at most.
            const double bound = static_cast<double>(want * want) * 0x1p-24 + 1e-6;
            ASSERT_NEAR(field.at(x, y), static_cast<double>(want), bound) << x << ", " << y;
            if ((x + y * lawn.width()) % 97 == 0) {
                long double length = 0;
                long long px = x, py = y;
                for (const PicturePixel& p : field.wayHome(x, y)) {
                    ASSERT_NE(lawn.pixel(p.x, p.y), ObstacleColor);
                    length += p.x != px && p.y != py ? std::sqrt(2.0L) : 1;
                    px = p.x;
                    py = p.y;
                }
                ASSERT_NEAR(static_cast<double>(length), static_cast<double>(want), 2 * bound);
            }
        }
    EXPECT_EQ(static_cast<std::uint64_t>(reached), lawn.lawnPixels());
}

TEST(WorkingHours, ReadsWindowsInTheOrderOfTheDay)
{
    struct Case {
        const char* text;
        std::vector<WorkingHours::Window> windows; // none: refused
    };
    const Case cases[] = {
        {"09:00-17:00", {{540, 1020}}},
        {"9:00-17:00", {{540, 1020}}},
        {" 09:00 - 12:00 , 13:00-17:30", {{540, 720}, {780, 1050}}},
        {"00:00-24:00", {{0, 1440}}},
        {"09:00-12:00,12:00-13:00", {{540, 720}, {720, 780}}},
        {"", {}},
        {"09:00", {}},
        {"17:00-09:00", {}},
        {"09:00-09:00", {}},
        {"09:60-10:00", {}},
        {"24:00-24:00", {}},
        {"23:00-24:01", {}},
        {"25:00-26:00", {}},
        {"009:00-10:00", {}},
        {"9-17", {}},
        {"09:00-12:00,11:00-13:00", {}},
        {"12:00-13:00,09:00-10:00", {}},
        {"09:00-17:00,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<WorkingHours> hours = WorkingHours::parse(c.text);
        if (c.windows.empty()) {
            EXPECT_FALSE(hours);
            continue;
        }
        ASSERT_TRUE(hours);
        EXPECT_EQ(hours->windows(), c.windows);
        EXPECT_EQ(WorkingHours::parse(hours->text()), hours);
    }
    EXPECT_TRUE(WorkingHours().always());
}

TEST(WorkingHours, WindowEndsAndStartsOnTheCalendar)
{
    constexpr long double h = 3600, day = 86400;
    struct Case {
        const char* text;
        long double clock, end, next;
    };
    const Case cases[] = {
        {"09:00-17:00", 9 * h, 17 * h, 9 * h},
        {"09:00-17:00", 16.5L * h, 17 * h, 16.5L * h},
        {"09:00-17:00", 17 * h, 17 * h, day + 9 * h},   // the end is outside
        {"09:00-17:00", 8 * h, 8 * h, 9 * h},
        {"09:00-17:00", 2 * day + 10 * h, 2 * day + 17 * h, 2 * day + 10 * h},
        {"09:00-12:00,14:00-18:00", 13 * h, 13 * h, 14 * h},
        {"09:00-12:00,12:00-13:00", 10 * h, 13 * h, 10 * h}, // windows that meet are one
        {"00:00-06:00,18:00-24:00", 20 * h, day + 6 * h, 20 * h}, // across midnight
        {"00:00-06:00,18:00-24:00", 7 * h, 7 * h, 18 * h},
        {"00:00-24:00", 5 * day, Inf, 5 * day},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << static_cast<double>(c.clock / h) << " h");
        const WorkingHours hours = *WorkingHours::parse(c.text);
        EXPECT_EQ(hours.windowEnd(c.clock), c.end);
        EXPECT_EQ(hours.nextStart(c.clock), c.next);
    }
    EXPECT_EQ(WorkingHours().windowEnd(123), Inf);
    EXPECT_EQ(WorkingHours().nextStart(123), 123);
}

TEST(MowerSetup, StationAndHoursAreChecked)
{
    MowerSetup setup;
    setup.hours = *WorkingHours::parse("09:00-17:00");
    try {
        checkMowerSetup(setup);
        ADD_FAILURE() << "hours without a station";
    } catch (const ESetupError& e) {
        EXPECT_EQ(e.field, ESetupError::Field::Hours);
    }
    setup.station = PicturePixel{1, 1};
    EXPECT_NO_THROW(checkMowerSetup(setup));

    const LawnPicture lawn = lawnFromRows({"....", ".#..", "...."});
    struct Case {
        PicturePixel at;
        const char* requirement; // empty: fine
    };
    const Case cases[] = {
        {{0, 0}, ""},
        {{3, 2}, ""},
        {{1, 1}, "on lawn: that pixel is black"},
        {{4, 0}, "a pixel of the 4 x 3 picture"},
        {{0, 3}, "a pixel of the 4 x 3 picture"},
        {{-1, 0}, "a pixel of the 4 x 3 picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        setup.station = c.at;
        try {
            checkStationOnLawn(setup, lawn);
            EXPECT_STREQ(c.requirement, "");
        } catch (const ESetupError& e) {
            EXPECT_EQ(e.field, ESetupError::Field::Station);
            EXPECT_EQ(e.requirement, c.requirement);
        }
    }
}

namespace {

// A model on a lawn drawn as text with its mower set up, the clock reset,
// the generator seeded and the mower set down by hand at `at`, running.
struct DayModel {
    DayModel(const std::vector<std::string>& rows, const MowerSetup& setup, PicturePixel at,
             std::uint32_t seed = 7)
        : lawn(rows)
    {
        Model& m = lawn.model;
        fitMowerSetup(m, setup);
        m.Simulation.Reset();
        m.random.seed(seed);
        m.placeMower(static_cast<long double>(at.x), static_cast<long double>(at.y));
        m.Simulation.Stopped = false;
    }
    Model& model() { return lawn.model; }
    // Seconds of one pixel length.
    long double pixelTime() const
    {
        const Model& m = lawn.model;
        return m.Area.Width / m.Area.PixelWidth / m.Mower.Speed;
    }
    LawnModel lawn;
};

MowerSetup withStation(const std::vector<std::string>& rows, std::optional<Battery> battery,
                       const char* hours = nullptr, Strategy strategy = Strategy::Random)
{
    MowerSetup setup;
    setup.strategy = strategy;
    setup.station = find(rows, 'S');
    setup.battery = battery;
    if (hours)
        setup.hours = *WorkingHours::parse(hours);
    return setup;
}

// Minutes of a battery that drives `pixels` pixel lengths.
long double minutesFor(long double pixels, long double pixelTime)
{
    return pixels * pixelTime / 60;
}

// Steps one at a time until `done`, checking after each that the mower
// stands on lawn and never ran dry, and that each move home or out goes to
// a neighbouring pixel.
template <class Done>
void stepUntil(Model& m, Done done, std::uint64_t limit = 200000)
{
    const LawnPicture& lawn = m.picture;
    for (std::uint64_t i = 0; i < limit && !done() && !m.Simulation.Stopped; ++i) {
        const long double x0 = m.Mower.X, y0 = m.Mower.Y;
        const MowerState before = m.Simulation.Day().state();
        m.Simulation.Step();
        const long long px = trig::roundToInt(m.Mower.X), py = trig::roundToInt(m.Mower.Y);
        if (lawn.contains(px, py))
            ASSERT_NE(lawn.pixel(px, py), ObstacleColor) << "at " << px << ", " << py;
        ASSERT_GE(m.Simulation.Day().charge(), 0);
        if (before == MowerState::GoingHome || before == MowerState::GoingOut) {
            const long double dx = m.Mower.X - x0, dy = m.Mower.Y - y0;
            ASSERT_LE(std::sqrt(dx * dx + dy * dy), std::sqrt(2.0L) + 1e-12)
                << mowerStateName(before) << " -> " << mowerStateName(m.Simulation.Day().state())
                << " from " << (double)x0 << "," << (double)y0 << " to " << (double)m.Mower.X << ","
                << (double)m.Mower.Y;
        }
    }
}

} // namespace

TEST(ChargingStation, TripHomeIsTheShortestWayAndNeverCrossesBlack)
{
    for (const FieldCase& c : FieldCases) {
        if (c.rows == &Pocket)
            continue;
        SCOPED_TRACE(c.name);
        const std::vector<std::string>& rows = *c.rows;
        const LawnPicture lawn = lawnFromRows(rows);
        const auto reference = referenceDistances(lawn, find(rows, 'S'));
        const PicturePixel start = find(rows, 'M');
        // Enough for the way home from the start, the reserve of a step
        // that turns 73 times, and some mowing.
        DayModel run(rows, MowerSetup{}, start);
        const long double pixels = reference[start.y][start.x] + 77 + 30;
        DayModel day(rows, withStation(rows, Battery{minutesFor(pixels, run.pixelTime()), 1}),
                     start);
        Model& m = day.model();
        stepUntil(m, [&] { return m.Simulation.Day().state() == MowerState::GoingHome; });
        ASSERT_EQ(m.Simulation.Day().state(), MowerState::GoingHome);
        const long double x0 = m.Mower.X, y0 = m.Mower.Y;
        const long long px = trig::roundToInt(x0), py = trig::roundToInt(y0);
        // The way from the mower's place: to its pixel's centre, then the
        // shortest way from there.
        const long double snap = std::hypot(x0 - px, y0 - py);
        const long double want = snap + reference[py][px];
        const long double travelBefore = m.Simulation.Day().figures().travelTime;
        long double length = 0;
        long double x = x0, y = y0;
        stepUntil(m, [&] {
            length += std::hypot(m.Mower.X - x, m.Mower.Y - y);
            x = m.Mower.X;
            y = m.Mower.Y;
            return m.Simulation.Day().state() != MowerState::GoingHome;
        });
        EXPECT_EQ(PicturePixel({trig::roundToInt(m.Mower.X), trig::roundToInt(m.Mower.Y)}),
                  find(rows, 'S'));
        EXPECT_NEAR(static_cast<double>(length), static_cast<double>(want), 1e-9);
        // Its time is that of its length; the mowing clock stood still.
        EXPECT_NEAR(static_cast<double>(m.Simulation.Day().figures().travelTime - travelBefore),
                    static_cast<double>(want * day.pixelTime()), 1e-9);
        EXPECT_EQ(m.Simulation.Day().figures().tripsHome, 1u);
    }
}

TEST(ChargingStation, PlacedWhereTheStationCannotBeReachedIsAnError)
{
    struct Case {
        const std::vector<std::string>* rows;
        PicturePixel at;
        long double run; // minutes
        const char* message;
    };
    const Case cases[] = {
        {&Pocket, find(Pocket, 'M'), 60, "the mower at (4, 2) cannot reach the charging station"},
        {&Pocket, {50, 1}, 60, "the mower at (50, 1) cannot reach the charging station"},
        // 24 pixels from home: a battery of 10 pixels cannot bring it back.
        {&Corridor, find(Corridor, 'M'), 0.5L,
         "the mower at (9, 5) cannot get back to the charging station on its battery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DayModel day(*c.rows, withStation(*c.rows, Battery{c.run, 1}), c.at);
        try {
            day.model().Simulation.Step();
            ADD_FAILURE() << "no error";
        } catch (const EStationError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(day.model().Simulation.StepCount, 0u);
    }
}

TEST(ChargingStation, JustEnoughBatteryNeverRunsDry)
{
    for (const FieldCase& c : FieldCases) {
        if (c.rows == &Pocket)
            continue;
        const std::vector<std::string>& rows = *c.rows;
        const LawnPicture lawn = lawnFromRows(rows);
        const DistanceField field(lawn, find(rows, 'S'));
        const PicturePixel start = find(rows, 'M');
        long double farthest = 0;
        for (int y = 0; y < lawn.height(); ++y)
            for (int x = 0; x < lawn.width(); ++x)
                if (field.reaches(x, y))
                    farthest = std::max<long double>(farthest, field.at(x, y));
        const long double pixelTime = DayModel(rows, MowerSetup{}, start).pixelTime();
        struct Strat {
            Strategy strategy;
            // The least battery, in pixel lengths, for the strategy: from the
            // start home with the reserve for the longest step (a classic
            // step that turns 73 times, a lane step), for lanes out to the
            // farthest pixel and back.
            long double pixels;
        };
        const Strat strategies[] = {
            {Strategy::Random, field.at(start.x, start.y) + 74 + 3},
            {Strategy::Lanes, 2 * farthest + 1 + 3},
        };
        // The lanes route without a station, for its length and its cut.
        MowerSetup lanes;
        lanes.strategy = Strategy::Lanes;
        DayModel alone(rows, lanes, start);
        stepUntil(alone.model(), [&] { return alone.model().Simulation.Finished; });
        const std::uint64_t route = alone.model().Simulation.StepCount;
        for (const Strat& s : strategies)
            for (const long double more : {0.01L, 1.0L, 20.0L}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << strategyName(s.strategy)
                                                << ", " << static_cast<double>(more) << " more");
                const Battery battery{minutesFor(s.pixels + more, pixelTime), 2};
                DayModel day(rows, withStation(rows, battery, nullptr, s.strategy), start);
                Model& m = day.model();
                stepUntil(m, [&] { return m.Simulation.Finished; }, 20000);
                if (s.strategy == Strategy::Random) {
                    EXPECT_GT(m.Simulation.Day().figures().tripsHome, 0u);
                    continue;
                }
                // The lanes mower went home whenever the route was longer
                // than a charge, and drove all of it, cutting what it cuts
                // without a station in the same mowing time.
                EXPECT_TRUE(m.Simulation.Finished);
                if (route > s.pixels + more)
                    EXPECT_GT(m.Simulation.Day().figures().tripsHome, 0u);
                EXPECT_EQ(m.Simulation.Time, alone.model().Simulation.Time);
                EXPECT_EQ(m.picture.mowedPixels(), alone.model().picture.mowedPixels());
                for (int y = 0; y < lawn.height(); ++y)
                    for (int x = 0; x < lawn.width(); ++x)
                        ASSERT_EQ(m.picture.pixel(x, y), alone.model().picture.pixel(x, y));
            }
    }
}

TEST(ChargingStation, MowsNoLongerADayThanItsHoursAndAccountsForEverySecond)
{
    // A plain lawn, the station in a corner; five minutes a day with a
    // battery of three minutes that charges in four.
    const std::vector<std::string> rows(20, std::string(30, '.'));
    std::vector<std::string> marked = rows;
    marked[0][0] = 'S';
    constexpr long double Day = 86400, Start = 9 * 3600, End = Start + 300;
    for (const Strategy strategy : Strategies) {
        SCOPED_TRACE(strategyName(strategy));
        const Battery battery{3, 4};
        DayModel day(marked, withStation(marked, battery, "09:00-09:05", strategy), {15, 10});
        Model& m = day.model();
        TSimulation& sim = m.Simulation;
        std::vector<long double> mowedOn(4, 0);
        std::uint64_t lastCharges = 0;
        while (sim.Clock() < 3 * Day && !sim.Finished && !sim.Stopped) {
            const long double clock = sim.Clock(), time = sim.Time;
            sim.Step();
            if (sim.Time != time) {
                // A mowing step, all of it inside the hours of its day.
                const long double dayStart = std::floor(clock / Day) * Day;
                ASSERT_GE(clock, dayStart + Start);
                ASSERT_LE(sim.Clock(), dayStart + End);
                mowedOn[static_cast<std::size_t>(dayStart / Day)] += sim.Time - time;
            }
            ASSERT_GE(sim.Day().charge(), 0);
            lastCharges = sim.Day().figures().charges;
        }
        const DayFigures& f = sim.Day().figures();
        for (std::size_t d = 0; d < 3; ++d) {
            SCOPED_TRACE(testing::Message() << "day " << d + 1);
            EXPECT_LE(mowedOn[d], End - Start);
            if (!sim.Finished)
                EXPECT_GT(mowedOn[d], 0);
        }
        // The calendar is the mowing and everything else; the battery
        // lost what it drove and gained what it charged.
        EXPECT_EQ(sim.Day().startClock(), Start);
        EXPECT_EQ(sim.Day().calendarTime(sim.Time),
                  sim.Time + f.travelTime + f.chargingTime + f.waitingTime);
        EXPECT_EQ(sim.Clock(), Start + sim.Day().calendarTime(sim.Time));
        const long double full = battery.run * 60;
        const long double charged = f.chargingTime * (battery.run / battery.charge);
        EXPECT_NEAR(static_cast<double>(sim.Day().charge()),
                    static_cast<double>(full - sim.Time - f.travelTime + charged), 1e-6);
        EXPECT_GT(f.waitingTime, 0);
        EXPECT_GE(f.tripsHome, 2u);
        EXPECT_GE(f.tripsHome, lastCharges);
        EXPECT_GE(lastCharges + 1, f.tripsHome);
    }
}

TEST(ChargingStation, WithoutBatteryOrHoursTheMowerMowsAsWithoutAStation)
{
    LawnModel plain(OpenLawn);
    std::vector<std::string> marked = OpenLawn;
    marked[4][6] = 'S';
    for (const Strategy strategy : Strategies) {
        SCOPED_TRACE(strategyName(strategy));
        MowerSetup classic;
        classic.strategy = strategy;
        DayModel without(OpenLawn, classic, {3, 2});
        DayModel with(marked, withStation(marked, std::nullopt, nullptr, strategy), {3, 2});
        for (int i = 0; i < 3000 && !without.model().Simulation.Finished; ++i) {
            without.model().Simulation.Step();
            with.model().Simulation.Step();
            const TMower& a = without.model().Mower;
            const TMower& b = with.model().Mower;
            ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.Angle == b.Angle && a.Path == b.Path) << i;
            ASSERT_EQ(without.model().Simulation.Time, with.model().Simulation.Time);
        }
        EXPECT_EQ(with.model().Simulation.Day().figures().tripsHome, 0u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(without.model().picture.pixel(x, y), with.model().picture.pixel(x, y));
    }
}

TEST(ChargingStation, LanesRouteOnTheSampleGardenIsDrivenWholeOverDaysOfCharges)
{
    const LawnPicture garden = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    const auto lanesRun = [&](const MowerSetup& setup, bool atStation) {
        auto model = std::make_unique<Model>();
        Model& m = *model;
        fitMowerSetup(m, setup);
        m.setPicture(garden);
        m.Area.Width = 20;
        m.Mower.Speed = 0.5L;
        m.Simulation.Reset();
        if (atStation)
            m.Simulation.PlaceAtStation();
        else
            m.placeMower(115, 192);
        m.Simulation.Stopped = false;
        while (!m.Simulation.Finished && !m.Simulation.Stopped)
            m.Simulation.Advance({1u << 20});
        return model;
    };
    MowerSetup lanes;
    lanes.strategy = Strategy::Lanes;
    const auto alone = lanesRun(lanes, false);
    MowerSetup day = lanes;
    day.station = PicturePixel{115, 192};
    day.battery = Battery{10, 15};
    day.hours = *WorkingHours::parse("09:00-10:00,14:00-15:30");
    const auto docked = lanesRun(day, true);
    const DayFigures& f = docked->Simulation.Day().figures();
    EXPECT_GT(f.tripsHome, 5u);
    EXPECT_GT(f.waitingTime, 86400);
    EXPECT_GE(docked->Simulation.Day().charge(), 0);
    EXPECT_EQ(docked->Simulation.Time, alone->Simulation.Time);
    EXPECT_EQ(docked->picture.mowedPixels(), docked->picture.lawnPixels());
    for (int y = 0; y < garden.height(); ++y)
        for (int x = 0; x < garden.width(); ++x)
            ASSERT_EQ(docked->picture.pixel(x, y), alone->picture.pixel(x, y)) << x << ", " << y;
}

// Each trip home ends a session: with two lane angles the mower comes back
// to where it stopped and plans on at the other angle over what is left, so
// that it mows the whole lawn in the end (planning the whole lawn again at
// each angle, it would drive over what it mowed until the charge ran low).
TEST(ChargingStation, EachTripHomeTurnsTheLanesToTheNextAngle)
{
    const LawnPicture garden = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    Model m;
    MowerSetup day;
    day.strategy = Strategy::Lanes;
    day.laneAnglesDegrees = {0, 90};
    day.station = PicturePixel{115, 192};
    day.battery = Battery{10, 15};
    fitMowerSetup(m, day);
    m.setPicture(garden);
    m.Area.Width = 20;
    m.Mower.Speed = 0.5L;
    m.Simulation.Reset();
    m.Simulation.PlaceAtStation();
    m.Simulation.Stopped = false;
    const auto& lanes = dynamic_cast<const LanesMower&>(*m.rule);
    std::uint64_t trips = 0;
    std::vector<long double> angles;
    // Bounded: a mower that mows nothing new would drive on for ever.
    for (int step = 0; step < 5'000'000 && !m.Simulation.Finished && !m.Simulation.Stopped; ++step) {
        m.Simulation.Advance({1});
        const std::uint64_t now = m.Simulation.Day().figures().tripsHome;
        if (now != trips) {
            trips = now;
            angles.push_back(lanes.laneAngleRadians());
        }
    }
    ASSERT_TRUE(m.Simulation.Finished);
    ASSERT_GE(angles.size(), 3u);
    for (std::size_t i = 0; i < angles.size(); ++i)
        EXPECT_EQ(angles[i], laneAngleFromDegrees(i % 2 == 0 ? 90 : 0)) << "trip " << i + 1;
    EXPECT_EQ(m.picture.mowedPixels(), m.picture.lawnPixels());
}

