#include "core/bodyreach.h"
#include "core/clearancemap.h"
#include "core/distancefield.h"
#include "core/errors.h"
#include "core/lanes/edgemower.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"
#include "core/trig.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A lawn of `width` x `height` with each pixel black with probability
// `black`.
LawnPicture randomLawn(int width, int height, double black, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::bernoulli_distribution isBlack(black);
    std::vector<TGraphicsColor> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(isBlack(random) ? ObstacleColor : 0x00FF00);
    return LawnPicture(width, height, pixels);
}

// Does a disc of `diameter` pixels about the centre of pixel (x, y) cover
// only lawn on the picture? Every pixel whose centre lies within the
// radius, tried one by one.
bool discFits(const LawnPicture& lawn, int x, int y, long double diameter)
{
    const long double r = diameter / 2;
    const int reach = static_cast<int>(std::ceil(r)) + 1;
    for (int j = y - reach; j <= y + reach; ++j)
        for (int i = x - reach; i <= x + reach; ++i) {
            const long double d2 = static_cast<long double>((i - x) * (i - x) + (j - y) * (j - y));
            if (d2 <= r * r && (!lawn.contains(i, j) || lawn.pixel(i, j) == ObstacleColor))
                return false;
        }
    return true;
}

// Two square rooms of `room` pixels side by side, a wall `wall` pixels
// thick between them with a passage of `passage` pixels through its
// middle.
std::vector<std::string> twoRooms(int room, int wall, int passage)
{
    std::vector<std::string> rows;
    const int top = (room - passage) / 2;
    for (int y = 0; y < room; ++y) {
        const bool open = y >= top && y < top + passage;
        rows.push_back(std::string(room, '.') + std::string(wall, open ? '.' : '#') +
                       std::string(room, '.'));
    }
    return rows;
}

// A model on `rows` at `metresPerPixel`, with a body and a cutter (metres;
// a cut of 0: the classic stamps) and the mower placed at (x, y).
void fit(Model& m, Strategy strategy, long double body, long double cut, bool edgePass = false)
{
    MowerSetup setup;
    setup.strategy = strategy;
    setup.bodyWidth = body;
    if (cut > 0)
        setup.cutWidth = cut;
    setup.edgePass = edgePass;
    fitMowerSetup(m, setup);
    m.hooks.startStop = [] {};
}

// Runs `m` from (x, y) for `steps` steps, or a lanes route to its end.
void run(Model& m, long double x, long double y, std::uint64_t steps)
{
    m.Simulation.Reset();
    m.random.seed(7);
    m.placeMower(x, y);
    m.Simulation.Stopped = false;
    m.Simulation.Advance({steps});
}

} // namespace

// The map says yes exactly where a disc tested pixel by pixel fits: on
// random lawns of many sizes, at diameters on either side of whole and
// half pixels, with the picture's edges as black as any obstacle.
TEST(ClearanceMap, FitsWhereTheDiscTestedPixelByPixelFits)
{
    const struct {
        int width, height;
        double black;
    } lawns[] = {{1, 1, 0}, {7, 5, 0}, {23, 17, 0.02}, {40, 9, 0.1}, {31, 33, 0.3}, {64, 1, 0.05},
                 {1, 50, 0}, {50, 50, 0.01}};
    const long double diameters[] = {0.5L, 1, 1.9L, 2, 2.1L, 2.83L, 2.9L, 3, 4, 5.5L, 7,
                                     8, 9.9L, 12.3L, 20, 45};
    std::uint32_t seed = 1;
    for (const auto& l : lawns)
        for (int trial = 0; trial < 3; ++trial) {
            const LawnPicture lawn = randomLawn(l.width, l.height, l.black, seed++);
            for (const long double d : diameters) {
                SCOPED_TRACE(testing::Message() << l.width << " x " << l.height << ", "
                                                << l.black << " black, seed " << seed - 1
                                                << ", diameter " << static_cast<double>(d));
                const ClearanceMap map(lawn, d);
                int wrong = 0;
                for (int y = 0; y < l.height; ++y)
                    for (int x = 0; x < l.width; ++x)
                        wrong += map.fits(x, y) != discFits(lawn, x, y, d);
                EXPECT_EQ(wrong, 0);
                EXPECT_FALSE(map.fits(-1, 0));
                EXPECT_FALSE(map.fits(l.width, 0));
                EXPECT_FALSE(map.fits(0, l.height));
            }
        }
}

