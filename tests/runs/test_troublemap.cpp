#include "core/grass.h"
#include "runs/analysis.h"
#include "runs/batchrun.h"
#include "runs/troublemap.h"
#include "tests/core/lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr long double Day = 86400;

// Where each pixel of a 7 x 5 lawn is cut, and the day-ends at which, counted
// by hand, it is above the tolerance. The grass grows 10 mm a day and 10 mm
// are kept: a pixel is kept for one day after its cut, to the second. At the
// start (clock 0) every pixel was cut a day before. Day-ends are taken at
// 1, 2 and 3 days; the cuts are at 40 000 s and 100 000 s, and at 86 400 s
// just after the first day-end.
//   '.' never cut: above at all three day-ends          3
//   'A' cut at 40 000 s: kept at day 1                  2
//   'B' cut at 100 000 s: kept at day 2                 2
//   'C' cut at both: kept at days 1 and 2               1
//   'D' cut at 86 400 s: exactly a day old at day 2,
//       which is still kept                             2
//   '#' no lawn
const std::vector<std::string> CutPlan = {
    "..A....",
    ".#AB#..",
    "CCDD...",
    "..B...#",
    "A...C..",
};
const std::vector<std::string> CountedByHand = {
    "3323333",
    "3#22#33",
    "1122333",
    "332333#",
    "2333133",
};

struct PlannedLawn {
    PlannedLawn()
    {
        std::vector<std::string> rows = CutPlan;
        for (std::string& row : rows)
            for (char& c : row)
                c = c == '#' ? '#' : '.';
        lawn = lawnFromRows(rows);
        grass.start(lawn, 10, 10, 0);
    }
    void cut(const std::string& letters, long double clock)
    {
        grass.beforeCut(clock);
        for (std::size_t y = 0; y < CutPlan.size(); ++y)
            for (std::size_t x = 0; x < CutPlan[y].size(); ++x)
                if (letters.find(CutPlan[y][x]) != std::string::npos)
                    grass.cutAt(y * CutPlan[y].size() + x);
        grass.afterCut();
    }
    LawnPicture lawn;
    GrassClock grass;
};

} // namespace

TEST(TroubleMap, CountsTheDayEndsAboveTheToleranceAsCountedByHand)
{
    PlannedLawn p;
    TroubleMap map(p.lawn);
    EXPECT_EQ(map.dayEnds(), 0u);
    EXPECT_FALSE(map.share(0, 0));
    p.cut("AC", 40000);
    map.addDayEnd(p.lawn, p.grass, 1 * Day);
    p.cut("D", 86400);
    p.cut("BC", 100000);
    map.addDayEnd(p.lawn, p.grass, 2 * Day);
    map.addDayEnd(p.lawn, p.grass, 3 * Day);
    ASSERT_EQ(map.width(), 7);
    ASSERT_EQ(map.height(), 5);
    EXPECT_EQ(map.dayEnds(), 3u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
            const char expected = CountedByHand[y][x];
            if (expected == '#') {
                EXPECT_FALSE(map.isLawn(x, y));
                EXPECT_FALSE(map.share(x, y));
                continue;
            }
            EXPECT_EQ(map.count(x, y), std::uint64_t(expected - '0'));
            EXPECT_EQ(*map.share(x, y), (expected - '0') / 3.0L);
        }
    EXPECT_EQ(map.worstShare(), 1);
}

// The picture: black where there is no lawn, the scale's ends for never and
// always, and a colour between them for the rest.
TEST(TroubleMap, PictureColoursEachPixelByItsShare)
{
    PlannedLawn p;
    TroubleMap map(p.lawn);
    p.cut("AC", 40000);
    map.addDayEnd(p.lawn, p.grass, 1 * Day);
    p.cut("D", 86400);
    p.cut("BC", 100000);
    map.addDayEnd(p.lawn, p.grass, 2 * Day);
    map.addDayEnd(p.lawn, p.grass, 3 * Day);
    const QImage image = troubleImage(map);
    ASSERT_EQ(image.size(), QSize(7, 5));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), troubleColour(1));
    EXPECT_EQ(image.pixel(0, 2), troubleColour(1 / 3.0L));
    EXPECT_NE(troubleColour(0), troubleColour(1));
    EXPECT_NE(troubleColour(0.5L), troubleColour(0));
    EXPECT_NE(troubleColour(0.5L), troubleColour(1));
}

// A map fed at each midnight of a run agrees with the run's own reports:
// on each day, the pixels above the tolerance are the lawn the kept share
// leaves out.
TEST(TroubleMap, FedByARunAgreesWithItsKeptShares)
{
    const std::vector<std::string> rows = {
        "....................", "....................", "......###...........",
        "......###...........", "....................", "..............#.....",
        "....................", "....................", "....................",
        "....................",
    };
    for (const Strategy strategy : Strategies) {
        SCOPED_TRACE(strategyName(strategy));
        RunSpec run;
        run.width = 60;
        run.slope = false;
        run.steps = std::numeric_limits<std::int64_t>::max();
        run.mower.strategy = strategy;
        run.mower.growth = 2400;
        run.mower.tolerance = 5;
        run.days = 4;
        const LawnPicture lawn = lawnFromRows(rows);
        std::vector<std::uint64_t> aboveByDay;
        RunKeep keep;
        keep.dayEnd = [&](const Model& model, long double clock) {
            TroubleMap day(model.picture);
            day.addDayEnd(model, clock);
            std::uint64_t above = 0;
            for (int y = 0; y < day.height(); ++y)
                for (int x = 0; x < day.width(); ++x)
                    above += day.count(x, y);
            aboveByDay.push_back(above);
        };
        const RunResult r = runOnce(lawn, run, keep);
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.grassDays.size(), 4u);
        ASSERT_EQ(aboveByDay.size(), 4u);
        bool someAbove = false, someKept = false;
        for (std::size_t d = 0; d < 4; ++d) {
            SCOPED_TRACE("day " + std::to_string(d + 1));
            const long double lawnPixels = static_cast<long double>(lawn.lawnPixels());
            EXPECT_EQ(std::llround(static_cast<double>((1 - r.grassDays[d].kept) * lawnPixels)),
                      static_cast<long long>(aboveByDay[d]));
            someAbove |= aboveByDay[d] > 0;
            someKept |= aboveByDay[d] < lawn.lawnPixels();
        }
        // The case says something only if the lawn is partly kept.
        EXPECT_TRUE(someAbove);
        EXPECT_TRUE(someKept);
    }
}
