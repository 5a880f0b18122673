// verdano-batch with a garden plan as its lawn: the same runs as on the
// plan's picture, the route out in the plan's coordinates, and plans or
// options it cannot use refused before anything is written.

#include "tests/runs/batch_fixture.h"
#include "lawnio/gardenplan.h"
#include "lawnio/planroute.h"
#include "core/model.h"
#include "core/mowersetup.h"

#include <algorithm>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

const std::string Examples = VERDANO_EXAMPLES_DIR;

std::string example(const std::string& name)
{
    return Examples + "/" + name;
}

void writeText(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

double routeLength(const std::vector<PlanPoint>& route)
{
    double length = 0;
    for (std::size_t k = 1; k < route.size(); ++k)
        length += std::hypot(route[k].x - route[k - 1].x, route[k].y - route[k - 1].y);
    return length;
}

} // namespace

// The plan's picture saved as a file and run with the plan's width and
// station gives the run the plan gives.
TEST(BatchPlans, RunsAsItsPicture)
{
    TempDir dir;
    const GardenPlan plan = readGardenPlan(QString::fromStdString(example("garden.geojson")));
    const PlanPicture drawn = rasterisePlan(plan, 0.05, "garden");
    QImage image(drawn.picture.width(), drawn.picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TGraphicsColor c = drawn.picture.pixel(x, y);
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    const std::string picture = dir.file("garden.png");
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    const std::string dock =
        std::to_string(drawn.station->x) + "," + std::to_string(drawn.station->y);
    ASSERT_EQ(drawn.width, 20.0L);

    const std::vector<std::string> common = {"--steps", "30000", "--strategy", "random,lanes"};
    auto fromPlan = common;
    fromPlan.insert(fromPlan.begin(), example("garden.geojson"));
    auto fromPicture = common;
    fromPicture.insert(fromPicture.begin(), {picture, "--width", "20", "--dock", dock});
    const ProgramRun a = runProgram(fromPlan, dir);
    const ProgramRun b = runProgram(fromPicture, dir);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    // And the plan at a longitude and latitude.
    fromPlan[0] = example("garden-wgs84.geojson");
    const ProgramRun c = runProgram(fromPlan, dir);
    EXPECT_EQ(c.out, a.out) << c.err;
}

// The distance a run drives, the core stepped by hand: the sum of its
// moves (the run's "path" also counts the pixel of each blocked attempt
// to move, as the classic clock does).
double drivenMetres(const PlanPicture& drawn, Strategy strategy, bool slope, std::uint32_t seed,
                    std::uint64_t steps)
{
    auto m = std::make_unique<Model>();
    bool stuck = false;
    m->hooks.slope = slope;
    m->hooks.startStop = [&stuck] { stuck = true; };
    MowerSetup setup;
    setup.strategy = strategy;
    fitMowerSetup(*m, setup);
    m->setPicture(LawnPicture(drawn.picture));
    m->Area.Width = drawn.width;
    m->Mower.Speed = 0.5L;
    m->Simulation.Reset();
    m->random.seed(seed);
    m->Mower.X = 0;
    m->Mower.Y = 0;
    m->Mower.Move();
    long double pixels = 0;
    for (std::uint64_t k = 0; k < steps && !stuck && !m->Simulation.Finished; ++k) {
        const long double x = m->Mower.X, y = m->Mower.Y;
        m->Simulation.Step();
        pixels += std::hypot(m->Mower.X - x, m->Mower.Y - y);
    }
    return static_cast<double>(pixels * drawn.resolution);
}

// The sample garden without its station: runs start at the top left
// corner, as a run on a picture does.
std::string withoutStation(const TempDir& dir, const std::string& plan)
{
    std::ifstream in(example(plan));
    std::string text, line;
    while (std::getline(in, line))
        if (line.find("\"station\"") == std::string::npos)
            text += line + "\n";
    const std::string file = dir.file(plan);
    writeText(file, text);
    return file;
}

// The route read back through the plan's coordinates is as long as the
// distance the run drove; asking for it changes no figure.
struct RouteCase {
    const char* plan;
    Strategy strategy;
    bool slope;
};

class BatchPlanRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(BatchPlanRoute, HasTheRunsPathLength)
{
    const RouteCase& c = GetParam();
    TempDir dir;
    const std::string planFile = withoutStation(dir, c.plan);
    std::vector<std::string> args = {planFile, "--steps", "40000", "--strategy",
                                     strategyName(c.strategy), "--seed", "11"};
    if (!c.slope)
        args.push_back("--no-slope");
    const ProgramRun plain = runProgram(args, dir);
    const std::string route = dir.file("route.geojson");
    args.insert(args.end(), {"--route", route});
    const ProgramRun routed = runProgram(args, dir);
    ASSERT_EQ(routed.exitCode, 0) << routed.err;
    EXPECT_EQ(routed.out, plain.out);

    const QString file = QString::fromStdString(planFile);
    const GardenPlan plan = readGardenPlan(file);
    QFile written(QString::fromStdString(route));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    const std::vector<PlanPoint> points = readPlanRoute(text, plan.coordinates, "route");
    const double length = routeLength(points);
    const double driven =
        drivenMetres(rasterisePlan(plan, 0.05, file), c.strategy, c.slope, 11, 40000);
    EXPECT_NEAR(length / driven, 1, 0.001) << length << " m against " << driven;
    // Far fewer positions than steps: one a straight run.
    EXPECT_LT(points.size(), 40000u / 4);
    EXPECT_TRUE(text.contains(("\"seed\":11")));
    EXPECT_TRUE(text.contains(
        ("\"strategy\":\"" + std::string(strategyName(c.strategy)) + "\"").c_str()));
    EXPECT_EQ(text.contains("\"units\":\"m\""), !plan.coordinates.lonLat);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, BatchPlanRoute,
    testing::Values(RouteCase{"garden.geojson", Strategy::Random, true},
                    RouteCase{"garden.geojson", Strategy::Random, false},
                    RouteCase{"garden.geojson", Strategy::Lanes, true},
                    RouteCase{"garden-wgs84.geojson", Strategy::Random, true},
                    RouteCase{"garden-wgs84.geojson", Strategy::Lanes, false}),
    [](const testing::TestParamInfo<RouteCase>& info) {
        return std::string(info.param.plan[6] == '.' ? "metres" : "lonlat") + "_" +
               strategyName(info.param.strategy) + (info.param.slope ? "_slope" : "_flat");
    });

// The route starts where the run does: at the plan's station.
TEST(BatchPlans, RouteStartsAtTheStation)
{
    TempDir dir;
    const std::string route = dir.file("route.geojson");
    const ProgramRun run =
        runProgram({example("garden.geojson"), "--steps", "100", "--route", route}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const GardenPlan plan = readGardenPlan(QString::fromStdString(example("garden.geojson")));
    QFile written(QString::fromStdString(route));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::vector<PlanPoint> points = readPlanRoute(written.readAll(), plan.coordinates, "r");
    EXPECT_LT(std::hypot(points.front().x - plan.station->x, points.front().y - plan.station->y),
              0.05);
}

// The plan's station and start unless the command line gives them.
TEST(BatchPlans, StationAndStartFromThePlan)
{
    TempDir dir;
    const std::string plan = dir.file("plan.geojson");
    writeText(plan, R"({"type": "FeatureCollection", "units": "m", "features": [
        {"type": "Feature", "properties": {"kind": "lawn"}, "geometry": {"type": "Polygon",
         "coordinates": [[[0, 0], [2, 0], [2, 1], [0, 1], [0, 0]]]}},
        {"type": "Feature", "properties": {"kind": "station"},
         "geometry": {"type": "Point", "coordinates": [0.25, 0.15]}},
        {"type": "Feature", "properties": {"kind": "start"},
         "geometry": {"type": "Point", "coordinates": [1.55, 0.45]}}]})");
    // At 0.1 m a pixel the picture is 20 x 10 pixels, the start in pixel
    // 15,5 and the station in pixel 2,8.
    const std::vector<std::string> common = {plan, "--resolution", "0.1", "--steps", "2000"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return runProgram(more, dir);
    };
    const ProgramRun fromPlan = with({});
    ASSERT_EQ(fromPlan.exitCode, 0) << fromPlan.err;
    EXPECT_NE(jsonField(fromPlan.out, "trips_home"), ""); // a run with a station
    EXPECT_EQ(with({"--at", "15,5", "--dock", "2,8"}).out, fromPlan.out);
    EXPECT_NE(with({"--at", "3,3"}).out, fromPlan.out);
    // --until-days waits for the plan's station.
    const ProgramRun days = runProgram(
        {plan, "--resolution", "0.1", "--until-days", "1", "--battery", "10,10"}, dir);
    EXPECT_EQ(days.exitCode, 0) << days.err;
}

