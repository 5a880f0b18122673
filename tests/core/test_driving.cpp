// How the mower drives beyond its path: the time its turns take, the slope
// a metre, the checks of a mower's description and the figures a run is
// judged by.

#include "bmp_reader.h"
#include "core/coveragelaw.h"
#include "core/disccutter.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"
#include "core/trig.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long double Pi = trig::Pi;

long double degrees(long double d)
{
    return d / 180 * Pi;
}

// A rule that drives the poses it is given, one a step.
class ScriptedRule : public MovementRule {
public:
    struct Pose {
        long double x, y, angle;
    };
    explicit ScriptedRule(std::vector<Pose> poses) : poses_(std::move(poses)) {}
    void Prepare(const Model&) override {}
    bool Next(long double& x, long double& y, long double& angle) override
    {
        if (next_ == poses_.size())
            return false;
        x = poses_[next_].x;
        y = poses_[next_].y;
        angle = poses_[next_].angle;
        ++next_;
        return true;
    }
    std::string name() const override { return "scripted"; }

private:
    std::vector<Pose> poses_;
    std::size_t next_ = 0;
};

// A model on `rows` with the given turn time, fitted as the window and the
// batch fit theirs.
struct TurningModel : LawnModel {
    TurningModel(const std::vector<std::string>& rows, long double turnTime) : LawnModel(rows)
    {
        MowerSetup setup;
        setup.turnTime = turnTime;
        fitMowerSetup(model, setup);
        model.hooks.startStop = [] {};
    }
};

} // namespace

// Turns between a rule's steps take the turn time pro rata by the smaller
// angle between the headings; the mower starts heading 0 after a reset.
TEST(TurnTime, ARuleTurnsTakeTheirShareOfAHalfTurn)
{
    struct Case {
        const char* name;
        std::vector<long double> headings; // radians, one a step
        std::uint64_t turns;
        long double halfTurns;
    };
    const Case cases[] = {
        {"straight on", {0, 0, 0}, 0, 0},
        {"a quarter turn and back", {Pi / 2, Pi / 2, 0}, 2, 1},
        {"a U-turn", {Pi, Pi}, 1, 1},
        {"three quarters one way are a quarter the other", {Pi * 3 / 2}, 1, 0.5L},
        {"the short way across 0", {degrees(350), degrees(10)}, 2, 30.0L / 180},
    };
    constexpr long double Seconds = 4; // a half-turn
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const long double turnTime : {0.0L, Seconds}) {
            TurningModel lawn(OpenLawn, turnTime);
            Model& m = lawn.model;
            std::vector<ScriptedRule::Pose> poses;
            for (std::size_t i = 0; i < c.headings.size(); ++i)
                poses.push_back({static_cast<long double>(i + 1), 2, c.headings[i]});
            m.rule = std::make_unique<ScriptedRule>(poses);
            m.Simulation.Stopped = false;
            m.Simulation.Advance({100});
            const auto steps = static_cast<long double>(c.headings.size());
            const long double stepTime = (20.0L / 7) / 0.5L;
            EXPECT_EQ(m.Simulation.Turns, c.turns);
            EXPECT_NEAR(m.Simulation.TurnTime, turnTime * c.halfTurns, 1e-15L);
            EXPECT_NEAR(m.Simulation.Time, steps * stepTime + turnTime * c.halfTurns, 1e-14L);
            // Turning in place covers no distance.
            EXPECT_NEAR(m.Mower.Path, steps * 20 / 7, 1e-14L);
        }
    }
}

