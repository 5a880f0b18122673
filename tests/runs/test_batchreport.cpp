/*
 * Builds run results by hand, turns them into JSON lines, summaries and CSV rows, and checks the
 * text that comes out; no lawn is mowed. Key order is checked by pulling the keys out of a line,
 * values by looking up single fields. In a summary the results go in one by one through add(), and
 * json() then gives the means and deviations over them. Two cases are kept apart throughout: a
 * figure that applies but has no value is written as null, while one that does not apply has no
 * key at all.
 */
#include "runs/batchreport.h"

#include "tests/runs/batch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <regex>

// 21 significant digits read back to the very same 80-bit value.
TEST(BatchReport, FloatsReadBackExactly)
{
    // Values that binary cannot hold exactly, one that it can, and the ends of the range: the
    // largest, the smallest normal and the smallest subnormal. The comparison has no tolerance, so
    // a single lost bit fails.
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
        EXPECT_EQ(std::strtold(text.c_str(), nullptr), v);
    }
    // JSON has no way to write infinity or NaN as a number, so both become null.
    EXPECT_EQ(formatFloat(std::numeric_limits<long double>::infinity()), "null");
    EXPECT_EQ(formatFloat(std::numeric_limits<long double>::quiet_NaN()), "null");
}

namespace {

// Gives the keys in the order they stand in the line. A match needs a quoted name directly
// followed by a colon, so a text value such as "00:00:00" is not taken for a key: its colons lie
// inside the quotes.
std::vector<std::string> keysOf(const std::string& line)
{
    std::vector<std::string> keys;
    const std::regex key("\"([a-z0-9_]+)\":");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), key);
         it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    return keys;
}

} // namespace

// The keys, in the order users' scripts may rely on: a lanes run says
// whether it drove its route to the end, a battery adds its figures.
TEST(BatchReport, RunLineHasTheDocumentedKeysInOrder)
{
    RunResult run;
    // Only t90 is given. t50 and t99 stay unset, yet their keys must still be in the line.
    run.t90 = 12.5L;
    const std::string line = runJson(run);
    const std::vector<std::string> expected = {
        "seed",        "strategy",     "steps",    "stuck", "time", "path", "turns", "turning_time", "x", "y",
        "angle",       "lawn_pixels",  "mowed_pixels", "coverage", "t50", "t90", "t99",
        "time_text",   "path_text",    "angle_text"};
    EXPECT_EQ(keysOf(line), expected);
    EXPECT_EQ(jsonField(line, "strategy"), "\"random\"");
    EXPECT_EQ(jsonField(line, "t50"), "null");
    EXPECT_EQ(jsonField(line, "t90"), "12.5");
    EXPECT_EQ(jsonField(line, "time_text"), "\"00:00:00\"");
    EXPECT_EQ(jsonField(line, "angle_text"), "\"360 \u00b0\"");

    RunResult lanes;
    lanes.strategy = Strategy::Lanes;
    lanes.finished = true;
    lanes.battery = true;
    lanes.charges = 3;
    lanes.calendarTime = 9000;
    std::vector<std::string> withAll = expected;
    // The order of the two inserts matters. The first puts "finished" at index 4, between "stuck"
    // and "time", which moves "time" to 5 and "path" to 6; the second then puts the battery keys
    // at 6, between those two.
    withAll.insert(withAll.begin() + 4, "finished");
    withAll.insert(withAll.begin() + 6, {"charges", "calendar_time"});
    const std::string lanesLine = runJson(lanes);
    EXPECT_EQ(keysOf(lanesLine), withAll);
    EXPECT_EQ(jsonField(lanesLine, "strategy"), "\"lanes\"");
    EXPECT_EQ(jsonField(lanesLine, "finished"), "true");
    EXPECT_EQ(jsonField(lanesLine, "charges"), "3");
    EXPECT_EQ(jsonField(lanesLine, "calendar_time"), "9000");

    // More charges than 64 bits hold: the figures are null, the run stands.
    RunResult beyond;
    beyond.battery = true;
    EXPECT_EQ(jsonField(runJson(beyond), "charges"), "null");
    EXPECT_EQ(jsonField(runJson(beyond), "calendar_time"), "null");
}