// The transform gives the squared distance to the nearest source, found by
// trying every source, with and without the picture's edge as one; a
// picture without any gives more than any distance on it.
TEST(ClearanceMap, SquaredDistancesAreToTheNearestSource)
{
    std::uint32_t seed = 100;
    for (const double density : {0.0, 0.002, 0.05, 0.5})
        for (const bool edge : {false, true}) {
            const int w = 37, h = 21;
            const LawnPicture lawn = randomLawn(w, h, density, seed++);
            SCOPED_TRACE(testing::Message() << density << (edge ? ", edge" : ""));
            std::vector<std::uint64_t> d(static_cast<std::size_t>(w * h));
            const TGraphicsColor* pixels = lawn.data();
            squaredDistances(
                w, h, [&](std::size_t i) { return (pixels[i] & LawnPicture::ColorBits) == 0; },
                edge, [&](std::size_t i, std::uint64_t d2) { d[i] = d2; });
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::uint64_t best = std::uint64_t{1} << 62;
                    for (int j = -1; j <= h; ++j)
                        for (int i = -1; i <= w; ++i) {
                            const bool off = !lawn.contains(i, j);
                            if ((off && edge) || (!off && lawn.pixel(i, j) == ObstacleColor))
                                best = std::min<std::uint64_t>(
                                    best, static_cast<std::uint64_t>((i - x) * (i - x) +
                                                                     (j - y) * (j - y)));
                        }
                    const std::uint64_t got = d[static_cast<std::size_t>(y * w + x)];
                    if (best == std::uint64_t{1} << 62)
                        ASSERT_GT(got, static_cast<std::uint64_t>(w * w + h * h)) << x << "," << y;
                    else
                        ASSERT_EQ(got, best) << x << "," << y;
                }
        }
}

// Two rooms and a passage of 7 px at 0.1 m a pixel: a body of 0.5 m (5 px)
// passes and reaches both rooms; one of 0.9 m (9 px) stays in the room
// where it starts, and the other room is out of reach, one piece. The run
// itself agrees: the wide body never cuts in the other room, nor anywhere
// out of reach, by either strategy.
TEST(BodyReach, ABodyWiderThanThePassageReachesOnlyItsOwnRoom)
{
    const int room = 21, wall = 3, passage = 7;
    const std::vector<std::string> rows = twoRooms(room, wall, passage);
    const long double width = static_cast<long double>(rows[0].size()) / 10;
    const struct {
        long double body;
        bool passes;
    } cases[] = {{0.5L, true}, {0.7L, true}, {0.9L, false}, {1.5L, false}};
    for (const auto& c : cases)
        for (const Strategy strategy : Strategies) {
            SCOPED_TRACE(testing::Message() << static_cast<double>(c.body) << " m, "
                                            << strategyName(strategy));
            LawnModel lawn(rows, width);
            Model& m = lawn.model;
            fit(m, strategy, c.body, 0.3L);
            const BodyReach reach = bodyReach(m, 10, 10);
            EXPECT_EQ(reach.reachablePixels + reach.outOfReachPixels + reach.edgeBandPixels,
                      m.picture.lawnPixels());
            const auto roomArea = static_cast<std::uint64_t>(room * room);
            if (c.passes) {
                EXPECT_EQ(reach.outOfReachPixels, 0u);
                EXPECT_EQ(reach.outOfReachPieces, 0u);
                EXPECT_EQ(reach.kind(room + wall + room / 2, room / 2), BodyReach::Reachable);
            } else {
                EXPECT_EQ(reach.outOfReachPieces, 1u);
                EXPECT_GE(reach.outOfReachPixels, roomArea);
                EXPECT_LE(reach.outOfReachPixels, roomArea + static_cast<std::uint64_t>(wall * passage));
                for (int y = 0; y < room; ++y)
                    for (int x = room + wall; x < 2 * room + wall; ++x)
                        ASSERT_EQ(reach.kind(x, y), BodyReach::OutOfReach) << x << "," << y;
            }
            run(m, 10, 10, 400000);
            std::uint64_t otherRoom = 0, outside = 0;
            for (int y = 0; y < room; ++y)
                for (int x = 0; x < 2 * room + wall; ++x)
                    if (m.picture.isMowed(x, y)) {
                        otherRoom += x >= room + wall;
                        outside += reach.kind(x, y) == BodyReach::OutOfReach;
                    }
            EXPECT_EQ(otherRoom > 0, c.passes);
            EXPECT_EQ(outside, 0u) << "mowed pixels out of reach";
        }
}

// The way home runs only where the body fits: from the other room with a
// body wider than the passage there is none.
TEST(BodyReach, TheWayHomeKeepsToWhereTheBodyFits)
{
    const std::vector<std::string> rows = twoRooms(21, 3, 7);
    const long double width = static_cast<long double>(rows[0].size()) / 10;
    for (const auto& [body, passes] : {std::pair{0.5L, true}, std::pair{0.9L, false}}) {
        SCOPED_TRACE(static_cast<double>(body));
        LawnModel lawn(rows, width);
        fit(lawn.model, Strategy::Random, body, 0.3L);
        const DistanceField field(lawn.model.picture, {5, 10}, lawn.model.clearance());
        EXPECT_EQ(field.reaches(35, 10), passes);
        // Nor along the wall, where the body does not fit.
        EXPECT_FALSE(field.reaches(0, 0));
        if (passes)
            for (const PicturePixel& p : field.wayHome(35, 10))
                EXPECT_TRUE(lawn.model.clearance()->fits(p.x, p.y)) << p.x << "," << p.y;
    }
}