// A random step that meets an edge turns in place through all its
// attempts, each a draw r of 0 .. 313 turning r / 100 radians: one turn,
// whose time is its share of a half-turn. The move itself is the same.
TEST(TurnTime, ARandomStepAtAnEdgeIsOneTurnThroughAllItsAttempts)
{
    constexpr long double Seconds = 3;
    const long double stepTime = (20.0L / 7) / 0.5L;
    for (std::uint32_t seed = 5489; seed < 5497; ++seed) {
        SCOPED_TRACE(seed);
        TurningModel plain(OpenLawn, 0), turning(OpenLawn, Seconds);
        for (Model* m : {&plain.model, &turning.model}) {
            m->random.seed(seed);
            m->Mower.X = 6; // at the right edge, heading out of the picture
            m->Mower.Y = 2;
            m->Simulation.Step();
        }
        const Model &a = plain.model, &b = turning.model;
        EXPECT_EQ(b.Mower.X, a.Mower.X);
        EXPECT_EQ(b.Mower.Y, a.Mower.Y);
        EXPECT_EQ(b.Mower.Angle, a.Mower.Angle);
        // The distance follows from the clock's steps, rounded on another
        // base.
        EXPECT_NEAR(b.Mower.Path, a.Mower.Path, 1e-15L);
        EXPECT_EQ(a.Simulation.Turns, 1u);
        EXPECT_EQ(b.Simulation.Turns, 1u);
        EXPECT_EQ(a.Simulation.TurnTime, 0);
        // Each blocked attempt costs a pixel's time: so many draws were made.
        const long long attempts = std::llround(a.Simulation.Time / stepTime) - 1;
        ASSERT_GE(attempts, 1);
        RandomGenerator replay;
        replay.seed(seed);
        long double turned = 0;
        for (long long i = 0; i < attempts; ++i)
            turned += static_cast<long double>(replay.below(TMower::TurnRange)) / 100;
        EXPECT_NEAR(b.Simulation.TurnTime, Seconds * turned / Pi, 1e-15L);
        EXPECT_NEAR(b.Simulation.Time, a.Simulation.Time + b.Simulation.TurnTime, 1e-14L);
    }
    // A free step is no turn.
    TurningModel free(OpenLawn, Seconds);
    free.model.Mower.X = 3;
    free.model.Mower.Y = 2;
    free.model.Simulation.Step();
    EXPECT_EQ(free.model.Simulation.Turns, 0u);
    EXPECT_EQ(free.model.Simulation.TurnTime, 0);
}

// Over a long run the turn time changes nothing but the clock: the same
// positions, pixels and turns, the same distance but for the rounding of
// the clock's steps on another base, and the clock ahead by the turning
// time.
TEST(TurnTime, ALongRandomRunDrivesTheSameWithTurnsThatTakeTime)
{
    const LawnPicture garden = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    Model runs[2];
    for (int i = 0; i < 2; ++i) {
        Model& m = runs[i];
        m.setPicture(garden);
        m.Area.Width = 20;
        m.Mower.Speed = 0.5L;
        m.hooks.slope = true;
        MowerSetup setup;
        setup.turnTime = i == 0 ? 0 : 2.5L;
        fitMowerSetup(m, setup);
        m.hooks.startStop = [] {};
        m.random.seed(77);
        m.Simulation.Stopped = false;
        m.Simulation.Advance({200000});
    }
    const Model &plain = runs[0], &turning = runs[1];
    EXPECT_EQ(turning.Mower.X, plain.Mower.X);
    EXPECT_EQ(turning.Mower.Y, plain.Mower.Y);
    EXPECT_NEAR(turning.Mower.Path, plain.Mower.Path, plain.Mower.Path * 1e-12L);
    EXPECT_EQ(turning.picture.mowedPixels(), plain.picture.mowedPixels());
    EXPECT_EQ(turning.Simulation.Turns, plain.Simulation.Turns);
    EXPECT_GT(plain.Simulation.Turns, 1000u);
    EXPECT_GT(turning.Simulation.TurnTime, 0);
    EXPECT_NEAR(turning.Simulation.Time - turning.Simulation.TurnTime, plain.Simulation.Time,
                plain.Simulation.Time * 1e-12L);
}

