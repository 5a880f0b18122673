#include "bmp_reader.h"
#include "core/model.h"
#include "core/trig.h"
#include "reference_mower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

namespace {

// A lawn crowded with obstacles: blocks, dots and narrow gaps, so that most
// steps turn several times and some get stuck.
LawnPicture denseLawn(int w, int h, int blocks, int dots)
{
    std::vector<TGraphicsColor> px(std::size_t(w) * h, 0x00C000);
    std::mt19937 g(12345);
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[std::size_t(y) * w + x] = 0;
    };
    for (int i = 0; i < blocks; ++i) {
        const int x0 = int(g() % w), y0 = int(g() % h), bw = 1 + int(g() % 12), bh = 1 + int(g() % 12);
        for (int y = y0; y < y0 + bh; ++y)
            for (int x = x0; x < x0 + bw; ++x)
                put(x, y);
    }
    for (int i = 0; i < dots; ++i)
        put(int(g() % w), int(g() % h));
    return LawnPicture(w, h, px);
}

LawnPicture lawnNamed(const std::string& name)
{
    if (name == "sample")
        return readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    if (name == "large")
        return denseLawn(3000, 2000, 3000, 20000);
    return denseLawn(160, 120, 60, 1500);
}

// Two models run beside the plain reference step: one makes its steps one
// Step at a time and is compared after every step, the other runs them in
// chunks of varying length through Advance (the loop that runs and batches
// spend their time in) and is compared after every chunk. Both must match
// the reference bit for bit: heading, position, clock, distance, the stuck
// steps, and at the end every pixel and the mowed set.
class Comparison {
public:
    Comparison(const LawnPicture& lawn, bool slope, std::uint32_t seed)
        : lawn_(lawn), ref_(lawn, Width, Speed, slope)
    {
        for (Model* m : {&single_, &chunked_}) {
            m->setPicture(lawn);
            m->Area.Width = Width;
            m->Mower.Speed = Speed;
            m->hooks.slope = slope;
            m->random.seed(seed);
        }
        single_.hooks.startStop = [this] { singleStuck_ = true; };
        chunked_.hooks.startStop = [this] { ++chunkedStuck_; };
        ref_.random.seed(seed);
    }

    // The placement click at (x, y) with heading `angle`.
    void place(long double x, long double y, long double angle = 0)
    {
        for (Model* m : {&single_, &chunked_}) {
            m->Mower.X = x;
            m->Mower.Y = y;
            m->Mower.Angle = angle;
            m->Mower.Move();
            m->Simulation.Stopped = false; // a run in progress
        }
        ref_.X = x;
        ref_.Y = y;
        ref_.Angle = angle;
        ref_.Move();
        chunkedStuck_ = 0;
        ASSERT_TRUE(same(single_, "placement"));
        ASSERT_TRUE(same(chunked_, "placement, chunked"));
    }

    void run(int steps)
    {
        std::mt19937 chunks(steps);
        int refStuck = 0;
        int done = 0;
        while (done < steps) {
            const int chunk = std::min<int>(steps - done, 1 + int(chunks() % 3000));
            const std::uint64_t made = chunked_.Simulation.Advance({std::uint64_t(chunk)});
            for (std::uint64_t i = 0; i < made; ++i) {
                singleStuck_ = ref_.stuck = false;
                single_.Simulation.Step();
                ref_.Step();
                refStuck += ref_.stuck;
                ASSERT_EQ(singleStuck_, ref_.stuck) << "step " << done + i + 1;
                ASSERT_TRUE(same(single_, "step " + std::to_string(done + i + 1)));
            }
            done += int(made);
            ASSERT_TRUE(same(chunked_, "chunk ending at step " + std::to_string(done)));
            ASSERT_EQ(chunkedStuck_, refStuck);
            // A chunk ends early only after a stuck step.
            if (made < std::uint64_t(chunk)) {
                ASSERT_TRUE(ref_.stuck);
            }
        }
        for (const Model* m : {&single_, &chunked_}) {
            for (std::size_t i = 0; i < ref_.pixels.size(); ++i) {
                const long long x = static_cast<long long>(i % lawn_.width());
                const long long y = static_cast<long long>(i / lawn_.width());
                ASSERT_EQ(m->picture.pixel(x, y), ref_.pixels[i]) << "pixel " << x << "," << y;
                ASSERT_EQ(m->picture.isMowed(x, y), bool(ref_.touched[i])) << "pixel " << x << "," << y;
            }
        }
        stuckSteps = refStuck;
    }

    int stuckSteps = 0;

private:
    static constexpr long double Width = 20, Speed = 0.5L;

