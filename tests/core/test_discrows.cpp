#include "core/discrows.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

void PrintTo(const DiscSpan& s, std::ostream* os)
{
    *os << "{" << s.left << ", " << s.right << "}";
}

namespace {

constexpr DiscRows::Set Sets[] = {DiscRows::Set::Sse2, DiscRows::Set::Avx2,
                                  DiscRows::Set::Avx512};

const char* nameOf(DiscRows::Set set)
{
    switch (set) {
    case DiscRows::Set::Sse2:
        return "SSE2";
    case DiscRows::Set::Avx2:
        return "AVX2";
    case DiscRows::Set::Avx512:
        return "AVX-512";
    }
    return "?";
}

// Row j's span by the definition, pixel by pixel in 80 bits: the columns i
// in [0, width) with (i - x)^2 + (j - y)^2 <= r2; none as {p, p - 1}.
DiscSpan definition(const DiscRows& d, long long j)
{
    const long double dy = static_cast<long double>(j) - d.y;
    const long double dy2 = dy * dy;
    const auto in = [&](long long i) {
        const long double dx = static_cast<long double>(i) - d.x;
        return dx * dx + dy2 <= static_cast<long double>(d.r2);
    };
    const long long width = static_cast<long long>(d.width);
    long long left = 0;
    while (left < width && !in(left))
        ++left;
    if (left == width)
        return {static_cast<int>(width), static_cast<int>(width - 1)};
    long long right = left;
    while (right + 1 < width && in(right + 1))
        ++right;
    return {static_cast<int>(left), static_cast<int>(right)};
}

struct Query {
    DiscRows disc;
    long long top, count;
};

// Discs of many sizes on lawns of many widths: centres anywhere around and
// beyond the picture's edges, a quarter of them on pixel centres or halfway
// points (where the ends fall on whole numbers and rows are left open), the
// rows from above the disc to below it, in groups of every length.
std::vector<Query> queries()
{
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Query> all;
    for (int n = 0; n < 3000; ++n) {
        const double width = std::floor(1 + unit(random) * (n % 3 == 0 ? 20 : 600));
        double r = n % 5 == 0 ? unit(random) * 2 : std::exp(unit(random) * 6) - 0.5;
        double x = -r - 3 + unit(random) * (width + 2 * r + 6);
        double y = -r - 3 + unit(random) * (2 * r + 300);
        if (n % 4 == 0) {
            x = std::round(x * 2) / 2;
            y = std::round(y * 2) / 2;
            r = std::round(r * 2) / 2 + 0.5;
        }
        const double reach = std::max(std::fabs(x), std::fabs(y)) + r + 3;
        const DiscRows disc{x, y, r * r, 0x1p-47 * reach * reach, width};
        const long long top = static_cast<long long>(std::floor(y - r)) - 2 + n % 3;
        const long long count = 1 + static_cast<long long>(2 * r) + n % 11;
        all.push_back({disc, top, count});
    }
    return all;
}

} // namespace

// Each instruction set gives the same spans and leaves the same rows open,
// and each span it gives is the definition's.
TEST(DiscRows, EverySetGivesTheDefinitionsSpans)
{
    const std::vector<Query> all = queries();
    std::size_t open = 0, rows = 0;
    std::vector<DiscSpan> plain, wide;
    for (const DiscRows::Set set : Sets) {
        SCOPED_TRACE(nameOf(set));
        const DiscRows::Measure measure = DiscRows::measure(set);
        if (!measure) {
            std::printf("(%s: not on this processor)\n", nameOf(set));
            continue;
        }
        for (std::size_t q = 0; q < all.size(); ++q) {
            const Query& c = all[q];
            SCOPED_TRACE(testing::Message() << "disc " << q << " at " << c.disc.x << ", " << c.disc.y
                                            << ", r^2 " << c.disc.r2 << ", width " << c.disc.width);
            const std::size_t count = static_cast<std::size_t>(c.count);
            plain.assign(count + DiscRows::Slack, {-7, -7});
            wide.assign(count + DiscRows::Slack, {-7, -7});
            const bool plainShut = DiscRows::measure(DiscRows::Set::Sse2)(c.disc, c.top, c.count,
                                                                          plain.data());
            const bool shut = measure(c.disc, c.top, c.count, wide.data());
            bool anyOpen = false;
            for (std::size_t k = 0; k < count; ++k) {
                const long long j = c.top + static_cast<long long>(k);
                ASSERT_EQ(wide[k], plain[k]) << "row " << j;
                if (wide[k].left == DiscRows::Open) {
                    anyOpen = true;
                    open += set == DiscRows::Set::Sse2;
                    continue;
                }
                rows += set == DiscRows::Set::Sse2;
                const DiscSpan exact = definition(c.disc, j);
                // Rows without pixels may differ in where they say none.
                if (exact.left > exact.right)
                    ASSERT_GT(wide[k].left, wide[k].right) << "row " << j;
                else
                    ASSERT_EQ(wide[k], exact) << "row " << j;
            }
            ASSERT_EQ(shut, !anyOpen);
            ASSERT_EQ(shut, plainShut);
        }
    }
    // The cases reach both kinds of rows.
    EXPECT_GT(open, 100u);
    EXPECT_GT(rows, 100000u);
}

TEST(DiscRows, TheWidestIsThere)
{
    EXPECT_NE(DiscRows::measure(DiscRows::widest()), nullptr);
    EXPECT_NE(DiscRows::measure(DiscRows::Set::Sse2), nullptr);
}
