#include "core/disccutter.h"
#include "core/model.h"
#include "core/mowersetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

// The mower's limits against the lawn it mows: a cutter no wider than the
// lawn, battery runs and charges of up to a year. A cutter that passes cuts
// a disc with a finite radius that is at most the picture's own width.
TEST(MowerSetup, LimitsAgainstTheLawn)
{
    using Field = ESetupError::Field;
    struct Case {
        const char* name;
        std::optional<long double> cutWidth; // metres
        std::optional<Battery> battery;      // minutes
        long double lawnWidth;               // metres
        long long pixelWidth;
        std::optional<Field> refused;
        std::string requirement;
    };
    // Limits are included: a 20 m cutter on a 20 m lawn passes, and so do 525600 minutes, which
    // are 365 * 24 * 60. In pixels, 1e4932 m would be 425 / 20 times larger and could overflow to
    // infinity, so it has to be refused before it is scaled.
    const Case cases[] = {
        {"the classic stamps", {}, {}, 20, 425, {}, ""},
        {"a 25 cm cutter", 0.25L, {}, 20, 425, {}, ""},
        {"as wide as the lawn", 20, {}, 20, 425, {}, ""},
        {"centimetres typed as metres", 30, {}, 20, 425, Field::CutWidth,
         "a width no wider than the lawn (20 m)"},
        {"a radius beyond the range", 1e4932L, {}, 20, 425, Field::CutWidth,
         "a width no wider than the lawn (20 m)"},
        {"a lawn of a tenth of a metre", 0.15L, {}, 0.1L, 7, Field::CutWidth,
         "a width no wider than the lawn (0.1 m)"},
        {"a lawn without a width", 1, {}, 0, 7, Field::CutWidth,
         "a width no wider than the lawn (0 m)"},
        {"a year's run and charge", {}, Battery{525600, 525600}, 20, 425, {}, ""},
        {"a run beyond a year", {}, Battery{525601, 30}, 20, 425, Field::BatteryRun,
         "a run time above 0 and up to a year (525600 minutes)"},
        {"a charge of 1e300 minutes", {}, Battery{30, 1e300L}, 20, 425, Field::BatteryCharge,
         "a charge time from 0 up to a year (525600 minutes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MowerSetup setup;
        setup.cutWidth = c.cutWidth;
        setup.battery = c.battery;
        try {
            checkMowerSetupFor(setup, c.lawnWidth, c.pixelWidth);
            EXPECT_FALSE(c.refused) << "accepted";
        } catch (const ESetupError& e) {
            // ASSERT leaves the test here when a refusal was not expected, because the next line
            // would read an empty optional.
            ASSERT_TRUE(c.refused) << e.requirement;
            EXPECT_EQ(e.field, *c.refused);
            EXPECT_EQ(e.requirement, c.requirement);
            // Refused widths must not reach the cutter below, whose bounds hold for accepted ones.
            continue;
        }
        if (c.cutWidth) {
            Model m;
            m.Area.Width = c.lawnWidth;
            m.Area.PixelWidth = c.pixelWidth;
            const long double width = DiscCutter(*c.cutWidth).widthPixels(m);
            EXPECT_GT(width, 0);
            // Equality is allowed for the cutter as wide as the lawn: 20 m at 425 pixels per 20 m
            // gives 425. The 25 cm cutter comes to about 5.3 pixels.
            EXPECT_LE(width, static_cast<long double>(c.pixelWidth));
        }
    }
}

// The grass's settings: a growth of none or of a rate a float time can
// hold, a tolerance above 0, a keep share in per cent.
TEST(MowerSetup, GrassSettingsInTheirRanges)
{
    using Field = ESetupError::Field;
    struct Case {
        const char* name;
        long double growth, tolerance, keep;
        std::optional<Field> refused;
    };
    const long double inf = std::numeric_limits<long double>::infinity();
    // A growth of 0 passes as no growth, although 0.0001 is refused as too small; 0.001 and 10000
    // are both accepted. The keep share includes 0 and 100, while the tolerance excludes 0 and
    // must be finite. NaN compares false with any number, so a check that just asks whether growth
    // is too low or too high would let it through. The refused rows have one bad value each, so
    // the order of the checks does not matter.
    const Case cases[] = {
        {"no growth, the defaults", 0, 10, 95, {}},
        {"4 mm a day", 4, 10, 95, {}},
        {"the slowest and the fastest", 0.001L, 10000, 100, {}},
        {"a keep share of 0", 4, 0.01L, 0, {}},
        {"negative growth", -1, 10, 95, Field::Growth},
        {"growth too slow for a float", 0.0001L, 10, 95, Field::Growth},
        {"growth beyond 10 m a day", 10001, 10, 95, Field::Growth},
        {"growth NaN", std::nanl(""), 10, 95, Field::Growth},
        {"a tolerance of 0", 4, 0, 95, Field::Tolerance},
        {"an infinite tolerance", 4, inf, 95, Field::Tolerance},
        {"a keep share above 100", 4, 10, 100.5L, Field::Keep},
        {"a negative keep share", 4, 10, -1, Field::Keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MowerSetup setup;
        setup.growth = c.growth;
        setup.tolerance = c.tolerance;
        setup.keepPercent = c.keep;
        try {
            checkMowerSetup(setup);
            EXPECT_FALSE(c.refused) << "accepted";
        } catch (const ESetupError& e) {
            ASSERT_TRUE(c.refused) << e.requirement;
            // Unlike the lawn test, this compares the field alone, so the wording of the
            // requirement can change freely here.
            EXPECT_EQ(e.field, *c.refused);
        }
    }
}

// The lanes' overlap is a share of the cut width: from none up to, but not
// including, all of it (lanes no distance apart would never end).
TEST(MowerSetup, LaneOverlapFromNoneToLessThanTheWholeCut)
{
    struct Case {
        long double overlap;
        bool accepted;
    };
    const long double inf = std::numeric_limits<long double>::infinity();
    const Case cases[] = {{10, true},   {0, true},     {99.9L, true}, {100, false},
                          {-0.5L, false}, {inf, false}, {std::nanl(""), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.overlap));
        MowerSetup setup;
        setup.laneOverlap = c.overlap;
        try {
            checkMowerSetup(setup);
            EXPECT_TRUE(c.accepted) << "accepted";
        } catch (const ESetupError& e) {
            EXPECT_FALSE(c.accepted) << e.requirement;
            EXPECT_EQ(e.field, ESetupError::Field::LaneOverlap);
        }
    }
}
