#include "tests/runs/batch_fixture.h"

#include "lawnio/lawnfile.h"
#include "runs/batchcapacity.h"
#include "runs/batchoptions.h"
#include "runs/batchrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Wilson's 95 % interval at the ends and the middle, against values
// worked out by hand from its formula (and found in the tables).
struct IntervalCase {
    std::uint64_t keeping, runs;
    double low, high;
};
const IntervalCase Intervals[] = {
    {0, 10, 0, 0.2775}, {5, 10, 0.2366, 0.7634}, {10, 10, 0.7225, 1},
    {1, 1, 0.2065, 1},  {0, 1, 0, 0.7935},       {58, 64, 0.8102, 0.9563},
};

TEST(CapacityCurve, WilsonInterval)
{
    for (const IntervalCase& c : Intervals) {
        SCOPED_TRACE(std::to_string(c.keeping) + " of " + std::to_string(c.runs));
        const ShareInterval in = wilsonInterval(c.keeping, c.runs);
        EXPECT_NEAR(double(in.low), c.low, 1e-4);
        EXPECT_NEAR(double(in.high), c.high, 1e-4);
    }
}

// The monotone fit pools neighbours that rise, weighed by their runs, and
// leaves a share that already falls as it is.
struct FitCase {
    std::vector<std::uint64_t> keeping, runs;
    std::vector<double> fit;
};
const FitCase Fits[] = {
    {{8, 6, 1}, {8, 8, 8}, {1, 0.75, 0.125}},
    {{6, 8, 0}, {8, 8, 8}, {0.875, 0.875, 0}},
    {{7, 1, 8}, {8, 8, 24}, {0.875, 0.28125, 0.28125}},
    {{1, 8, 8, 0}, {8, 8, 8, 1}, {17.0 / 24, 17.0 / 24, 17.0 / 24, 0}},
    {{0, 1}, {1, 1}, {0.5, 0.5}},
};

TEST(CapacityCurve, IsotonicFit)
{
    for (const FitCase& c : Fits) {
        const std::vector<long double> fit = isotonicFit(c.keeping, c.runs);
        ASSERT_EQ(fit.size(), c.fit.size());
        for (std::size_t i = 0; i < fit.size(); ++i)
            EXPECT_NEAR(double(fit[i]), c.fit[i], 1e-15) << "point " << i;
    }
}

// The lawn made for an area: a pixel at most a fifth of the cut width, the
// same metres of lawn, each pixel the colour of the one it came from, and
// the placement and the station on their own pixel's block.
TEST(CapacityLawn, FinerPicturesKeepTheLawnAndItsPlaces)
{
    const LawnPicture lawn = lawnFromRows(PostLawn);
    BatchOptions o;
    o.mower.cutWidth = 0.25L;
    o.atX = 3;
    o.atY = 1;
    o.mower.station = PicturePixel{6, 4};
    for (const long double width : {0.5L, 7.0L, 8.75L, 100.0L}) {
        SCOPED_TRACE("width " + std::to_string(double(width)));
        const CapacityLawn made = capacityLawnAt(lawn, o, width);
        const long long k = made.picture.width() / lawn.width();
        EXPECT_EQ(made.picture.width(), lawn.width() * k);
        EXPECT_EQ(made.picture.height(), lawn.height() * k);
        EXPECT_LE(made.metresPerPixel, 0.05L * (1 + 1e-15L));
        // No finer than it needs: k - 1 would be too coarse.
        if (k > 1)
            EXPECT_GT(width / lawn.width() / (k - 1), 0.05L);
        EXPECT_NEAR(double(made.picture.lawnPixels() * made.metresPerPixel * made.metresPerPixel),
                    double(lawn.lawnPixels() * (width / 7) * (width / 7)), 1e-9);
        for (int y = 0; y < made.picture.height(); ++y)
            for (int x = 0; x < made.picture.width(); ++x)
                ASSERT_EQ(made.picture.pixel(x, y), lawn.pixel(x / k, y / k)) << x << "," << y;
        EXPECT_EQ(made.options.atX / k, 3);
        EXPECT_EQ(made.options.atY / k, 1);
        EXPECT_EQ(made.options.mower.station->x / k, 6);
        EXPECT_EQ(made.options.mower.station->y / k, 4);
        EXPECT_EQ(made.options.width, width);
    }
}

