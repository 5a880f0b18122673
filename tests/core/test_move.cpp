/*
 * Runs the mower's single step, Move, on lawns a few pixels wide and checks where it ends up, how
 * it turns and what the step cost. The clock serves as a counter: in these tests a free step
 * leaves Simulation.Time at 0 and a blocked attempt adds one step's time, so dividing by that time
 * gives the number of blocked attempts. Turns come from the model's random generator, so tests
 * that need an exact heading first search for a seed with suitable draws and then replay those
 * draws on a separate generator. The remaining tests cover the pull of the slope, a mower with no
 * way out, an empty model and repeatability.
 */
#include "core/errors.h"
#include "core/model.h"
#include "core/trig.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

namespace {

constexpr long double pi = trig::Pi;

// One step of the clock on the 7-pixel-wide test lawn (20 m, 0.5 m/s).
long double stepTime()
{
    // 20 m over 7 pixels is about 2.857 m per pixel, which at 0.5 m/s takes about 5.714 s. On a
    // lawn of another width the quotient in blockedAttempts would not be a count.
    return ((20.0L / 7) * 1) / 0.5L;
}

// How many blocked attempts a move cost, from the time it added.
long double blockedAttempts(const Model& m)
{
    return m.Simulation.Time / stepTime();
}

// A seed whose first draws below TurnRange start with `first` and then give
// a second draw at least `secondAtLeast`.
std::uint32_t seedDrawing(std::uint32_t first, std::uint32_t secondAtLeast)
{
    // The search has no upper limit, so a pair of draws that no seed gives would hang the test.
    for (std::uint32_t seed = 1;; ++seed) {
        RandomGenerator g;
        g.seed(seed);
        // The order matters: && makes the first draw before the second, and a wrong first draw
        // ends the check. The generator is made anew per seed, so no earlier draws shift the
        // sequence.
        if (g.below(TMower::TurnRange) == first && g.below(TMower::TurnRange) >= secondAtLeast)
            return seed;
    }
}

} // namespace