    ::testing::AssertionResult same(const Model& m, const std::string& when) const
    {
        if (m.Mower.X == ref_.X && m.Mower.Y == ref_.Y && m.Mower.Angle == ref_.Angle &&
            m.Simulation.Time == ref_.Time && m.Mower.Path == ref_.Path)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "differs after " << when << ": x " << double(m.Mower.X) << " / "
               << double(ref_.X) << ", y " << double(m.Mower.Y) << " / " << double(ref_.Y)
               << ", angle " << double(m.Mower.Angle) << " / " << double(ref_.Angle);
    }

    const LawnPicture& lawn_;
    ReferenceMower ref_;
    Model single_;
    Model chunked_;
    bool singleStuck_ = false;
    int chunkedStuck_ = 0;
};

using Params = std::tuple<std::string, bool, std::uint32_t>;

class StepEquivalence : public ::testing::TestWithParam<Params> {};

} // namespace

TEST_P(StepEquivalence, OptimisedStepMatchesThePlainOneBitForBit)
{
    const auto& [lawnName, slope, seed] = GetParam();
    const LawnPicture lawn = lawnNamed(lawnName);
    const int steps = lawnName == "large" ? 100000 : 200000;

    // The placement: a lawn pixel chosen from the seed.
    std::mt19937 pick(seed);
    long long x = 0, y = 0;
    do {
        x = pick() % lawn.width();
        y = pick() % lawn.height();
    } while (lawn.pixel(x, y) == ObstacleColor);

    Comparison c(lawn, slope, seed);
    c.place(x, y);
    c.run(steps);
    RecordProperty("stuck_steps", c.stuckSteps);
}

INSTANTIATE_TEST_SUITE_P(Lawns, StepEquivalence,
                         ::testing::Combine(::testing::Values("sample", "dense"),
                                            ::testing::Bool(),
                                            ::testing::Values(5489u, 1u, 4000000000u)),
                         [](const auto& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_slope_" : "_flat_") +
                                    std::to_string(std::get<2>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(LargeLawn, StepEquivalence,
                         ::testing::Combine(::testing::Values("large"), ::testing::Bool(),
                                            ::testing::Values(5489u)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param) ? "slope" : "flat");
                         });

// The blue stamp's centre is found without a sine of its own, and taken
// the exact way only when it lies close to halfway between two pixels. Runs
// from positions that put the centre on, just beside, and around the margin
// of such a halfway point must paint exactly what the plain step paints.
TEST(StepEquivalence, StampCentresNearHalfwayBetweenPixels)
{
    const LawnPicture lawn(64, 64, 0x00C000);
    const long double pi = trig::Pi;
    const long double headings[] = {0, pi / 2, 1, 2.5L, 4, 5.9L, pi * 2};
    const long double offsets[] = {0, 0x1p-40L, -0x1p-40L, 0x1p-21L, -0x1p-21L,
                                   0x1p-20L, -0x1p-19L, 0x1p-12L, 1e-3L};
    for (const long double a : headings) {
        for (const long double d : offsets) {
            SCOPED_TRACE("heading " + std::to_string(double(a)) + ", offset " +
                         std::to_string(double(d)));
            // After the placement move the mower stands at (X, Y), heading a,
            // and its blue stamp lies at about (30.5 + d, 20.5 + d).
            const long double x = 30.5L + d - trig::cos(a + pi / 4) - trig::cos(a);
            const long double y = 20.5L + d - trig::sin(a + pi / 4) - trig::sin(a);
            Comparison c(lawn, false, 7);
            c.place(x, y, a);
            c.run(5);
        }
    }
    // The mower itself exactly halfway between two columns: heading down,
    // the tiny cosine of pi/2 leaves X at 30.5, and the light blue stamp on
    // the mower takes its lopsided shape.
    Comparison c(lawn, false, 7);
    c.place(30.5L, 20, pi / 2);
    c.run(5);
}

// Beyond 2^30 radians the sines of the processor lose the accuracy that the
// shortcut for the stamp centres relies on: such headings (a slope carries
// the heading ever further past 2 pi as it keeps driving clockwise) take the
// exact way.
TEST(StepEquivalence, HeadingsBeyondTheShortcutsRange)
{
    const LawnPicture lawn(200, 200, 0x00C000);
    for (const long double a : {0x1p30L - 1, 0x1p30L + 0.3L, 0x1p40L + 2, 0x1p62L}) {
        SCOPED_TRACE(std::to_string(double(a)));
        Comparison c(lawn, true, 11);
        c.place(100, 100, a);
        c.run(2000);
    }
}