// Refused with the reason, and nothing written: the old output stays.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // PLAN stands for a bad plan, GARDEN for the sample
    int exitCode;
    const char* error;
};

class BatchPlanRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BatchPlanRefusal, WritesNothing)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    const std::string bad = dir.file("bad.geojson");
    writeText(bad, R"({"type": "FeatureCollection", "units": "m", "features": [
        {"type": "Feature", "properties": {"kind": "lawn"}, "geometry": {"type": "Polygon",
         "coordinates": [[[0, 0], [2, 2], [2, 0], [0, 2], [0, 0]]]}}]})");
    const std::string image = dir.file("mowed.png");
    const std::string route = dir.file("route.geojson");
    writeText(image, "old");
    writeText(route, "old");
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "PLAN" ? bad : a == "GARDEN" ? example("garden.geojson") : a);
    // (An option given twice takes its last value: a case's own --route
    // stands alone.)
    args.insert(args.end(), {"--image", image, "--steps", "100"});
    if (std::find(args.begin(), args.end(), "--route") == args.end())
        args.insert(args.end(), {"--route", route});
    const ProgramRun run = runProgram(args, dir);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(readText(image), "old");
    EXPECT_EQ(readText(route), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Plans, BatchPlanRefusal,
    testing::Values(
        RefusalCase{"crossing", {"PLAN"}, 1, "the polygon crosses or touches itself"},
        RefusalCase{"width", {"GARDEN", "--width", "30"}, 2,
                    "garden.geojson' gives the lawn's size; --resolution sets"},
        RefusalCase{"resolution", {"GARDEN", "--resolution", "0"}, 2,
                    "--resolution: '0' is not above 0"},
        RefusalCase{"budget", {"GARDEN", "--resolution", "0.001"}, 1,
                    "at 0.001 m a pixel is 20000 x 24141 pixels; the limit is 100000000 "
                    "(--max-pixels, --resolution)"},
        RefusalCase{"missing", {"nowhere.geojson"}, 1, "Unable to open file"},
        RefusalCase{"route name", {"GARDEN", "--route", "r.txt"}, 2,
                    "--route: 'r.txt' must end in .geojson or .json"}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(BatchPlans, RouteAndResolutionNeedAPlan)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.png", PostLawn);
    for (const auto& [option, value] :
         {std::pair{"--route", dir.file("r.geojson")}, std::pair{"--resolution", std::string("0.1")}}) {
        const ProgramRun run = runProgram({lawn, option, value}, dir);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(std::string(option) + ": only for a plan"), std::string::npos)
            << run.err;
    }
    // A plan without a station has none for --until-days.
    const std::string plan = dir.file("plan.geojson");
    writeText(plan, R"({"type": "FeatureCollection", "units": "m", "features": [
        {"type": "Feature", "properties": {"kind": "lawn"}, "geometry": {"type": "Polygon",
         "coordinates": [[[0, 0], [2, 0], [2, 1], [0, 1], [0, 0]]]}}]})");
    // The capacity search draws the plan at each area: its placement too.
    const ProgramRun capacity = runProgram(
        {plan, "--growth", "5", "--cut-width", "0.25", "--capacity", "--at", "1,1"}, dir);
    EXPECT_EQ(capacity.exitCode, 2);
    EXPECT_NE(capacity.err.find("--at: with a plan, --capacity takes the plan's own"),
              std::string::npos)
        << capacity.err;
    const ProgramRun days = runProgram({plan, "--until-days", "1"}, dir);
    EXPECT_EQ(days.exitCode, 2);
    EXPECT_NE(days.err.find("--until-days: calendar days need a charging station"),
              std::string::npos)
        << days.err;
}