TEST(Move, EdgesUseTheUnroundedCandidate)
{
    struct Case {
        const char* name;
        long double x, y, angle;
        bool moves;
    };
    // The lawn has columns 0 to 6 and rows 0 to 4. From x = 5.6 the candidate is 6.6, which would
    // round to column 7, yet the move is allowed because 6.6 is below 7. From x = 0.75 the
    // candidate is -0.25, which would round to column 0, yet it is blocked for being negative.
    const Case cases[] = {
        {"candidate exactly at the right edge", 6, 2, 0, false},
        {"candidate on the last row", 3, 3, pi / 2, true},
        {"candidate one past the bottom edge", 3, 4, pi / 2, false},
        {"candidate exactly at column 0", 1, 2, pi, true},
        {"candidate just left of column 0", 0.75L, 2, pi, false},
        {"last half pixel before the right edge", 5.6L, 2, 0, true},
        {"exactly half a pixel before the right edge", 5.5L, 2, 0, true},
        {"last half pixel before the bottom edge", 3, 3.6L, pi / 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(OpenLawn);
        Model& m = lawn.model;
        m.Mower.X = c.x;
        m.Mower.Y = c.y;
        m.Mower.Angle = c.angle;
        m.Mower.Move();
        if (c.moves) {
            EXPECT_EQ(m.Simulation.Time, 0);
            EXPECT_EQ(m.Mower.Angle, c.angle);
            // Exact equality holds because the expected value repeats the arithmetic of the move;
            // another order of operations could differ in the last bits.
            EXPECT_EQ(m.Mower.X, trig::cos(c.angle) * 1 + c.x);
            EXPECT_EQ(m.Mower.Y, trig::sin(c.angle) * 1 + c.y);
        } else {
            // A random turn may lead into another blocked attempt, so the count has just a lower
            // bound. 0.999 instead of 1 leaves room for rounding in the division.
            EXPECT_GE(blockedAttempts(m), 0.999L);
            EXPECT_NE(m.Mower.Angle, c.angle);
        }
    }
}

TEST(Move, OnlyTheCandidatePixelCountsNotTheOneUnderTheMower)
{
    const std::vector<std::string> rows = {".......", ".......", "...##..", ".......", "......."};
    {
        SCOPED_TRACE("standing on black, free ahead");
        LawnModel lawn({".......", ".......", "...#...", ".......", "......."});
        Model& m = lawn.model;
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.Mower.Move();
        EXPECT_EQ(m.Mower.X, 4);
        EXPECT_EQ(m.Simulation.Time, 0);
    }
    {
        SCOPED_TRACE("black ahead");
        LawnModel lawn(rows);
        Model& m = lawn.model;
        m.Mower.X = 2;
        m.Mower.Y = 2;
        m.Mower.Move();
        EXPECT_GE(blockedAttempts(m), 0.999L);
        // The turn is random, so the end position is unknown; what must hold is that the pixel
        // nearest to it is no obstacle.
        EXPECT_NE(m.picture.pixel(trig::roundToInt(m.Mower.X), trig::roundToInt(m.Mower.Y)),
                  ObstacleColor);
    }
    {
        SCOPED_TRACE("painted lawn is free");
        LawnModel lawn(OpenLawn);
        Model& m = lawn.model;
        m.picture.setPixel(4, 2, MowedColor);
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.Mower.Move();
        EXPECT_EQ(m.Mower.X, 4);
    }
}

namespace {

// The mower at (3, 2) with an obstacle just right of it, heading `angle`,
// moved once with the generator seeded to `seed`.
struct BlockedRight {
    BlockedRight(std::uint32_t seed, long double angle)
        : lawn({".......", ".......", "....#..", ".......", "......."})
    {
        Model& m = lawn.model;
        // Seeding has to come before Move, since the blocked first attempt at (4, 2) takes the
        // first draw at once.
        m.random.seed(seed);
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.Mower.Angle = angle;
        m.Mower.Move();
    }
    LawnModel lawn;
    const Model& model() const { return lawn.model; }
};

// The second draw that `seed` gives.
long double secondDraw(std::uint32_t seed)
{
    RandomGenerator g;
    g.seed(seed);
    // Thrown away on purpose: the first draw belongs to the first blocked attempt, and the
    // generator must advance past it.
    g.below(TMower::TurnRange);
    return g.below(TMower::TurnRange);
}

} // namespace

// A draw is a turn in hundredths of a radian, so asking for at least 100 turns the mower by 1
// radian or more. With exactly 1 the candidate is about (3.54, 2.84), nearest to the free pixel
// (4, 3). The path grows by 20/7 m per blocked attempt, just as the clock does.
TEST(Move, EachBlockedAttemptCostsAStepAndATurnFromTheGenerator)
{
    // A draw of 0 retries the same heading: two blocked attempts.
    const std::uint32_t seed = seedDrawing(0, 100);
    const BlockedRight b(seed, 0);
    EXPECT_NEAR(static_cast<double>(blockedAttempts(b.model())), 2.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(b.model().Mower.Path), 2 * 20.0 / 7, 1e-12);
    EXPECT_EQ(b.model().Mower.Angle, secondDraw(seed) / 100);
}

TEST(Move, TurnWrapIsStrictAndHappensAtMostOnce)
{
    {
        // Heading exactly 2 pi, first draw 0: the heading stays 2 pi (a wrap
        // with >= would make it 0), then the second turn wraps once.
        SCOPED_TRACE("exactly 2 pi");
        const std::uint32_t seed = seedDrawing(0, 100);
        const BlockedRight b(seed, pi * 2);
        EXPECT_NEAR(static_cast<double>(blockedAttempts(b.model())), 2.0, 1e-12);
        // The sum is written in this order because adding 2 pi and taking it off again can change
        // the last bits, so the result need not equal the draw divided by 100.
        EXPECT_EQ(b.model().Mower.Angle, (secondDraw(seed) / 100 + pi * 2) - pi * 2);
    }
    {
        SCOPED_TRACE("carried above 4 pi by the slope");
        // The first draw of 100 turns the heading to 4 pi + 1.1. One wrap leaves 2 pi + 1.1, about
        // 7.38, which lies between the two bounds below; a second wrap would leave 1.1 and fail.
        const BlockedRight b(seedDrawing(100, 0), pi * 4 + 0.1L);
        EXPECT_NEAR(static_cast<double>(blockedAttempts(b.model())), 1.0, 1e-12);
        EXPECT_GT(b.model().Mower.Angle, pi * 2);
        EXPECT_LT(b.model().Mower.Angle, pi * 4);
    }
}

TEST(Move, SlopePullsTheHeadingTowardsDownWithoutWrapping)
{
    struct Case {
        const char* name;
        long double angle;
        long double expected;
    };
    // Rows count downwards, so pi / 2 is down. The turn is added below pi / 2 and from 3 pi / 2
    // on, and subtracted in between; both limits belong to the range that starts there. A full
    // turn ends slightly above 2 pi, since the slope does not wrap.
    const Case cases[] = {
        {"right", 0, 0 + TMower::SlopeTurn},
        {"just below down", pi / 2 - 0.001L, pi / 2 - 0.001L + TMower::SlopeTurn},
        {"exactly down", pi / 2, pi / 2 - TMower::SlopeTurn},
        {"just below left", pi - 0.001L, pi - 0.001L - TMower::SlopeTurn},
        {"left", pi, pi - TMower::SlopeTurn},
        {"just below up", pi * 3 / 2 - 0.001L, pi * 3 / 2 - 0.001L - TMower::SlopeTurn},
        {"up", pi * 3 / 2, pi * 3 / 2 + TMower::SlopeTurn},
        {"full turn", pi * 2, pi * 2 + TMower::SlopeTurn},
        {"past two turns", pi * 4 + 1, pi * 4 + 1 + TMower::SlopeTurn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(OpenLawn);
        Model& m = lawn.model;
        m.hooks.slope = true;
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.Mower.Angle = c.angle;
        m.Mower.Move();
        EXPECT_EQ(m.Simulation.Time, 0);
        EXPECT_EQ(m.Mower.Angle, c.expected);
        // The step uses the heading after the slope's turn, not the one the mower came with.
        EXPECT_EQ(m.Mower.X, trig::cos(c.expected) * 1 + 3);
    }
}

TEST(Move, SlopeSettlesAroundStraightDown)
{
    // Turning 0.005 per pixel follows an arc of radius 200 pixels, so the mower gets about 200
    // columns across and 200 rows down; 250 keeps it clear of the edges.
    const std::vector<std::string> rows(250, std::string(250, '.'));
    LawnModel lawn(rows);
    Model& m = lawn.model;
    m.hooks.slope = true;
    m.Mower.X = 2;
    long double previous = 0;
    int steps = 0;
    while (m.Mower.Angle < pi / 2 && steps < 1000) {
        previous = m.Mower.Angle;
        m.Mower.Move();
        ++steps;
    }
    // pi / 2 divided by 0.005 is about 314.16, so step 315 is the first to pass it, at 1.575. The
    // heading then swings between 1.570 and 1.575.
    EXPECT_EQ(steps, 315); // 0.005 per step up to pi / 2
    EXPECT_LT(previous, pi / 2);
    const long double above = m.Mower.Angle;
    m.Mower.Move();
    EXPECT_EQ(m.Mower.Angle, above - TMower::SlopeTurn);
    m.Mower.Move();
    EXPECT_NEAR(static_cast<double>(m.Mower.Angle), static_cast<double>(above), 1e-15);
    EXPECT_EQ(m.Simulation.Time, 0);
}

TEST(Move, StuckMowerIssuesStartStopOnceThenStillPaints)
{
    LawnModel lawn({".......", "..###..", "..#.#..", "..###..", "......."});
    Model& m = lawn.model;
    m.Mower.X = 3;
    m.Mower.Y = 2;
    int commands = 0;
    // Starts at a value other than 0, so that a command that never ran cannot pass for one that
    // saw an unpainted picture.
    std::uint64_t mowedWhenCommanded = 99;
    m.hooks.startStop = [&] {
        ++commands;
        mowedWhenCommanded = m.picture.mowedPixels();
    };
    m.Mower.Move();
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(mowedWhenCommanded, 0u);
    EXPECT_EQ(m.Mower.X, 3);
    EXPECT_EQ(m.Mower.Y, 2);
    // All eight neighbours are obstacles, so no heading helps and the attempts run to their limit,
    // each one costing a step's time.
    EXPECT_NEAR(static_cast<double>(blockedAttempts(m)), TMower::MaxTurnAttempts, 1e-9);
    EXPECT_EQ(m.picture.pixel(3, 2), MowedLightColor);
    EXPECT_GE(m.Mower.Angle, 0);
    EXPECT_LE(m.Mower.Angle, pi * 2);
}

TEST(Move, StampsGoWhereTheMowerIsWhenTheStuckCommandReturns)
{
    LawnModel lawn({".......", "###....", "#.#....", "###....", "......."});
    Model& m = lawn.model;
    m.Mower.X = 1;
    m.Mower.Y = 2;
    // As a click during the command would: the mower is put elsewhere.
    m.hooks.startStop = [&] {
        m.Mower.X = 5;
        m.Mower.Y = 2;
    };
    m.Mower.Move();
    // The old spot stays unstamped although the attempts were made from there: the position for
    // painting is read after the command returns.
    EXPECT_EQ(m.picture.pixel(1, 2), 0x00FF00u);
    EXPECT_EQ(m.picture.pixel(5, 2), MowedLightColor);
}

TEST(Move, WithNoPictureTheFirstBlockedAttemptFails)
{
    Model model;
    model.Mower.Speed = 0.5L;
    // 0 / 0 is an invalid operation, while 20 / 0 below is a division by zero, hence two exception
    // types. Both are raised before the clock is advanced, as the last check shows.
    EXPECT_THROW(model.Mower.Move(), EInvalidOp); // 0 m over 0 pixels
    model.Area.Width = 20;
    EXPECT_THROW(model.Mower.Move(), EDivByZero);
    EXPECT_EQ(model.Simulation.Time, 0);
}

TEST(Move, PlacementClicksRepeatFromTheStartSeed)
{
    // Clicks before any run turn by draws from the generator's start seed,
    // so that they repeat at every program start.
    auto run = [](std::optional<std::uint32_t> seed) {
        LawnModel lawn({".......", ".......", "....#..", ".......", "......."});
        Model& m = lawn.model;
        if (seed)
            m.random.seed(*seed);
        m.Mower.X = 3;
        m.Mower.Y = 2;
        for (int i = 0; i < 50; ++i)
            m.Mower.Move();
        return std::make_tuple(m.Mower.X, m.Mower.Y, m.Mower.Angle, m.Simulation.Time);
    };
    EXPECT_EQ(run(std::nullopt), run(std::nullopt));
    EXPECT_EQ(run(std::nullopt), run(RandomGenerator::StartSeed));
    // Shows that the outcome depends on the seed; without it the two equalities above would also
    // hold if no draw were ever made.
    EXPECT_NE(run(std::nullopt), run(RandomGenerator::StartSeed + 1));
}
