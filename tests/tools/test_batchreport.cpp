/*
 * Checks the text that batch runs report: single numbers, the line for one run and the summary
 * over several. The tests fill RunResult values by hand, so no mower is simulated and each
 * expected figure can be worked out on paper. Numbers are compared as long double, since reading
 * them as double would hide lost digits. A figure that does not exist is expected as null, whether
 * it is a single number, a run's time or a summary's mean.
 */
#include "tools/batchreport.h"

#include "batch_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <regex>

// 21 significant digits read back to the very same 80-bit value.
TEST(BatchReport, FloatsReadBackExactly)
{
    const long double values[] = {0.1L,
                                  1.0L / 3,
                                  20.0L / 425 / 0.5L * 1000001,
                                  -65.5L,
                                  LDBL_MAX,
                                  LDBL_MIN,
                                  std::numeric_limits<long double>::denorm_min(),
                                  6.283185307179586476925286766559L};
    for (const long double v : values) {
        const std::string text = formatFloat(v);
        SCOPED_TRACE(text);
        // Exact equality is meant here: a tolerance would let a dropped last digit pass.
        EXPECT_EQ(std::strtold(text.c_str(), nullptr), v);
    }
    // JSON has no literal for infinity or NaN, so both must become null to keep the line parsable.
    EXPECT_EQ(formatFloat(std::numeric_limits<long double>::infinity()), "null");
    EXPECT_EQ(formatFloat(std::numeric_limits<long double>::quiet_NaN()), "null");
}

// The keys, in the order users' scripts may rely on.
TEST(BatchReport, RunLineHasTheDocumentedKeysInOrder)
{
    RunResult run;
    run.t90 = 12.5L;
    const std::string line = runJson(run);
    std::vector<std::string> keys;
    // The colon must follow the closing quote, so a text value such as "00:00:00" is not taken for
    // a key.
    const std::regex key("\"([a-z0-9_]+)\":");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), key);
         it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    const std::vector<std::string> expected = {
        "seed",        "steps",        "stuck",    "time", "path", "x",   "y",
        "angle",       "lawn_pixels",  "mowed_pixels", "coverage", "t50", "t90", "t99",
        "time_text",   "path_text",    "angle_text"};
    EXPECT_EQ(keys, expected);
    // Only t90 was set above, so t50 shows how an unreached time is written.
    EXPECT_EQ(jsonField(line, "t50"), "null");
    EXPECT_EQ(jsonField(line, "t90"), "12.5");
    EXPECT_EQ(jsonField(line, "time_text"), "\"00:00:00\"");
    EXPECT_EQ(jsonField(line, "angle_text"), "\"360 \u00b0\"");
}

// Three runs with coverage 0.5, 0.7 and 0.9: mean 0.7 and sample standard
// deviation sqrt((0.04 + 0 + 0.04) / 2) = 0.2; t90 only where reached.
TEST(BatchReport, SummaryOverRuns)
{
    BatchSummary summary;
    const struct {
        long double coverage, time;
        std::optional<long double> t90;
        std::uint64_t steps;
    } runs[] = {{0.5L, 100, {}, 10}, {0.7L, 200, 30, 20}, {0.9L, 300, 50, 60}};
    for (const auto& r : runs) {
        RunResult run;
        run.coverage = r.coverage;
        run.time = r.time;
        run.t90 = r.t90;
        run.steps = r.steps;
        summary.add(run);
    }
    const std::string line = summary.json();
    EXPECT_EQ(jsonField(line, "runs"), "3");
    EXPECT_EQ(jsonNumber(line, "steps_mean"), 30);
    EXPECT_NEAR(jsonNumber(line, "coverage_mean"), 0.7L, 1e-18L);
    EXPECT_NEAR(jsonNumber(line, "coverage_sd"), 0.2L, 1e-18L);
    EXPECT_EQ(jsonNumber(line, "coverage_min"), 0.5L);
    EXPECT_EQ(jsonNumber(line, "coverage_max"), 0.9L);
    EXPECT_EQ(jsonNumber(line, "time_mean"), 200);
    // Two of the three runs have a t90: (30 + 50) / 2 = 40, and the deviation is sqrt((100 + 100)
    // / 1) = sqrt(200).
    EXPECT_EQ(jsonNumber(line, "t90_mean"), 40);
    EXPECT_NEAR(jsonNumber(line, "t90_sd"), std::sqrt(200.0L), 1e-15L);

    // One run without t90 leaves nothing to average, and a sample deviation needs two runs, as it
    // divides by n - 1.
    BatchSummary none;
    RunResult never;
    none.add(never);
    EXPECT_EQ(jsonField(none.json(), "t90_mean"), "null");
    EXPECT_EQ(jsonField(none.json(), "coverage_sd"), "null");
}
