/*
 * Checks how many charges a mowing time needs and how long it takes with the charging included.
 * Charges fall only between runs, so a time that ends exactly with a run needs none after it.
 * Mowing time is in seconds but a battery's run and charge are in minutes, which the expected
 * values convert by hand.
 */
#include "core/battery.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

TEST(Battery, ChargesBetweenRunsAndCalendarTime)
{
    struct Case {
        long double seconds;
        Battery battery; // minutes
        std::uint64_t charges;
        long double calendar; // seconds
    };
    // The count is the runs begun, less one: 26000 s in runs of 5400 s is 4.8, so five runs and 4
    // charges. Half-minute runs split 90 s into three, giving 2 charges of 60 s each.
    const Case cases[] = {
        {0, {60, 30}, 0, 0},                  // nothing mowed
        {-10, {60, 30}, 0, -10},              // a clock run backwards charges nothing
        {1, {60, 30}, 0, 1},                  // within the first run
        {3600, {60, 30}, 0, 3600},            // exactly one full run
        {3600.5L, {60, 30}, 1, 3600.5L + 1800},
        {7200, {60, 30}, 1, 7200 + 1800},     // exactly two runs
        {7201, {60, 30}, 2, 7201 + 3600},
        {26000, {90, 0}, 4, 26000},           // charging takes no time
        {90, {0.5L, 1}, 2, 90 + 120},         // half-minute runs
        // A run so long its seconds overflow, or the quotient underflows.
        {1, {std::numeric_limits<long double>::max(), 30}, 0, 1},
        {1e-4000L, {1e4000L, 30}, 0, 1e-4000L},
    };
    for (const Case& c : cases) {
        // The casts to double affect only the printed text; the comparisons below use the full
        // long double values.
        SCOPED_TRACE(testing::Message() << double(c.seconds) << " s, run " << double(c.battery.run)
                                        << " min, charge " << double(c.battery.charge) << " min");
        EXPECT_EQ(batteryCharges(c.seconds, c.battery), c.charges);
        EXPECT_EQ(calendarTime(c.seconds, c.battery), c.calendar);
    }
}

TEST(Battery, RejectsWhatIsNoBattery)
{
    constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    // A run must be finite and above 0, while a charge of 0 is allowed, as in the table above, and
    // so is not listed here.
    const Battery bad[] = {{0, 30}, {-1, 30}, {nan, 30}, {inf, 30}, {60, -1}, {60, nan}, {60, inf}};
    for (const Battery& b : bad) {
        SCOPED_TRACE(testing::Message() << double(b.run) << ", " << double(b.charge));
        EXPECT_THROW(batteryCharges(100, b), std::invalid_argument);
        EXPECT_THROW(calendarTime(100, b), std::invalid_argument);
    }
    EXPECT_THROW(batteryCharges(nan, {60, 30}), std::invalid_argument);
    // With a good battery, an infinite time is an overflow, unlike NaN, which is an invalid
    // argument.
    EXPECT_THROW(batteryCharges(inf, {60, 30}), EOverflow);
}