// Beside a straight wall the lawn left uncut is (D - w) / 2 wide, to within
// a pixel, for the random mower, for lanes and after the edge pass of
// either; the reach's edge band says the same. One metre a pixel. Lanes
// that end at the wall without the edge pass leave the scallops between
// the round ends of their cuts, 0.9 w apart: up to w / 2 (1 - sqrt(1 -
// 0.9^2)) deeper.
TEST(BodyReach, BesideAStraightWallTheUncutBandIsHalfTheBodyLessTheCut)
{
    const std::vector<std::string> rows(40, "##" + std::string(58, '.'));
    const struct {
        long double body, cut;
    } sizes[] = {{20, 6}, {11, 4}, {9, 3}, {7, 7}};
    const struct {
        const char* name;
        Strategy strategy;
        bool edgePass;
        std::uint64_t steps; // 0: to the end of the route or the pass
    } ways[] = {{"random", Strategy::Random, false, 2000000},
                {"lanes", Strategy::Lanes, false, 0},
                {"random after the edge pass", Strategy::Random, true, 0},
                {"lanes with the edge pass", Strategy::Lanes, true, 0}};
    for (const auto& s : sizes)
        for (const auto& way : ways) {
            SCOPED_TRACE(testing::Message() << way.name << ", body " << static_cast<double>(s.body)
                                            << ", cut " << static_cast<double>(s.cut));
            LawnModel lawn(rows, 60);
            Model& m = lawn.model;
            fit(m, way.strategy, s.body, s.cut, way.edgePass);
            std::uint64_t steps = way.steps;
            if (steps == 0 && way.strategy == Strategy::Random) {
                // The edge pass only, then the mower would go on at random.
                m.Mower.X = 30;
                m.Mower.Y = 20;
                m.rule->Prepare(m);
                steps = static_cast<EdgeMower*>(m.rule.get())->routeSteps();
            }
            run(m, 30, 20, steps == 0 ? 10000000 : steps);
            const BodyReach reach = bodyReach(m, 30, 20);
            const long double expected = (s.body - s.cut) / 2;
            // Rows away from the corners.
            for (int y = 15; y < 25; ++y) {
                int uncut = 0;
                while (!m.picture.isMowed(2 + uncut, y) && uncut < 58)
                    ++uncut;
                const long double scallop =
                    way.strategy == Strategy::Lanes && !way.edgePass
                        ? s.cut / 2 * (1 - std::sqrt(1 - 0.81L))
                        : 0;
                EXPECT_GE(uncut, static_cast<double>(expected) - 1) << "row " << y;
                EXPECT_LE(uncut, static_cast<double>(expected + scallop) + 1) << "row " << y;
                int band = 0;
                while (reach.kind(2 + band, y) == BodyReach::EdgeBand)
                    ++band;
                EXPECT_NEAR(band, static_cast<double>(expected), 1.0) << "row " << y;
            }
        }
}

// A body of a whole number of metres along a wall: the band's length is
// the wall's, to the estimate's 6 %.
TEST(BodyReach, TheEdgeLengthIsThatOfTheWallsAlongTheBand)
{
    LawnModel lawn(std::vector<std::string>(40, std::string(60, '.')), 60);
    fit(lawn.model, Strategy::Random, 9, 3);
    const BodyReach reach = bodyReach(lawn.model, 30, 20);
    EXPECT_EQ(reach.outOfReachPieces, 0u);
    EXPECT_NEAR(static_cast<double>(reach.edgeLength), 2 * (60 + 40), 0.06 * 200);
    EXPECT_GT(reach.edgeBandPixels, 0u);
}

// A mower set down where its body does not fit is refused with the reason,
// and stays where it was; a cut wider than the body, or a body of no
// width, is not a setup.
TEST(BodyReach, PlacementsAndSetupsThatCannotBeAreRefused)
{
    LawnModel lawn(twoRooms(21, 3, 7), 4.5L);
    Model& m = lawn.model;
    fit(m, Strategy::Random, 0.9L, 0.3L);
    m.placeMower(5, 10);
    const struct {
        long double x, y;
        const char* says;
    } places[] = {{1, 10, "body"}, {22, 0, "black"}, {-3, 4, "picture"}, {22, 10, "body"}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.says);
        try {
            m.placeMower(p.x, p.y);
            ADD_FAILURE() << "placed";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(p.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(m.Mower.X, 5);
        EXPECT_EQ(m.Mower.Y, 10);
    }
    MowerSetup setup;
    setup.bodyWidth = 0.3L;
    setup.cutWidth = 0.31L;
    try {
        checkMowerSetup(setup);
        ADD_FAILURE() << "a cut wider than the body";
    } catch (const ESetupError& e) {
        EXPECT_EQ(e.field, ESetupError::Field::CutWidth);
    }
    for (const long double body : {0.0L, -1.0L, std::numeric_limits<long double>::infinity()}) {
        setup.bodyWidth = body;
        setup.cutWidth.reset();
        try {
            checkMowerSetup(setup);
            ADD_FAILURE() << "a body of " << static_cast<double>(body);
        } catch (const ESetupError& e) {
            EXPECT_EQ(e.field, ESetupError::Field::BodyWidth);
        }
    }
    setup.bodyWidth = 5;
    EXPECT_THROW(checkMowerSetupFor(setup, 4.5L, 45), ESetupError);
}