// Three runs with coverage 0.5, 0.7 and 0.9: mean 0.7 and sample standard
// deviation sqrt((0.04 + 0 + 0.04) / 2) = 0.2; t90 only where reached.
TEST(BatchReport, SummaryOverRuns)
{
    // The first run never reached 90 %, so the t90 figures rest on two runs: mean (30 + 50) / 2 =
    // 40 and deviation sqrt((100 + 100) / 1) = sqrt(200). The steps average over all three: (10 +
    // 20 + 60) / 3 = 30.
    BatchSummary summary(Strategy::Lanes);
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
    EXPECT_EQ(jsonField(line, "strategy"), "\"lanes\"");
    // An empty string from jsonField means the key is missing; a key without a value would give
    // "null".
    EXPECT_EQ(jsonField(line, "charges_mean"), "") << "no battery, no battery figures";
    EXPECT_EQ(jsonNumber(line, "steps_mean"), 30);
    EXPECT_NEAR(jsonNumber(line, "coverage_mean"), 0.7L, 1e-18L);
    EXPECT_NEAR(jsonNumber(line, "coverage_sd"), 0.2L, 1e-18L);
    EXPECT_EQ(jsonNumber(line, "coverage_min"), 0.5L);
    EXPECT_EQ(jsonNumber(line, "coverage_max"), 0.9L);
    EXPECT_EQ(jsonNumber(line, "time_mean"), 200);
    EXPECT_EQ(jsonNumber(line, "t90_mean"), 40);
    EXPECT_NEAR(jsonNumber(line, "t90_sd"), std::sqrt(200.0L), 1e-15L);

    // A single run has no sample deviation, as the divisor n - 1 would be 0, and with no t90
    // reached there is nothing to average. Both are null rather than 0.
    BatchSummary none;
    RunResult never;
    none.add(never);
    EXPECT_EQ(jsonField(none.json(), "strategy"), "\"random\"");
    EXPECT_EQ(jsonField(none.json(), "t90_mean"), "null");
    EXPECT_EQ(jsonField(none.json(), "coverage_sd"), "null");
}

// With a battery the summary adds the mean charges and calendar time, over
// the runs that have them, after the mean time.
TEST(BatchReport, SummaryWithABattery)
{
    // The third run has neither figure and is left out of the divisor: (1 + 3) / 2 = 2 charges and
    // (5400 + 12600) / 2 = 9000. Counted as zeros it would pull the means down to 4/3 and 6000.
    BatchSummary summary(Strategy::Random, true);
    const struct {
        std::optional<std::uint64_t> charges;
        std::optional<long double> calendar;
    } runs[] = {{1, 5400}, {3, 12600}, {{}, {}}};
    for (const auto& r : runs) {
        RunResult run;
        run.battery = true;
        run.charges = r.charges;
        run.calendarTime = r.calendar;
        summary.add(run);
    }
    const std::string line = summary.json();
    const std::vector<std::string> keys = keysOf(line);
    const auto at = std::find(keys.begin(), keys.end(), "time_mean");
    ASSERT_NE(at, keys.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 3),
              (std::vector<std::string>{"charges_mean", "calendar_time_mean"}));
    EXPECT_EQ(jsonField(line, "charges_mean"), "2");
    EXPECT_EQ(jsonField(line, "calendar_time_mean"), "9000");
}

// The ideal time tau of the first run, the random law's times to 90 and
// 99 % (tau ln 10 and tau ln 100) and the mean measured times over tau.
TEST(BatchReport, SummaryJudgesTheTimesByTheIdealTime)
{
    // The mean t90 is (2000 + 3000) / 2 = 2500, which over tau = 1000 gives 2.5. Only one run
    // reached 99 %, so t99 over tau is 5000 / 1000 = 5 and its deviation is null.
    BatchSummary summary;
    const struct {
        std::optional<long double> t90, t99;
    } runs[] = {{2000, 5000}, {3000, {}}, {{}, {}}};
    for (const auto& r : runs) {
        RunResult run;
        run.tau = 1000;
        run.t90 = r.t90;
        run.t99 = r.t99;
        summary.add(run);
    }
    const std::string line = summary.json();
    const std::vector<std::string> keys = keysOf(line);
    const auto at = std::find(keys.begin(), keys.end(), "t90_sd");
    ASSERT_NE(at, keys.end());
    // The range runs to the last key, so this also checks that nothing follows t99_over_tau.
    EXPECT_EQ(std::vector<std::string>(at + 1, keys.end()),
              (std::vector<std::string>{"t99_mean", "t99_sd", "tau", "law_t90", "law_t99",
                                        "t90_over_tau", "t99_over_tau"}));
    EXPECT_EQ(jsonNumber(line, "tau"), 1000);
    EXPECT_NEAR(jsonNumber(line, "law_t90"), 2302.585092994045684L, 1e-12L);
    EXPECT_NEAR(jsonNumber(line, "law_t99"), 4605.170185988091368L, 1e-12L);
    EXPECT_EQ(jsonNumber(line, "t90_over_tau"), 2.5L);
    EXPECT_EQ(jsonNumber(line, "t99_over_tau"), 5);
    EXPECT_EQ(jsonField(line, "t99_sd"), "null");

    // No lawn, no swath or no speed: no figures to judge by.
    BatchSummary none;
    none.add(RunResult{});
    EXPECT_EQ(jsonField(none.json(), "tau"), "null");
    EXPECT_EQ(jsonField(none.json(), "law_t90"), "null");
    EXPECT_EQ(jsonField(none.json(), "t90_over_tau"), "null");
}

