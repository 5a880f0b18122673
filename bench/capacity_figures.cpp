// Figures of the capacity search on the sample garden (its station below
// the terrace door, an hour's battery that charges in an hour, 09:00-17:00,
// a 0.25 m cutter, grass that grows 4 mm a day, 14 days):
// - the runs the curve needs against the runs of the earlier search, a
//   bisection on the width for the largest lawn every one of 8 seeds keeps,
//   stopped when the widths that keep and do not lie within 2 % (4.04 % of
//   the area), with the curve asked for bounds as close;
// - the wall time of one search with 2 threads and with one per core, run
//   side by side.
// Prints a line per figure; takes some minutes.
#include "lawnio/lawnfile.h"
#include "runs/batchcapacity.h"
#include "runs/batchrunner.h"

#include <QString>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

BatchOptions gardenOptions()
{
    BatchOptions o;
    o.slope = false;
    o.steps = std::numeric_limits<std::uint64_t>::max();
    o.mower.cutWidth = 0.25L;
    o.mower.station = PicturePixel{115, 192};
    o.mower.battery = Battery{60, 60};
    o.mower.hours = *WorkingHours::parse("09:00-17:00");
    o.mower.growth = 4;
    o.days = 14;
    o.runs = 8;
    return o;
}

struct Bisection {
    long double width = 0; // metres; 0: none found
    std::uint64_t runs = 0;
    std::uint64_t widths = 0;
};

// The earlier search, as it was: does every seed keep the lawn this wide
// (stopping at the first that does not)? Doubling or halving from --width,
// then bisection to 2 % in width. The picture is scaled as it stands.
Bisection bisectEverySeed(const LawnPicture& lawn, BatchOptions o, Strategy strategy)
{
    Bisection b;
    o.strategies = {strategy};
    const auto keeps = [&](long double width) {
        ++b.widths;
        o.width = width;
        BatchRunner runner(lawn, o, {}, {});
        for (std::uint64_t i = 0; i < o.runs; ++i) {
            ++b.runs;
            if (!runner.take(i).keeps.value_or(false))
                return false;
        }
        return true;
    };
    long double lo = 0, hi = 0;
    const long double start = o.width;
    if (keeps(start)) {
        lo = start;
        hi = start * 2;
        for (int k = 0; k < 20 && keeps(hi); ++k) {
            lo = hi;
            hi *= 2;
        }
    } else {
        hi = start;
        lo = start / 2;
        for (int k = 1; !keeps(lo); ++k) {
            if (k == 3)
                return b;
            hi = lo;
            lo /= 2;
        }
    }
    while (hi / lo > 1.02L) {
        const long double mid = std::sqrt(lo * hi);
        if (keeps(mid))
            lo = mid;
        else
            hi = mid;
    }
    b.width = lo;
    return b;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main()
{
    const LawnPicture lawn =
        loadLawnPicture(QString::fromUtf8(VERDANO_EXAMPLES_DIR "/area2.bmp"));
    const long double pixels = static_cast<long double>(lawn.lawnPixels());
    const auto areaOf = [&](long double width) {
        return pixels * (width / lawn.width()) * (width / lawn.width());
    };

    for (const Strategy strategy : {Strategy::Random, Strategy::Lanes}) {
        const Bisection b = bisectEverySeed(lawn, gardenOptions(), strategy);
        std::printf("%s, bisection, 8 seeds: %.0f m2 (every seed keeps), %llu widths, %llu runs, "
                    "bracket 4.04 %% of the area\n",
                    strategyName(strategy), static_cast<double>(areaOf(b.width)),
                    static_cast<unsigned long long>(b.widths),
                    static_cast<unsigned long long>(b.runs));
        BatchOptions o = gardenOptions();
        o.runs = 64;
        o.capacityPrecision = 1.0404L - 1;
        const Capacity c = findCapacity(lawn, o, strategy);
        const auto bound = [](const std::optional<long double>& v) {
            return v ? static_cast<double>(*v) : std::nan("");
        };
        std::printf("%s, curve, at most 64 seeds an area, --precision 4.04: %.0f m2 (%.0f-%.0f, "
                    "%.1f %% of it), %zu areas, %llu runs\n",
                    strategyName(strategy), bound(c.area), bound(c.areaLow), bound(c.areaHigh),
                    (bound(c.areaHigh) - bound(c.areaLow)) / bound(c.area) * 100, c.curve.size(),
                    static_cast<unsigned long long>(c.runs));
        std::fflush(stdout);
    }

    // The wall time: the same search (random, at most 16 seeds an area).
    BatchOptions o = gardenOptions();
    o.runs = 16;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double wall[2] = {0, 0};
    const unsigned threads[2] = {2, cores};
    for (int k = 0; k < 2; ++k) {
        CapacityControl control;
        control.threads = threads[k];
        const auto start = std::chrono::steady_clock::now();
        const Capacity c = findCapacity(lawn, o, Strategy::Random, control);
        wall[k] = seconds(std::chrono::steady_clock::now() - start);
        std::printf("random, curve, at most 16 seeds an area, %u threads: %.1f s, %llu runs, "
                    "%.0f m2\n",
                    threads[k], wall[k], static_cast<unsigned long long>(c.runs),
                    c.area ? static_cast<double>(*c.area) : std::nan(""));
        std::fflush(stdout);
    }
    std::printf("wall time with 2 threads over %u: %.2fx\n", cores, wall[0] / wall[1]);
    return 0;
}
