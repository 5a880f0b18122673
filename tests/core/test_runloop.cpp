/*
 * Drives Simulation.Run to its end and checks when it refreshes, when it stops and what state it
 * leaves behind. Run does not return until the run is over, so the tests steer it from inside the
 * refresh hook, where they note the step count, call Stop, switch to fast mode or start another
 * run. A stuck mower and an error both end the run without a refresh.
 */
#include "core/errors.h"
#include "core/model.h"
#include "core/trig.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records after which step each refresh came.
struct RunRecorder {
    explicit RunRecorder(Model& m) : model(m)
    {
        // The hook keeps a pointer to this recorder, so the recorder must stay in place while the
        // model can refresh. A test that assigns its own hook replaces this one and has to record
        // the steps itself.
        m.hooks.refresh = [this] { refreshedAfter.push_back(steps()); };
    }
    int steps() const { return static_cast<int>(model.Simulation.StepCount); }
    Model& model;
    std::vector<int> refreshedAfter;
};

const std::vector<std::string> BigLawn(200, std::string(200, '.'));
// The middle pixel (3, 2) is lawn with black on all eight sides.
const std::vector<std::string> Enclosed = {".......", "..###..", "..#.#..", "..###..", "......."};

} // namespace

TEST(RunLoop, MakesAtLeastOneStepAndStopsAfterARefreshThatAsksTo)
{
    LawnModel lawn(OpenLawn);
    Model& m = lawn.model;
    RunRecorder rec(m);
    m.hooks.refresh = [&] {
        rec.refreshedAfter.push_back(rec.steps());
        m.Simulation.Stop();
    };
    m.Mower.X = 3;
    m.Mower.Y = 2;
    m.Simulation.Run();
    EXPECT_EQ(rec.steps(), 1);
    EXPECT_EQ(rec.refreshedAfter, std::vector<int>{1});
    EXPECT_TRUE(m.Simulation.Stopped);
    EXPECT_GT(m.Simulation.Time, 0);
}

TEST(RunLoop, FastModeRefreshesEvery2000StepsAndSwitchingStartsAFreshCount)
{
    LawnModel lawn(BigLawn);
    Model& m = lawn.model;
    RunRecorder rec(m);
    // The fast count starts at step 4, so the next refreshes fall on 4 + 2000 = 2004 and then
    // 4004.
    m.hooks.refresh = [&] {
        rec.refreshedAfter.push_back(rec.steps());
        // Switched on in the refresh after the fourth step, as a click would.
        if (rec.steps() == 4)
            m.hooks.fast = true;
        if (rec.refreshedAfter.size() == 6)
            m.Simulation.Stop();
    };
    m.Simulation.Run();
    EXPECT_EQ(rec.refreshedAfter, (std::vector<int>{1, 2, 3, 4, 2004, 4004}));
}

TEST(RunLoop, StuckMowerEndsTheRunAtOnceEvenInFastMode)
{
    LawnModel lawn(Enclosed);
    Model& m = lawn.model;
    RunRecorder rec(m);
    m.hooks.fast = true;
    m.Mower.X = 3;
    m.Mower.Y = 2;
    m.Simulation.Run();
    EXPECT_EQ(rec.steps(), 1);
    EXPECT_TRUE(rec.refreshedAfter.empty());
    EXPECT_TRUE(m.Simulation.Stopped);
    // 73 blocked attempts and the step itself.
    EXPECT_NEAR(static_cast<double>(m.Simulation.Time), 74 * (20.0 / 7 / 0.5), 1e-9);
}

TEST(RunLoop, ErrorLeavesTheLoopWithTheRunStillMarkedRunning)
{
    LawnModel lawn(OpenLawn, 20, 0);
    Model& m = lawn.model;
    RunRecorder rec(m);
    m.Mower.X = 3;
    m.Mower.Y = 2;
    EXPECT_THROW(m.Simulation.Run(), EDivByZero);
    EXPECT_FALSE(m.Simulation.Stopped);
    // The first step failed in its clock advance and does not count.
    EXPECT_EQ(rec.steps(), 0);
    // The move is not undone when the clock fails: X is already 3 + 1 = 4 while StepCount is still
    // 0.
    EXPECT_EQ(m.Mower.X, trig::cos(0.0L) + 3);
    EXPECT_TRUE(rec.refreshedAfter.empty());
}

TEST(RunLoop, StartStopDuringARefreshCanNestANewRun)
{
    // Two Start/Stop clicks in one refresh: the first stops, the second
    // starts a run inside the refresh; the outer loop ends after it.
    LawnModel lawn(BigLawn);
    Model& m = lawn.model;
    RunRecorder rec(m);
    int depth = 0;
    int innerSteps = 0;
    m.hooks.refresh = [&] {
        if (depth == 0 && rec.steps() == 3) {
            m.Simulation.Stop();
            // Raised before Run because the inner run calls this same hook; at depth 0 its
            // refreshes would miss the branch that stops it. Three outer and ten inner steps give
            // the 13 below.
            ++depth;
            m.Simulation.Run();
            --depth;
        } else if (depth == 1 && ++innerSteps == 10) {
            m.Simulation.Stop();
        }
    };
    m.Mower.X = 100;
    m.Mower.Y = 100;
    m.Simulation.Run();
    EXPECT_EQ(rec.steps(), 13);
    EXPECT_TRUE(m.Simulation.Stopped);
}

TEST(RunLoop, SameSeedSameRunInSeparateModels)
{
    auto run = [](std::uint32_t seed) {
        LawnModel lawn({".......", "..#....", ".......", "....#..", "......."});
        Model& m = lawn.model;
        m.random.seed(seed);
        int steps = 0;
        m.hooks.slope = true;
        m.hooks.refresh = [&] {
            if (++steps == 500)
                m.Simulation.Stop();
        };
        m.Simulation.Run();
        return std::vector<long double>{m.Mower.X, m.Mower.Y, m.Mower.Angle, m.Simulation.Time,
                                        m.Mower.Path};
    };
    EXPECT_EQ(run(7), run(7));
    // Without this, a run that ignored its seed would pass too.
    EXPECT_NE(run(7), run(8));
}
