#include "core/stopconditions.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

TEST(StopConditions, MowedPixelsForACoveragePercentage)
{
    constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t lawn;
        long double percent;
        std::uint64_t mowed;
    };
    const Case cases[] = {
        {200, 50, 100},
        {201, 50, 101},           // 100.5 rounds up
        {3, 99.5L, 3},            // 2.985 of 3
        {1000, 99.9L, 999},       // though 99.9 is no exact binary number
        {168963, 99, 167274},     // the sample garden: 167273.37
        {168963, 90, 152067},     // 152066.7
        {168963, 100, 168963},
        {0, 50, 0},               // no lawn: reached at once
        {500, 0, 0},
        {500, -5, 0},
        {500, 100.5L, Never},     // more than the lawn has
        {std::uint64_t{1} << 62, 100, std::uint64_t{1} << 62}, // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lawn << " px, " << double(c.percent) << " %");
        EXPECT_EQ(mowedPixelsFor(c.lawn, c.percent), c.mowed);
    }
    EXPECT_THROW(mowedPixelsFor(100, std::numeric_limits<long double>::quiet_NaN()),
                 std::invalid_argument);
}
