/*
 * Checks a fresh model's state, what a reset clears, and how one clock step adds time and
 * distance. A step lasts Area.Width / Area.PixelWidth / Mower.Speed seconds, and the distance is
 * that time multiplied by the speed. The later tests drive this arithmetic to division by zero,
 * overflow and underflow, where a failed step must leave both totals as they were. Every test
 * builds its own model, so none depends on another's order.
 */
#include "core/errors.h"
#include "core/model.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

TEST(Model, StartsIdleAtTheOriginWithNothingSet)
{
    Model model;
    EXPECT_TRUE(model.Simulation.Stopped);
    EXPECT_EQ(model.Simulation.Time, 0);
    EXPECT_EQ(model.Mower.X, 0);
    EXPECT_EQ(model.Mower.Y, 0);
    EXPECT_EQ(model.Mower.Angle, 0);
    EXPECT_EQ(model.Mower.Speed, 0);
    EXPECT_EQ(model.Mower.Path, 0);
    EXPECT_EQ(model.Area.Width, 0);
    EXPECT_EQ(model.Area.PixelWidth, 0);
}

TEST(Model, ResetKeepsThePositionAndSpeedButNotTheHeadingClockOrDistance)
{
    LawnModel lawn(OpenLawn);
    Model& m = lawn.model;
    // Each field gets a value other than its starting one, so that a field Reset leaves alone can
    // be told from one it clears. The speed of 0.5 checked below comes from LawnModel's default.
    m.Mower.X = 3.25L;
    m.Mower.Y = 1.5L;
    m.Mower.Angle = 2;
    m.Mower.Path = 9;
    m.Simulation.Time = 17;
    m.Simulation.Stopped = false;

    m.Simulation.Reset();

    EXPECT_EQ(m.Mower.X, 3.25L);
    EXPECT_EQ(m.Mower.Y, 1.5L);
    EXPECT_EQ(m.Mower.Speed, 0.5L);
    EXPECT_EQ(m.Mower.Angle, 0);
    EXPECT_EQ(m.Mower.Path, 0);
    EXPECT_EQ(m.Simulation.Time, 0);
    EXPECT_TRUE(m.Simulation.Stopped);
}

TEST(AdvanceTime, DefaultLawnOf425PixelsAddsAboutATenthOfASecondPerStep)
{
    Model model;
    model.Area.Width = 20;
    model.Area.PixelWidth = 425;
    model.Mower.Speed = 0.5L;

    model.Simulation.AdvanceTime();
    // One step is 20 / 425 = 0.047 m, which takes 0.094 s at 0.5 m/s.
    EXPECT_NEAR(static_cast<double>(model.Simulation.Time), 20.0 / 425 / 0.5, 1e-15);
    EXPECT_NEAR(static_cast<double>(model.Mower.Path), 20.0 / 425, 1e-15);

    // Starts at 1 because one step was already taken above.
    for (int i = 1; i < 425; ++i)
        model.Simulation.AdvanceTime();
    // 425 steps cross the 20 m lawn once: 20 m at 0.5 m/s.
    EXPECT_NEAR(static_cast<double>(model.Simulation.Time), 40.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(model.Mower.Path), 20.0, 1e-12);
}

TEST(AdvanceTime, ZeroWidthAddsNothingAndNegativeSpeedStillAddsDistance)
{
    Model model;
    model.Area.PixelWidth = 425;
    model.Mower.Speed = 0.5L;
    model.Simulation.AdvanceTime();
    EXPECT_EQ(model.Simulation.Time, 0);
    EXPECT_EQ(model.Mower.Path, 0);

    model.Area.Width = 20;
    // The step's time turns negative, -0.094 s, and multiplying it by the negative speed gives a
    // positive 0.047 m.
    model.Mower.Speed = -0.5L;
    model.Simulation.AdvanceTime();
    EXPECT_LT(model.Simulation.Time, 0);
    EXPECT_NEAR(static_cast<double>(model.Mower.Path), 20.0 / 425, 1e-15);
}

