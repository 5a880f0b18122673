/*
 * Runs studies and capacity searches through their background starters and holds the results
 * against direct calls on the same input. Each starter returns a future, and get() waits for the
 * work to end. A shared JobControl carries the cancel flag in and the progress counts out, so the
 * tests set the flag before the start and read the counts after get().
 */
#include "runs/background.h"

#include "runs/batchoptions.h"
#include "runs/resultsdb.h"
#include "runs/study.h"
#include "tests/runs/batch_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Eight short runs on the post lawn: two cutters, four seeds.
std::vector<RunSpec> studyRuns(const TempDir& dir)
{
    writeLawn(dir, "lawn.bmp", PostLawn);
    return parseStudy("lawns = \"lawn.bmp\"\ncut_width = [\"none\", 0.5]\nsteps = 3000\n"
                      "seeds = {first = 1, count = 4}\n",
                      "s.toml", dir.path())
        .runs;
}

// A lawn that grows as fast as a small mower keeps it (as in the capacity
// search's own test).
RunSpec growingRun()
{
    RunSpec run;
    run.width = 3;
    run.slope = false;
    // The largest count there is, so the step limit does not end a run before its day is over.
    run.steps = std::numeric_limits<std::uint64_t>::max();
    run.mower.growth = 2400;
    run.mower.tolerance = 1;
    run.days = 1;
    return run;
}

} // namespace

// The window's study is the command line's: the same runs, written alike.
TEST(Background, AStudyWritesWhatTheStudyRunnerWrites)
{
    TempDir dir;
    const std::vector<RunSpec> runs = studyRuns(dir);
    {
        // The inner scope ends this object's life before the same file is opened again for the
        // comparison.
        ResultsDb db(dir.file("here.sqlite"));
        EXPECT_EQ(runStudy(runs, db, {}).written, runs.size());
    }
    const auto control = std::make_shared<JobControl>();
    const StudyOutcome outcome = startStudy(runs, dir.file("there.sqlite"), control).get();
    EXPECT_EQ(outcome.written, runs.size());
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(control->done, runs.size());
    EXPECT_EQ(control->all, runs.size());
    const ResultsDb here(dir.file("here.sqlite"), true), there(dir.file("there.sqlite"), true);
    ASSERT_EQ(here.runKeys().size(), runs.size());
    for (const std::string& key : here.runKeys()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(there.run(key));
        EXPECT_EQ(there.run(key)->line, here.run(key)->line);
        EXPECT_EQ(there.run(key)->samples, here.run(key)->samples);
    }
}

TEST(Background, AStudyCancelledStartsNoMoreRunsAndGoesOnLater)
{
    TempDir dir;
    const std::vector<RunSpec> runs = studyRuns(dir);
    const auto control = std::make_shared<JobControl>();
    // Set before the start, so the outcome does not depend on timing: not one run is written.
    control->cancel = true;
    const StudyOutcome stopped = startStudy(runs, dir.file("r.sqlite"), control).get();
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.written, 0u);
    // A new control is needed because the old one still has its flag set. The file is the same,
    // and all eight runs are left to do.
    const StudyOutcome rest =
        startStudy(runs, dir.file("r.sqlite"), std::make_shared<JobControl>()).get();
    EXPECT_EQ(rest.written, runs.size());
}

TEST(Background, ACapacitySearchIsTheCommandLines)
{
    const LawnPicture lawn(12, 8, 0x00FF00);
    BatchOptions options;
    // Assigns only the RunSpec part of the options; the members BatchOptions adds keep their
    // defaults until runs is set below.
    static_cast<RunSpec&>(options) = growingRun();
    options.runs = 2;
    const Capacity here = findCapacity(lawn, options, Strategy::Random, nullptr, nullptr);

    const auto control = std::make_shared<JobControl>();
    std::vector<std::string> lines;
    const Capacity there =
        startCapacity(lawn, growingRun(), 2, control,
                      [&lines](const std::string& line) { lines.push_back(line); })
            .get();
    ASSERT_TRUE(here.width && there.width);
    EXPECT_EQ(*there.width, *here.width);
    EXPECT_EQ(there.widthsTried, here.widthsTried);
    EXPECT_EQ(lines.size(), here.widthsTried);
    EXPECT_EQ(control->done, here.widthsTried);

    // Cancelled, it stops after the width it is trying.
    const auto stop = std::make_shared<JobControl>();
    // Even with the flag set beforehand one width is tried, so done ends at 1, and the
    // cancellation reaches the caller as an exception out of get().
    stop->cancel = true;
    auto cancelled = startCapacity(lawn, growingRun(), 2, stop);
    EXPECT_THROW(cancelled.get(), RunCancelled);
    EXPECT_EQ(stop->done, 1u);
}
