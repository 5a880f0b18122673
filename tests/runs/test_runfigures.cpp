#include "runs/runfigures.h"

#include "runs/batchreport.h"
#include "runs/study.h"
#include "tests/runs/batch_fixture.h"
#include "tests/runs/run_line_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Runs of every kind the run line has: plain, with a battery alone, with a
// station and a battery, on a lawn that grows; and made-up results at the
// edges of the figures' types.
std::vector<RunResult> results()
{
    std::vector<RunResult> out;
    RunSpec plain;
    plain.steps = 400;
    out.push_back(runOnce(lawnFromRows(PostLawn), plain));
    RunSpec lanes = plain;
    lanes.mower.strategy = Strategy::Lanes;
    lanes.mower.battery = Battery{1, 2};
    out.push_back(runOnce(lawnFromRows(PostLawn), lanes));
    RunSpec station = plain;
    station.mower.station = PicturePixel{0, 0};
    station.mower.battery = Battery{0.5L, 1};
    station.width = 2;
    out.push_back(runOnce(lawnFromRows(PostLawn), station));
    RunSpec grows = plain;
    grows.mower.growth = 5;
    grows.days = 2;
    grows.steps = std::numeric_limits<std::uint64_t>::max();
    grows.width = 1;
    out.push_back(runOnce(lawnFromRows(PostLawn), grows));
    // A body that the post parts from one side of the lawn: its reach, and
    // on a lawn that grows the whole lawn's kept share too.
    RunSpec body = plain;
    body.mower.bodyWidth = 6;
    body.mower.cutWidth = 4;
    body.atX = 1;
    body.atY = 1;
    body.steps = 50;
    out.push_back(runOnce(lawnFromRows(PostLawn), body));
    RunSpec bodyGrows = body;
    bodyGrows.mower.growth = 40;
    bodyGrows.days = 1;
    bodyGrows.steps = std::numeric_limits<std::uint64_t>::max();
    out.push_back(runOnce(lawnFromRows(PostLawn), bodyGrows));

    RunResult edges;
    edges.steps = std::numeric_limits<std::uint64_t>::max();
    edges.turns = std::uint64_t{1} << 63;
    edges.time = std::numeric_limits<long double>::infinity(); // its readout fails too
    edges.path = -0.0L;
    edges.x = std::numeric_limits<long double>::denorm_min();
    edges.t50 = 1e4000L;
    edges.battery = true;
    out.push_back(std::move(edges));
    return out;
}

} // namespace

// The database's figures are the run line's, read back by a reader of its
// own: each figure with its type, its exact value and its nulls.
TEST(RunFigures, TheDatabaseKeepsWhatTheRunLineSays)
{
    const std::vector<Field> inputs = {{"seed", std::int64_t{0}}, {"strategy", "random"}};
    std::string lines;
    for (const RunResult& run : results())
        lines += runJson(run) + "\n";
    for (const char* part : {"\"grass\":[{\"day\":1,", "\"travel_time\":", "\"battery_left\":",
                             "\"finished\":", "\"steps\":18446744073709551615", "\"time_text\":null",
                             "\"out_of_reach_pieces\":1", "\"lawn_kept\":"})
        EXPECT_NE(lines.find(part), std::string::npos) << part << " in\n" << lines;
    for (const RunResult& run : results()) {
        const std::string line = runJson(run);
        SCOPED_TRACE(line);
        EXPECT_EQ(figureFields(run, inputs), runFigures(line, inputs));
        EXPECT_EQ(figureDays(run), runDays(line));
    }
}

TEST(RunFigures, EachIsDeclaredOnceWithAUnitWhereItHasOne)
{
    // A name twice only where the two rows exclude each other (the
    // battery's charges and calendar time with a station and without).
    for (const RunResult& run : results()) {
        std::set<std::string> names;
        for (const RunFigure& f : runFigureList())
            if (!f.present || f.present(run))
                EXPECT_TRUE(names.insert(std::string(f.name)).second) << f.name;
    }
    for (const char* name : {"time", "t50", "t90", "t99", "calendar_time", "travel_time"})
        EXPECT_EQ(runFigure(name)->unit, "s") << name;
    for (const char* name : {"coverage", "kept", "lawn_coverage", "lawn_kept"})
        EXPECT_EQ(runFigure(name)->unit, "share") << name;
    for (const char* name : {"reachable_m2", "out_of_reach_m2", "edge_band_m2"})
        EXPECT_EQ(runFigure(name)->unit, "m2") << name;
}