TEST(AdvanceTime, SpeedChangeCountsFromTheNextStep)
{
    Model model;
    model.Area.Width = 20;
    model.Area.PixelWidth = 425;
    model.Mower.Speed = 0.5L;
    model.Simulation.AdvanceTime();
    const long double afterFirst = model.Simulation.Time;
    model.Mower.Speed = 1;
    model.Simulation.AdvanceTime();
    // At 1 m/s the second step takes 0.047 s, half the first, while both steps add the same
    // distance.
    EXPECT_NEAR(static_cast<double>(model.Simulation.Time - afterFirst), 20.0 / 425, 1e-15);
    EXPECT_NEAR(static_cast<double>(model.Mower.Path), 2 * 20.0 / 425, 1e-15);
}

// One failing step: time and path are the totals before the step and also those expected after it.
struct AdvanceTimeErrorCase {
    const char* name;
    long double width;
    int pixelWidth;
    long double speed;
    long double time;
    long double path;
    const char* message;
};

TEST(AdvanceTime, ArithmeticErrorsStoreNothing)
{
    // The messages follow the order of the divisions: 0 / 0 is an invalid operation, 20 / 0 a
    // division by zero, and LDBL_MAX / 1 / 0.5 an overflow. In the clock case the step itself
    // fits, and only adding it to LDBL_MAX overflows.
    const AdvanceTimeErrorCase cases[] = {
        {"zero width over no picture", 0, 0, 0.5L, 7, 3, "Invalid floating point operation"},
        {"width over no picture", 20, 0, 0.5L, 7, 3, "Division by zero"},
        {"zero speed", 20, 425, 0, 7, 3, "Division by zero"},
        {"zero step over zero speed", 0, 425, 0, 7, 3, "Invalid floating point operation"},
        {"step beyond the range", LDBL_MAX, 1, 0.5L, 7, 3, "Floating point overflow"},
        {"clock beyond the range", LDBL_MAX / 2, 1, 1, LDBL_MAX, 3, "Floating point overflow"},
        // The clock alone would fit; the distance overflows, and the clock
        // must not have moved either.
        {"distance beyond the range", LDBL_MAX / 2, 1, 1, 7, LDBL_MAX, "Floating point overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        model.Area.Width = c.width;
        model.Area.PixelWidth = c.pixelWidth;
        model.Mower.Speed = c.speed;
        model.Simulation.Time = c.time;
        model.Mower.Path = c.path;
        try {
            model.Simulation.AdvanceTime();
            // Records the failure without leaving the loop, so the totals are still compared and
            // the other cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Exact equality, since even a rounded or partly stored update would be wrong after an
        // error.
        EXPECT_EQ(model.Simulation.Time, c.time);
        EXPECT_EQ(model.Mower.Path, c.path);
    }
}

TEST(AdvanceTime, ErrorsHaveTheirOwnTypes)
{
    // Speed and PixelWidth are still 0 for the first two checks, so the width alone decides
    // between 20 / 0 and 0 / 0.
    Model model;
    model.Area.Width = 20;
    EXPECT_THROW(model.Simulation.AdvanceTime(), EDivByZero);
    model.Area.Width = 0;
    EXPECT_THROW(model.Simulation.AdvanceTime(), EInvalidOp);
    model.Area.Width = LDBL_MAX;
    model.Area.PixelWidth = 1;
    model.Mower.Speed = 0.5L;
    EXPECT_THROW(model.Simulation.AdvanceTime(), EOverflow);
}

TEST(AdvanceTime, TinyResultsAreNoError)
{
    Model model;
    model.Area.Width = LDBL_MIN;
    model.Area.PixelWidth = 425;
    // This needs the 80-bit long double's range; a 64-bit double cannot hold 1e4000.
    model.Mower.Speed = 1e4000L;
    // A pixel's time underflows below the smallest normal number: no
    // error, and a time and path that are tiny, not some other value.
    EXPECT_NO_THROW(model.Simulation.AdvanceTime());
    EXPECT_GE(model.Simulation.Time, 0);
    // The bounds accept zero as well as a subnormal number, so the test does not fix how the
    // underflow is rounded.
    EXPECT_LT(model.Simulation.Time, LDBL_MIN);
    EXPECT_TRUE(std::isfinite(model.Mower.Path));
    EXPECT_LE(model.Mower.Path, 1);
}
