#include "bmp_reader.h"
#include "core/model.h"
#include "reference_mower.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

namespace {

// A lawn crowded with obstacles: blocks, dots and narrow gaps, so that most
// steps turn several times and some get stuck.
LawnPicture denseLawn()
{
    const int w = 160, h = 120;
    std::vector<TGraphicsColor> px(std::size_t(w) * h, 0x00C000);
    std::mt19937 g(12345);
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[std::size_t(y) * w + x] = 0;
    };
    for (int i = 0; i < 60; ++i) {
        const int x0 = int(g() % w), y0 = int(g() % h), bw = 1 + int(g() % 12), bh = 1 + int(g() % 12);
        for (int y = y0; y < y0 + bh; ++y)
            for (int x = x0; x < x0 + bw; ++x)
                put(x, y);
    }
    for (int i = 0; i < 1500; ++i)
        put(int(g() % w), int(g() % h));
    return LawnPicture(w, h, std::move(px));
}

LawnPicture lawnNamed(const std::string& name)
{
    if (name == "sample")
        return readBmp(std::string(VERDANO_EXAMPLES_DIR) + "/area2.bmp");
    return denseLawn();
}

using Params = std::tuple<std::string, bool, std::uint32_t>;

class StepEquivalence : public ::testing::TestWithParam<Params> {};

} // namespace

TEST_P(StepEquivalence, OptimisedStepMatchesThePlainOneBitForBit)
{
    const auto& [lawnName, slope, seed] = GetParam();
    const LawnPicture lawn = lawnNamed(lawnName);
    constexpr long double width = 20, speed = 0.5L;
    constexpr int steps = 200000;

    Model model;
    model.setPicture(lawn);
    model.Area.Width = width;
    model.Mower.Speed = speed;
    bool stuck = false;
    model.hooks.slope = slope;
    model.hooks.startStop = [&] { stuck = true; };
    ReferenceMower ref(lawn, width, speed, slope);

    // The placement: a lawn pixel chosen from the seed, then one move.
    std::mt19937 pick(seed);
    long long x = 0, y = 0;
    do {
        x = pick() % lawn.width();
        y = pick() % lawn.height();
    } while (lawn.pixel(x, y) == ObstacleColor);
    model.random.seed(seed);
    ref.random.seed(seed);
    model.Mower.X = ref.X = x;
    model.Mower.Y = ref.Y = y;
    model.Mower.Move();
    ref.Move();

    int stuckSteps = 0;
    for (int i = 0; i < steps; ++i) {
        stuck = ref.stuck = false;
        model.Simulation.Step();
        ref.Step();
        stuckSteps += stuck;
        const Model& m = model;
        if (m.Mower.X != ref.X || m.Mower.Y != ref.Y || m.Mower.Angle != ref.Angle ||
            m.Simulation.Time != ref.Time || m.Mower.Path != ref.Path || stuck != ref.stuck) {
            FAIL() << "differs after step " << i + 1 << ": x " << double(m.Mower.X) << " / "
                   << double(ref.X) << ", angle " << double(m.Mower.Angle) << " / "
                   << double(ref.Angle);
        }
    }
    for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
        const long long x = static_cast<long long>(i % lawn.width());
        const long long y = static_cast<long long>(i / lawn.width());
        ASSERT_EQ(model.picture.pixel(x, y), ref.pixels[i]) << "pixel " << i;
        ASSERT_EQ(model.picture.isMowed(x, y), bool(ref.touched[i])) << "pixel " << i;
    }
    RecordProperty("stuck_steps", stuckSteps);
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
