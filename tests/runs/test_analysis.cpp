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
    AnalysisSpec spec;
    spec.run.lawn = lawnFile;
    spec.run.lawnPath = lawnFile;
    spec.run.width = 6;
    spec.run.slope = false;
    spec.run.steps = AnalysisSteps;
    spec.run.every = 10000;
    spec.run.mower.growth = 2400;
    spec.run.mower.tolerance = 3;
    spec.run.mower.keepPercent = 90;
    spec.run.mower.cutWidth = 0.5L;
    if (station) {
        spec.run.mower.station = PicturePixel{1, 1};
        spec.run.mower.battery = Battery{30, 10};
        spec.run.mower.hours = *WorkingHours::parse("08:00-12:00,13:00-18:00");
    }
    spec.run.days = 3;
    spec.seeds = 3;
    spec.threads = 2;
    return spec;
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
        const AnalysisSpec spec = smallAnalysis(lawnFile, station);
        AnalysisControl control;
        const Analysis analysis = runAnalysis(lawnFromRows({"............", "............",
                                                            "....##......", "....##......",
                                                            "............", "............",
                                                            "............", "............"}),
                                              spec, control);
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
            const RunResult& result = one.runs.at(run.seed - spec.run.seed);
            EXPECT_EQ(record->line, runRecord(run, result).line);
        }
    }
}

// Cancelled, the analysis ends without waiting for its runs to end.
TEST(Analysis, CancelledBeforeItStartsRunsNothingToItsEnd)
{
    AnalysisSpec spec = smallAnalysis("lawn.png", false);
    spec.run.days = 1000;
    spec.capacity = true;
    AnalysisControl control;
    control.cancel = true;
    const Analysis analysis = runAnalysis(LawnPicture(12, 8, 0x00FF00), spec, control);
    EXPECT_TRUE(analysis.cancelled);
    EXPECT_EQ(control.runsDone, 0u);
    EXPECT_EQ(control.widthsTried, 0u);
}