// The drift a metre turns the heading by the same angle for the same
// distance at every resolution, and the mower follows the same curve (an
// arc of radius 1 / drift until it heads downhill); the classic slope
// turns by a fixed angle a step, a pixel, and so depends on the resolution.
TEST(SlopeDrift, TurnsAsMuchAMetreAtEveryResolution)
{
    constexpr long double Drift = 20; // degrees a metre
    constexpr long double Metres = 2; // driven
    const long double curvature = degrees(Drift);
    const long double turned = curvature * Metres;
    for (const int centimetres : {5, 2, 1}) {
        SCOPED_TRACE(testing::Message() << centimetres << " cm a pixel");
        const int pixels = 1000 / centimetres; // a 10 x 10 m lawn
        const long double metresPerPixel = static_cast<long double>(centimetres) / 100;
        const auto run = [&](std::optional<long double> drift) {
            auto m = std::make_unique<Model>();
            m->setPicture(LawnPicture(pixels, pixels, 0x00C000));
            m->Area.Width = 10;
            m->Mower.Speed = 0.5L;
            m->hooks.slope = true;
            MowerSetup setup;
            setup.slopeDrift = drift;
            fitMowerSetup(*m, setup);
            m->Mower.X = 1 / metresPerPixel; // 1 m in, 5 m down, heading right
            m->Mower.Y = 5 / metresPerPixel;
            m->Simulation.Stopped = false;
            m->Simulation.Advance({static_cast<std::uint64_t>(std::llround(Metres / metresPerPixel))});
            return m;
        };
        const auto drifting = run(Drift);
        EXPECT_NEAR(drifting->Mower.Angle, turned, 1e-15L);
        EXPECT_NEAR(drifting->Mower.Path, Metres, 1e-12L);
        // The arc, within a pixel: x = sin(a) / k, y = (1 - cos(a)) / k.
        const long double x = drifting->Mower.X * metresPerPixel - 1;
        const long double y = drifting->Mower.Y * metresPerPixel - 5;
        EXPECT_NEAR(x, std::sin(turned) / curvature, metresPerPixel);
        EXPECT_NEAR(y, (1 - std::cos(turned)) / curvature, metresPerPixel);

        const auto classic = run(std::nullopt);
        EXPECT_NEAR(classic->Mower.Angle, TMower::SlopeTurn * Metres / metresPerPixel, 1e-15L);
    }
}

// With the slope off a drift changes nothing: the classic run bit for bit.
TEST(SlopeDrift, NothingWithTheSlopeOff)
{
    const LawnPicture garden = readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    Model runs[2];
    for (int i = 0; i < 2; ++i) {
        Model& m = runs[i];
        m.setPicture(garden);
        m.Area.Width = 20;
        m.Mower.Speed = 0.5L;
        MowerSetup setup;
        if (i == 1)
            setup.slopeDrift = 5;
        fitMowerSetup(m, setup);
        m.random.seed(3);
        m.Simulation.Stopped = false;
        m.Simulation.Advance({50000});
    }
    EXPECT_EQ(runs[1].Mower.X, runs[0].Mower.X);
    EXPECT_EQ(runs[1].Mower.Angle, runs[0].Mower.Angle);
    EXPECT_EQ(runs[1].Simulation.Time, runs[0].Simulation.Time);
}