// An open lawn 4 x 3 m drawn at 10 cm a pixel, the station in its middle,
// mowed an hour a day (from `hours`) at random; the grass reaches the
// tolerance in a day, so the mowing of one day is what keeps it.
BatchOptions openLawnOptions(const char* hours)
{
    BatchOptions o;
    o.width = 10;
    o.slope = false;
    o.steps = std::numeric_limits<std::uint64_t>::max();
    o.mower.cutWidth = 0.25L;
    o.mower.station = PicturePixel{20, 15};
    o.mower.battery = Battery{600, 60};
    o.mower.hours = *WorkingHours::parse(hours);
    o.mower.growth = 10;
    o.mower.tolerance = 10;
    o.days = 3;
    o.runs = 64;
    return o;
}

const LawnPicture OpenPicture(40, 30, 0x00FF00);

// Random mowing cuts a share 1 - exp(-M / tau) of the lawn in M seconds of
// mowing, tau = A / (w v): the lawn is kept (95 % cut since the grass was
// last at the tolerance) up to A = w v M / ln(1 / (1 - 0.95)). At the
// confidence 0.5 the median run keeps the answer: it lies within 12 % of
// that area, M measured as the hours mowed a day by runs at its width (the
// edges make the real tau a few per cent longer, and the least of the days
// counts).
TEST(CapacitySearch, OpenLawnFollowsTheCoverageLaw)
{
    BatchOptions o = openLawnOptions("09:00-10:00");
    o.capacityConfidence = 0.5L;
    const Capacity c = findCapacity(OpenPicture, o, Strategy::Random);
    ASSERT_TRUE(c.area) << c.noAnswer;
    const CapacityLawn at = capacityLawnAt(OpenPicture, o, c.width);
    long double mowed = 0; // seconds
    std::size_t days = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
        for (const RunDay& day : runOnce(at.picture, at.options, Strategy::Random, seed).grassDays) {
            mowed += day.hoursMowed * 3600;
            ++days;
        }
    const long double m = mowed / days * (o.mower.tolerance / o.mower.growth);
    const long double law = *o.mower.cutWidth * o.speed * m / std::log(1 / (1 - 0.95L));
    EXPECT_NEAR(double(*c.area / law), 1, 0.12) << "answer " << double(*c.area) << " m2, law "
                                                << double(law) << " m2";
    ASSERT_TRUE(c.areaLow && c.areaHigh);
    EXPECT_LE(*c.areaLow, *c.area);
    EXPECT_GE(*c.areaHigh, *c.area);
    EXPECT_NEAR(double(c.m2PerWorkingHour), double(*c.area), 1e-9); // an hour a day
    EXPECT_LE(c.metresPerPixel, *o.mower.cutWidth / 5);
}

// Twice the hours mow twice the lawn: the capacity doubles, give or take.
TEST(CapacitySearch, TwiceTheHoursTwiceTheLawn)
{
    const Capacity one = findCapacity(OpenPicture, openLawnOptions("09:00-10:00"), Strategy::Random);
    const Capacity two = findCapacity(OpenPicture, openLawnOptions("09:00-11:00"), Strategy::Random);
    ASSERT_TRUE(one.area && two.area);
    EXPECT_GE(*two.area / *one.area, 1.8L);
    EXPECT_LE(*two.area / *one.area, 2.2L);
    // The rating per working hour is the same mower's.
    EXPECT_NEAR(double(two.m2PerWorkingHour / one.m2PerWorkingHour), 1, 0.1);
}

// The lanes mower draws no random numbers: one run an area, and the curve
// is all kept, then none, with the answer the last kept area and its upper
// bound within the precision of it.
TEST(CapacitySearch, LanesOneRunAnArea)
{
    BatchOptions o = openLawnOptions("09:00-10:00");
    const Capacity c = findCapacity(OpenPicture, o, Strategy::Lanes);
    ASSERT_TRUE(c.area && c.areaLow && c.areaHigh);
    EXPECT_EQ(c.runs, c.curve.size());
    for (const CapacityPoint& p : c.curve) {
        EXPECT_EQ(p.runs, 1u);
        EXPECT_EQ(p.keeping == 1, p.area <= *c.area) << p.area;
        EXPECT_EQ(p.low, p.high);
    }
    EXPECT_EQ(*c.areaLow, *c.area);
    EXPECT_LE(*c.areaHigh, *c.area * (1 + o.capacityPrecision));
}

