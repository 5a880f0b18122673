/*
 * Pins down the exact text shown for times, calendar moments, distances and headings. Tables pair
 * a value with its text and a loop feeds each row to one formatting function, so a new edge case
 * is one more row. Values with no signed 64-bit result must throw EInvalidOp instead of giving
 * text. The last test compares the trig helpers with each other, without tolerance.
 */
#include "core/errors.h"
#include "core/readouts.h"
#include "core/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

struct ReadoutCase {
    long double value;
    const char* text;
};

TEST(Readouts, Time)
{
    // Rounding comes before the split into fields, so 59.5 becomes 60 and carries into the
    // minutes; splitting first would give 00:00:60.
    const ReadoutCase cases[] = {
        {0, "00:00:00"},
        {0.5L, "00:00:00"},   // halves go to even
        {1.5L, "00:00:02"},
        {58.5L, "00:00:58"},
        {59.5L, "00:01:00"},
        {3599.4L, "00:59:59"},
        {3600, "01:00:00"},
        {360000, "100:00:00"}, // hours are never cut
        {-65, "00:-01:-05"},   // truncating division: the sign goes with each field
        {-3600, "-01:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(timeReadout(c.value), c.text);
    }
}

TEST(Readouts, CalendarShowsTheDayAndTheMinuteBegun)
{
    // Days are floored, not truncated: -1 falls in the day before Day 1 with 86399 seconds of it
    // gone, which reads 23:59.
    const ReadoutCase cases[] = {
        {0, "Day 1, 00:00"},
        {59.999L, "Day 1, 00:00"},         // a clock shows the minute that has begun
        {9 * 3600, "Day 1, 09:00"},
        {86399.9L, "Day 1, 23:59"},
        {86400, "Day 2, 00:00"},
        {86400 + 14 * 3600 + 5 * 60, "Day 2, 14:05"},
        {7 * 86400, "Day 8, 00:00"},
        {-1, "Day 0, 23:59"},              // before the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(calendarReadout(c.value), c.text);
    }
    EXPECT_THROW(calendarReadout(0x1p63L), EInvalidOp);
    EXPECT_THROW(calendarReadout(std::nanl("")), EInvalidOp);
}

TEST(Readouts, Path)
{
    const ReadoutCase cases[] = {
        {0, "0 m"}, {12.4L, "12 m"}, {2.5L, "2 m"}, {3.5L, "4 m"}, {47059.2L, "47059 m"},
        {-0x1p63L, "-9223372036854775808 m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(pathReadout(c.value), c.text);
    }
}

TEST(Readouts, HeadingCountsAnticlockwiseFrom1To360)
{
    constexpr long double pi = trig::Pi;
    // The text is 360 degrees minus the angle within its turn: 0.1 radians is 5.73 degrees, and
    // 354.27 shows as 354. An angle of 0 must give 360, not 0.
    const ReadoutCase cases[] = {
        {0, "360 \u00b0"},
        {pi / 2, "270 \u00b0"},      // driving down the picture
        {pi, "180 \u00b0"},
        {pi * 3 / 2, "90 \u00b0"},   // driving up
        {pi * 2, "360 \u00b0"},
        {0.1L, "354 \u00b0"},
        {pi * 2 + 0.1L, "354 \u00b0"}, // past a full turn, as the slope can leave it
        {pi * 4 + 0.1L, "354 \u00b0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(angleReadout(c.value), c.text);
    }
}

TEST(Readouts, ValuesBeyond64BitsAreInvalid)
{
    // -2^63 - 1 needs a 64-bit mantissa; in a double it would round to -2^63, which is still
    // valid.
    const long double cases[] = {0x1p63L, 1e19L, -0x1p63L - 1, 1e4000L, NAN, INFINITY};
    for (long double v : cases) {
        SCOPED_TRACE(static_cast<double>(v));
        EXPECT_THROW(timeReadout(v), EInvalidOp);
        EXPECT_THROW(pathReadout(v), EInvalidOp);
    }
    EXPECT_THROW(angleReadout(1e4000L), EInvalidOp);
    EXPECT_EQ(pathReadout(0x1p63L - 1), "9223372036854775807 m");
}

TEST(Numbers, PiIsTheProcessorsAndFsincosMatchesFsinAndFcos)
{
    EXPECT_EQ(trig::Pi, trig::loadPi());
    const long double angles[] = {0, 0.005L, 1, trig::Pi / 4, trig::Pi, 6.3L, 100.25L};
    for (long double a : angles) {
        long double s, c;
        trig::sincos(a, s, c);
        EXPECT_EQ(s, trig::sin(a));
        EXPECT_EQ(c, trig::cos(a));
    }
    // Four quarter turns add up to exactly 2 pi: a stamp's ring has four samples.
    long double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum = sum + trig::Pi / 2;
    EXPECT_EQ(sum, trig::Pi * 2);
}