TEST(BatchReport, RunLineAndSummaryWithAChargingStation)
{
    RunResult run;
    run.battery = true;
    run.charges = 2;
    run.calendarTime = 3 * 86400;
    StationResult day;
    day.figures.travelTime = 10;
    day.figures.chargingTime = 20;
    day.figures.waitingTime = 30;
    day.figures.tripsHome = 3;
    day.figures.charges = 2;
    day.calendarTime = 3 * 86400;
    // Three whole days have passed, so the text says day 4, and the 59 seconds are dropped, not
    // rounded up: 09:05.
    day.clock = 3 * 86400 + 9 * 3600 + 5 * 60 + 59; // day 4, 09:05:59
    day.batteryLeft = 0.5L;
    day.state = MowerState::GoingOut;
    run.station = day;
    const std::string line = runJson(run);
    const std::vector<std::string> expected = {
        "seed",          "strategy",    "steps",       "stuck",       "time",
        "travel_time",   "charging_time", "waiting_time", "calendar_time", "trips_home",
        "charges",       "battery_left", "state",       "calendar_text", "path",
        "turns",         "turning_time",   "x",           "y",           "angle",
        "lawn_pixels",   "mowed_pixels",
        "coverage",      "t50",         "t90",         "t99",         "time_text",
        "path_text",     "angle_text"};
    EXPECT_EQ(keysOf(line), expected);
    EXPECT_EQ(jsonField(line, "state"), "\"going out\"");
    EXPECT_EQ(jsonField(line, "calendar_text"), "\"Day 4, 09:05\"");
    EXPECT_EQ(jsonField(line, "battery_left"), "0.5");

    // Without a battery there are no charges.
    run.station->batteryLeft.reset();
    // The run's own battery flag is still true here; clearing the station's batteryLeft alone
    // takes both keys out of the line.
    const std::string noBattery = runJson(run);
    EXPECT_EQ(jsonField(noBattery, "charges"), "");
    EXPECT_EQ(jsonField(noBattery, "battery_left"), "");

    // The same run is added twice with two figures changed in between, so add() must take the
    // figures as they are at the call: trips (3 + 5) / 2 = 4 and battery (0.5 + 1) / 2 = 0.75. The
    // unchanged figures keep their value as the mean.
    BatchSummary summary(Strategy::Random, true, true);
    run.station->batteryLeft = 0.5L;
    summary.add(run);
    run.station->figures.tripsHome = 5;
    run.station->batteryLeft = 1;
    summary.add(run);
    const std::string json = summary.json();
    EXPECT_EQ(jsonField(json, "trips_home_mean"), "4");
    EXPECT_EQ(jsonField(json, "battery_left_mean"), "0.75");
    EXPECT_EQ(jsonField(json, "travel_time_mean"), "10");
    EXPECT_EQ(jsonField(json, "calendar_time_mean"), "259200");

    EXPECT_EQ(csvHeader(true), "run,strategy,seed,steps,time,path,coverage,calendar_time,state\n");
    RunSample sample;
    sample.steps = 4;
    sample.time = 1.5L;
    sample.calendarTime = 7;
    sample.state = MowerState::GoingHome;
    // Path and coverage were not set and are written as 0, so the row keeps as many columns as the
    // header.
    EXPECT_EQ(csvRow(2, "lanes", 9, sample), "2,lanes,9,4,1.5,0,0,7,going home\n");
}