// With a body, each area tried is the lawn the mower reaches there (the
// runs keep or lose that lawn): at the first width, the run's own
// reachable area, less than the whole lawn's.
TEST(CapacitySearch, WithABodyTheAreasAreTheLawnItReaches)
{
    BatchOptions o = openLawnOptions("09:00-10:00");
    o.mower.bodyWidth = 0.6L;
    const Capacity c = findCapacity(OpenPicture, o, Strategy::Lanes);
    ASSERT_TRUE(c.area);
    ASSERT_FALSE(c.curve.empty());
    // The lawn as the search makes it at that width (finer, for the cutter).
    const CapacityLawn made = capacityLawnAt(OpenPicture, o, o.width);
    RunSpec at = made.options;
    at.mower.strategy = Strategy::Lanes;
    const RunResult first = runOnce(made.picture, at);
    ASSERT_TRUE(first.reach);
    const CapacityPoint* same = nullptr;
    for (const CapacityPoint& p : c.curve)
        if (p.width == o.width)
            same = &p;
    ASSERT_TRUE(same);
    EXPECT_EQ(same->area, first.reach->reachable);
    EXPECT_LT(same->area, 10.0L * 7.5L);
}

// A search cancelled from its progress ends after the run in progress, with
// what it has, and says it was cancelled.
TEST(CapacitySearch, CancelledFromItsProgress)
{
    std::atomic<bool> cancel{false};
    std::uint64_t reports = 0;
    CapacityControl control;
    control.cancel = &cancel;
    control.progress = [&](const CapacityProgress& p) {
        ++reports;
        EXPECT_EQ(p.runs, reports);
        if (p.runs == 3)
            cancel = true;
    };
    const Capacity c = findCapacity(OpenPicture, openLawnOptions("09:00-10:00"), Strategy::Random,
                                    control);
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(c.runs, 3u);
    EXPECT_EQ(reports, 3u);
}

// The sample garden with its station below the terrace door, an hour's
// battery, an hour of mowing a day for three days, the bounds sought to
// 10 %: `scale` times its pixels in each direction, the same metres.
struct Garden {
    LawnPicture lawn;
    BatchOptions options;
};

Garden sampleGarden(int scale, std::uint64_t seeds)
{
    const LawnPicture source =
        loadLawnPicture(QString::fromUtf8(VERDANO_SOURCE_DIR "/examples/area2.bmp"));
    std::vector<TGraphicsColor> pixels;
    for (int y = 0; y < source.height() * scale; ++y)
        for (int x = 0; x < source.width() * scale; ++x)
            pixels.push_back(source.pixel(x / scale, y / scale));
    Garden g{LawnPicture(source.width() * scale, source.height() * scale, pixels), {}};
    BatchOptions& o = g.options;
    o.slope = false;
    o.steps = std::numeric_limits<std::uint64_t>::max();
    o.mower.cutWidth = 0.25L;
    o.mower.station = PicturePixel{115 * scale + scale / 2, 192 * scale + scale / 2};
    o.mower.battery = Battery{60, 60};
    o.mower.hours = *WorkingHours::parse("09:00-10:00");
    o.mower.growth = 4;
    o.days = 3;
    o.runs = seeds;
    o.capacityPrecision = 0.1L;
    return g;
}

// The interval of an answer; a bound that is missing is as wide as it goes.
std::pair<long double, long double> interval(const Capacity& c)
{
    return {c.areaLow.value_or(0), c.areaHigh.value_or(std::numeric_limits<long double>::max())};
}

// The answer does not follow the resolution the garden is drawn at.
TEST(CapacitySearch, SampleGardenAtTwiceItsPixels)
{
    const Garden one = sampleGarden(1, 16), two = sampleGarden(2, 16);
    const Capacity a = findCapacity(one.lawn, one.options, Strategy::Random);
    const Capacity b = findCapacity(two.lawn, two.options, Strategy::Random);
    ASSERT_TRUE(a.area && b.area);
    const auto [aLow, aHigh] = interval(a);
    const auto [bLow, bHigh] = interval(b);
    EXPECT_LE(aLow, bHigh) << double(*a.area) << " against " << double(*b.area);
    EXPECT_LE(bLow, aHigh) << double(*a.area) << " against " << double(*b.area);
}