TEST(MowerSetup, EachFieldOutOfItsRangeIsNamed)
{
    using Field = ESetupError::Field;
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char* name;
        MowerSetup setup;
        std::optional<Field> field; // none: the setup is right
    };
    const auto with = [](auto change) {
        MowerSetup s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"the classic mower", {}, std::nullopt},
        {"turns of no time", with([&](MowerSetup& s) { s.turnTime = 0; }), std::nullopt},
        {"a negative turn time", with([&](MowerSetup& s) { s.turnTime = -1; }), Field::TurnTime},
        {"a turn time not a number", with([&](MowerSetup& s) { s.turnTime = nan; }), Field::TurnTime},
        {"an endless turn", with([&](MowerSetup& s) { s.turnTime = inf; }), Field::TurnTime},
        {"a level drift", with([&](MowerSetup& s) { s.slopeDrift = 0; }), std::nullopt},
        {"an uphill drift", with([&](MowerSetup& s) { s.slopeDrift = -0.5L; }), Field::SlopeDrift},
        {"a drift not a number", with([&](MowerSetup& s) { s.slopeDrift = nan; }), Field::SlopeDrift},
        {"three angles", with([&](MowerSetup& s) { s.laneAnglesDegrees = {0, 45, 90}; }), std::nullopt},
        {"an angle of the list endless",
         with([&](MowerSetup& s) { s.laneAnglesDegrees = {0, inf}; }), Field::LaneAngle},
        {"an edge pass", with([&](MowerSetup& s) { s.edgePass = true; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.field) {
            EXPECT_NO_THROW(checkMowerSetup(c.setup));
            continue;
        }
        try {
            checkMowerSetup(c.setup);
            ADD_FAILURE() << "accepted";
        } catch (const ESetupError& e) {
            EXPECT_EQ(e.field, *c.field);
        }
    }
}

// A random mower with an edge pass drives it by a rule that then leaves the
// run to the classic mower; lanes take their list of angles.
TEST(MowerSetup, RulesOfTheNewChoices)
{
    MowerSetup random;
    EXPECT_EQ(makeRule(random), nullptr);
    random.edgePass = true;
    const auto edge = makeRule(random);
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->classicAfter());
    EXPECT_EQ(edge->name(), "random");

    MowerSetup lanes;
    lanes.strategy = Strategy::Lanes;
    lanes.laneAngleDegrees = 0;
    lanes.laneAnglesDegrees = {0, 90};
    const auto rule = makeRule(lanes);
    auto* mower = dynamic_cast<LanesMower*>(rule.get());
    ASSERT_NE(mower, nullptr);
    EXPECT_FALSE(mower->classicAfter());
    EXPECT_EQ(mower->laneAngleRadians(), 0);
    mower->SessionEnded();
    EXPECT_EQ(mower->laneAngleRadians(), laneAngleFromDegrees(90));
}

// tau = A / (w v): a 20 x 15 m lawn at 0.5 m/s, cut by the classic stamps'
// 4 px at 5 cm (0.2 m), by a 0.25 m disc, and with part of it black.
TEST(CoverageLaw, IdealTimeIsTheAreaOverTheSwathAndTheSpeed)
{
    struct Case {
        const char* name;
        long double cut; // metres; 0: the classic stamps
        int blackRows;   // of the 300
        long double tau; // seconds
    };
    const Case cases[] = {
        {"classic stamps", 0, 0, 300 / (0.2L * 0.5L)},
        {"a 0.25 m disc", 0.25L, 0, 300 / (0.25L * 0.5L)},
        {"a third of it black", 0.25L, 100, 200 / (0.25L * 0.5L)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        LawnPicture lawn(400, 300, 0x00C000);
        for (int y = 0; y < c.blackRows; ++y)
            for (int x = 0; x < 400; ++x)
                lawn.setPixel(x, y, ObstacleColor);
        m.setPicture(std::move(lawn));
        m.Area.Width = 20;
        m.Mower.Speed = 0.5L;
        if (c.cut > 0)
            m.cutter = std::make_unique<DiscCutter>(c.cut);
        EXPECT_NEAR(idealTime(m), c.tau, c.tau * 1e-15L);
    }
    // Koopman's law: 90 % after tau ln 10, 99 % after tau ln 100.
    EXPECT_NEAR(randomLawTime(1000, 90), 2302.585092994045684L, 1e-12L);
    EXPECT_NEAR(randomLawTime(1000, 99), 4605.170185988091368L, 1e-12L);
    EXPECT_EQ(randomLawTime(1000, 0), 0);
}