// The sample garden's plan brings its zones and its guide wire: each day's
// kept share of the upper and lower garden, and trips home along the wire.
TEST(BatchPlans, ZonesAndTheGuideWireComeFromThePlan)
{
    TempDir dir;
    const ProgramRun run =
        runProgram({example("garden.geojson"), "--no-slope", "--cut-width", "0.25", "--battery",
                    "30,30", "--hours", "09:00-12:00", "--growth", "4", "--days", "2",
                    "--way-home", "guide"},
                   dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"zones\":{\"upper\":"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(",\"lower\":"), std::string::npos);
    EXPECT_NE(jsonField(run.out, "trips_along_guide"), "0");
    EXPECT_NE(jsonField(run.out, "trips_along_guide"), "");
    // A guide wire given on the command line stands in for the plan's.
    const ProgramRun own = runProgram({example("garden.geojson"), "--steps", "10", "--way-home",
                                       "guide", "--guide", "0,0;1,0"},
                                      dir);
    EXPECT_EQ(own.exitCode, 2);
    EXPECT_NE(own.err.find("--guide: '0,0;1,0' is not a guide wire that starts at the charging station"),
              std::string::npos)
        << own.err;
}

// The capacity of a plan: the plan drawn again at each area tried, at its
// resolution, so the pixel is the same size whatever the area.
TEST(BatchPlans, TheCapacityOfAPlanKeepsItsResolution)
{
    TempDir dir;
    const ProgramRun run = runProgram(
        {example("garden.geojson"), "--resolution", "0.05", "--no-slope", "--cut-width", "0.25",
         "--battery", "60,60", "--hours", "09:00-17:00", "--growth", "4", "--days", "3",
         "--strategy", "lanes", "--capacity", "--quiet"},
        dir);
    ASSERT_LE(run.exitCode, 1) << run.err;
    EXPECT_EQ(jsonField(run.out, "pixel_size"), "0.0500000000000000000007") << run.out;
}