// More seeds narrow the answer, they do not move it out of where fewer put it.
TEST(CapacitySearch, SampleGardenMoreSeeds)
{
    const Garden few = sampleGarden(1, 16), many = sampleGarden(1, 64);
    const Capacity a = findCapacity(few.lawn, few.options, Strategy::Random);
    const Capacity b = findCapacity(many.lawn, many.options, Strategy::Random);
    ASSERT_TRUE(a.area && b.area);
    const auto [low, high] = interval(a);
    EXPECT_GE(*b.area, low);
    EXPECT_LE(*b.area, high);
    EXPECT_GT(b.runs, a.runs);
    for (const CapacityPoint& p : b.curve)
        EXPECT_LE(p.runs, 64u);
}

// Lawns no mower keeps: the capacity line says nothing is kept, standard
// error says why, and the status is 1. A progress line goes to standard
// error unless --quiet.
struct UnkeptCase {
    std::vector<std::string> rows;
    std::vector<std::string> args;
    std::string why;
};
const UnkeptCase Unkept[] = {
    {{"#######", "#######"}, {}, "random: nothing is kept: the picture holds no lawn"},
    // A wall the mower cannot cross leaves the right of the lawn unmowed.
    {{"...###...", "...###...", "...###...", "...###..."},
     {"--dock", "0,0", "--battery", "60,60", "--hours", "09:00-09:10"},
     "of the lawn, where --keep asks 95 % kept: the rest is out of the mower's reach"},
    {{"......", "......"},
     {"--dock", "0,0", "--battery", "60,60", "--hours", "09:00-09:10", "--tolerance", "0.001"},
     "there the most kept on the least kept of a run's last days was 0 %"},
};

TEST(CapacityCommand, LawnNothingKeepsSaysWhyAndFails)
{
    for (const UnkeptCase& c : Unkept)
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(c.why + (quiet ? " --quiet" : ""));
            TempDir dir;
            std::vector<std::string> args = {writeLawn(dir, "lawn.bmp", c.rows), "--no-slope",
                                             "--width", "28", "--cut-width", "0.5", "--growth",
                                             "10", "--days", "1", "--capacity"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (quiet)
                args.push_back("--quiet");
            const ProgramRun run = runProgram(args, dir);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("capacity random: ") == std::string::npos,
                      quiet || c.rows[0][0] == '#')
                << run.err;
            ASSERT_EQ(run.lines().size(), 1u) << run.out;
            EXPECT_EQ(jsonField(run.out, "area"), "null");
            EXPECT_NE(jsonField(run.out, "no_answer"), "");
        }
}

// A lawn that is kept: the line and the curve's picture.
TEST(CapacityCommand, LineAndPlot)
{
    TempDir dir;
    const std::vector<std::string> args = {
        writeLawn(dir, "lawn.bmp", {"........", "........", "........", "........"}),
        "--no-slope", "--width", "4", "--cut-width", "0.25", "--dock", "0,0", "--battery",
        "60,60", "--hours", "09:00-09:30", "--growth", "10", "--days", "2", "--capacity",
        "--strategy", "random,lanes", "--runs", "16", "--plot", dir.file("curve.png"), "--quiet"};
    const ProgramRun run = runProgram(args, dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_LE(jsonNumber(line, "area_low"), jsonNumber(line, "area"));
        EXPECT_GE(jsonNumber(line, "area_high"), jsonNumber(line, "area"));
        EXPECT_NEAR(double(jsonNumber(line, "m2_per_working_hour")),
                    double(jsonNumber(line, "area") * 2), 1e-6);
        EXPECT_LE(jsonNumber(line, "pixel_size"), 0.05L);
        EXPECT_NE(line.find("\"curve\":[{\"area\":"), std::string::npos);
    }
    const QImage plot(QString::fromStdString(dir.file("curve.png")));
    EXPECT_FALSE(plot.isNull());
}

} // namespace
