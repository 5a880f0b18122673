#include "runs/analysis.h"
#include "runs/resultsdb.h"
#include "runs/study.h"
#include "runs/studyrun.h"
#include "tests/runs/batch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

AnalysisSpec smallAnalysis(const std::string& lawnFile, bool station)
{
    AnalysisSpec job;
    job.run.lawn = lawnFile;
    job.run.lawnPath = lawnFile;
    job.run.width = 6;
    job.run.slope = false;
    job.run.steps = AnalysisSteps;
    job.run.every = 10000;
    job.run.mower.growth = 2400;
    job.run.mower.tolerance = 3;
    job.run.mower.keepPercent = 90;
    job.run.mower.cutWidth = 0.5L;
    if (station) {
        job.run.mower.station = PicturePixel{1, 1};
        job.run.mower.battery = Battery{30, 10};
        job.run.mower.hours = *WorkingHours::parse("08:00-12:00,13:00-18:00");
    }
    job.run.days = 3;
    job.seeds = 3;
    job.threads = 2;
    return job;
}

} // namespace

// Saved, the analysis is a study that asks for exactly its runs, and a
// results database that holds them with the lines the analysis gave: the
// study run again finds them all done.
TEST(Analysis, SavedStudyAsksForTheRunsItsDatabaseHolds)
{
    for (const bool station : {false, true}) {
        SCOPED_TRACE(station ? "with a station" : "without a station");
        TempDir dir;
        const std::string lawnFile = writeLawn(dir, "lawn.png",
                                               {"............", "............", "....##......",
                                                "....##......", "............", "............",
                                                "............", "............"});
        const AnalysisSpec job = smallAnalysis(lawnFile, station);
        AnalysisControl control;
        const Analysis analysis = runAnalysis(lawnFromRows({"............", "............",
                                                            "....##......", "....##......",
                                                            "............", "............",
                                                            "............", "............"}),
                                              job, control);
        ASSERT_EQ(analysis.error, "");
        ASSERT_FALSE(analysis.cancelled);
        ASSERT_EQ(analysis.strategies.size(), 2u);
        EXPECT_EQ(control.runsDone, 6u);
        EXPECT_EQ(control.dayEndsDone, 18u);
        for (const StrategyAnalysis& one : analysis.strategies) {
            ASSERT_EQ(one.runs.size(), 3u);
            EXPECT_EQ(one.trouble.dayEnds(), 9u);
            EXPECT_EQ(one.keptByDay().size(), 3u);
            EXPECT_EQ(one.tripsADay().has_value(), station);
        }
        const std::string studyFile = dir.file("question.toml");
        const std::string dbFile = dir.file("question.sqlite");
        saveAnalysis(analysis, studyFile, dbFile);

        const Study study = readStudy(studyFile);
        ResultsDb db(dbFile, true);
        std::set<std::string> asked, held;
        for (const RunSpec& run : study.runs)
            asked.insert(runKey(run));
        for (const std::string& key : db.runKeys())
            held.insert(key);
        EXPECT_EQ(asked.size(), 6u);
        EXPECT_EQ(asked, held);
        for (const RunSpec& run : study.runs) {
            const std::optional<RunRecord> record = db.run(runKey(run));
            ASSERT_TRUE(record);
            const StrategyAnalysis& one =
                *std::find_if(analysis.strategies.begin(), analysis.strategies.end(),
                              [&](const StrategyAnalysis& s) { return s.strategy == run.mower.strategy; });
            const RunResult& result = one.runs.at(run.seed - job.run.seed);
            EXPECT_EQ(record->line, runRecord(run, result).line);
        }
    }
}

// Cancelled, the analysis ends without waiting for its runs to end.
TEST(Analysis, CancelledBeforeItStartsRunsNothingToItsEnd)
{
    AnalysisSpec job = smallAnalysis("lawn.png", false);
    job.run.days = 1000;
    job.capacity = true;
    AnalysisControl control;
    control.cancel = true;
    const Analysis analysis = runAnalysis(LawnPicture(12, 8, 0x00FF00), job, control);
    EXPECT_TRUE(analysis.cancelled);
    EXPECT_EQ(control.runsDone, 0u);
    EXPECT_EQ(control.widthsTried, 0u);
}

// The cancel flag ends a run at its next stop: before its first step when
// set before, and at the stop after the one where it was set, with the run
// marked, whatever its strategy. (A worker's stops are at most a few
// thousand steps apart, so a flag set by the window ends it soon.)
TEST(Analysis, CancelFlagEndsARunAtItsNextStop)
{
    for (const Strategy strategy : Strategies) {
        SCOPED_TRACE(strategyName(strategy));
        RunSpec run;
        run.width = 6;
        run.slope = false;
        run.steps = AnalysisSteps;
        run.mower.strategy = strategy;
        run.mower.growth = 2400;
        run.mower.tolerance = 3;
        run.days = 100000;
        std::atomic<bool> cancel{true};
        RunKeep keep;
        keep.cancel = &cancel;
        const RunResult before = runOnce(LawnPicture(12, 8, 0x00FF00), run, keep);
        EXPECT_TRUE(before.cancelled);
        EXPECT_EQ(before.steps, 0u);

        cancel = false;
        std::uint64_t days = 0;
        keep.dayEnd = [&](const Model&, long double) {
            // Set at the tenth midnight: no eleventh day is run.
            if (++days == 10)
                cancel = true;
        };
        const RunResult during = runOnce(LawnPicture(12, 8, 0x00FF00), run, keep);
        EXPECT_TRUE(during.cancelled);
        EXPECT_EQ(during.grassDays.size(), 10u);
        EXPECT_EQ(during.error, "");
    }
}
