#include "runs/batchcapacity.h"

#include "core/errors.h"
#include "runs/batchreport.h"
#include "runs/batchrunner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The search gives up this many doublings or halvings of the width from
// --width. A halving doubles the steps of a day (a pixel is half as long),
// so the search goes down no further than an eighth of --width.
constexpr int MostDoublings = 20;
constexpr int MostHalvings = 3;
// Areas tried at most, whatever the precision asks.
constexpr std::size_t MostAreas = 64;
// Seeds an area gets at a time. Fixed, so that the answer does not depend
// on the machine's cores.
constexpr std::uint64_t SeedsAtATime = 8;
// z of a two-sided 95 % interval.
constexpr long double Z = 1.959963984540054L;

class ErrorOfRun : public Exception {
public:
    using Exception::Exception;
};

long double hoursADay(const WorkingHours& hours)
{
    if (hours.always())
        return 24;
    long double minutes = 0;
    for (const WorkingHours::Window& w : hours.windows())
        minutes += w.end - w.start;
    return minutes / 60;
}

// What the runs at one width gave.
struct Tally {
    std::uint64_t runs = 0;
    std::uint64_t keeping = 0;
    long double mowedMost = 0;
    long double leastKeptMost = 0;
    long double metresPerPixel = 0;
    // With a body: the lawn its cutter reaches at this width, m^2 (none
    // until a run tells).
    std::optional<long double> reachable;
};

// The curve over the widths tried, and where it crosses the confidence.
struct Reading {
    std::vector<CapacityPoint> curve;
    std::optional<std::size_t> answer; // the last point whose fit reaches it
    std::optional<std::size_t> low;    // the last point surely kept
    std::optional<std::size_t> high;   // the first point surely not kept
};

// How many times finer a picture of `metresPerPixel` is made so that a
// pixel is at most a fifth of the cut width.
long long finerBy(long double metresPerPixel, const BatchOptions& options)
{
    if (!options.mower.cutWidth)
        return 1;
    const long double most = *options.mower.cutWidth / 5;
    return metresPerPixel > most ? static_cast<long long>(std::ceil(metresPerPixel / most)) : 1;
}

} // namespace

namespace {

// A plan drawn again, scaled about its centre, at the resolution (or finer,
// where the resolution is more than a fifth of the cut width): its station,
// start, first guide wire and zones with it.
CapacityLawn planAt(const BatchOptions& options, long double width)
{
    CapacityLawn made{LawnPicture(), options, 0};
    long double resolution = options.resolution;
    if (options.mower.cutWidth && resolution > *options.mower.cutWidth / 5)
        resolution = *options.mower.cutWidth / 5;
    const QString name = QString::fromStdString(options.lawnPath.empty() ? options.lawn
                                                                         : options.lawnPath);
    PlanPicture drawn = rasterisePlan(*options.gardenPlan, static_cast<double>(resolution), name,
                                      options.maxPixels, static_cast<double>(width / options.width));
    made.options.width = drawn.width;
    made.metresPerPixel = resolution;
    if (drawn.station)
        made.options.mower.station = drawn.station;
    if (drawn.start) {
        made.options.atX = static_cast<std::int32_t>(drawn.start->x);
        made.options.atY = static_cast<std::int32_t>(drawn.start->y);
    }
    if (!options.mower.guide.empty() && !drawn.guides.empty() && drawn.station) {
        std::vector<PicturePixel> guide = drawn.guides.front();
        if (!(guide.front() == *drawn.station))
            guide.insert(guide.begin(), *drawn.station);
        made.options.mower.guide = std::move(guide);
    }
    if (options.zones)
        made.options.zones = std::make_shared<const ZoneMap>(drawn.zones);
    made.picture = std::move(drawn.picture);
    return made;
}

} // namespace

CapacityLawn capacityLawnAt(const LawnPicture& lawn, const BatchOptions& options,
                            long double width)
{
    if (options.gardenPlan)
        return planAt(options, width);
    CapacityLawn made{LawnPicture(), options, 0};
    made.options.width = width;
    const long double metresPerPixel = width / lawn.width();
    const long long k = finerBy(metresPerPixel, options);
    if (k == 1) {
        made.picture = lawn;
        made.metresPerPixel = metresPerPixel;
        return made;
    }
    const long long w = lawn.width() * k, h = lawn.height() * k;
    if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max() ||
        w * h > options.maxPixels)
        throw Exception("the lawn " + formatFloat(width) + " m wide needs its picture " +
                        std::to_string(k) + " times finer, so that a pixel is at most a fifth " +
                        "of the cut width: " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels, more than --max-pixels " + std::to_string(options.maxPixels));
    LawnPicture::Pixels pixels(static_cast<std::size_t>(w * h));
    for (long long y = 0; y < h; ++y)
        for (long long x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y * w + x)] = lawn.pixel(x / k, y / k);
    made.picture = LawnPicture(static_cast<int>(w), static_cast<int>(h), std::move(pixels));
    const auto middle = [k](long long v) { return v * k + k / 2; };
    made.options.atX = static_cast<std::int32_t>(std::clamp<long long>(
        middle(options.atX), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
    made.options.atY = static_cast<std::int32_t>(std::clamp<long long>(
        middle(options.atY), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
    if (options.mower.station)
        made.options.mower.station =
            PicturePixel{middle(options.mower.station->x), middle(options.mower.station->y)};
    for (PicturePixel& p : made.options.mower.guide)
        p = {middle(p.x), middle(p.y)};
    if (options.zones && options.zones->width == lawn.width() &&
        options.zones->height == lawn.height()) {
        ZoneMap zones = *options.zones;
        zones.width = static_cast<int>(w);
        zones.height = static_cast<int>(h);
        zones.labels.assign(static_cast<std::size_t>(w * h), 0);
        for (long long y = 0; y < h; ++y)
            for (long long x = 0; x < w; ++x)
                zones.labels[static_cast<std::size_t>(y * w + x)] =
                    options.zones->labels[static_cast<std::size_t>((y / k) * lawn.width() + x / k)];
        made.options.zones = std::make_shared<const ZoneMap>(std::move(zones));
    }
    made.metresPerPixel = width / static_cast<long double>(w);
    return made;
}

ShareInterval wilsonInterval(std::uint64_t keeping, std::uint64_t runs)
{
    if (runs == 0)
        return {0, 1};
    const long double n = static_cast<long double>(runs);
    const long double p = static_cast<long double>(keeping) / n;
    const long double z2 = Z * Z;
    const long double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const long double half = Z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    // At 0 and at all runs the interval ends at the share itself.
    return {keeping == 0 ? 0 : std::max<long double>(0, centre - half),
            keeping == runs ? 1 : std::min<long double>(1, centre + half)};
}

std::vector<long double> isotonicFit(const std::vector<std::uint64_t>& keeping,
                                     const std::vector<std::uint64_t>& runs)
{
    // Blocks of pooled points: their kept runs, runs and count of points.
    struct Block {
        long double kept, runs;
        std::size_t points;
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < keeping.size(); ++i) {
        blocks.push_back({static_cast<long double>(keeping[i]),
                          static_cast<long double>(runs[i]), 1});
        // Pool while a block keeps more than the one before it.
        while (blocks.size() > 1) {
            const Block& b = blocks.back();
            const Block& a = blocks[blocks.size() - 2];
            if (b.kept * a.runs <= a.kept * b.runs)
                break;
            const Block pooled{a.kept + b.kept, a.runs + b.runs, a.points + b.points};
            blocks.pop_back();
            blocks.back() = pooled;
        }
    }
    std::vector<long double> fit;
    for (const Block& b : blocks)
        fit.insert(fit.end(), b.points, b.runs > 0 ? b.kept / b.runs : 0);
    return fit;
}

Capacity findCapacity(const LawnPicture& lawn, const BatchOptions& options, Strategy strategy,
                      const CapacityControl& control)
{
    if (!options.mower.cutWidth)
        throw Exception("the capacity needs a cut width in metres: the classic stamps cut a "
                        "number of pixels, and the answer would follow the picture's resolution");
    Capacity capacity;
    capacity.strategy = strategy;
    const long double q = options.capacityConfidence;
    const long double precision = options.capacityPrecision;
    // The lanes mower draws no random numbers: one run tells all of an area.
    const bool exact = strategy == Strategy::Lanes;
    const std::uint64_t most = exact ? 1 : std::max<std::uint64_t>(1, options.runs);
    const std::uint64_t batch = exact ? 1 : std::min(most, SeedsAtATime);
    const long double pixels = static_cast<long double>(lawn.lawnPixels());
    const auto areaOf = [&](long double width) {
        const long double mpp = width / lawn.width();
        return pixels * mpp * mpp;
    };
    const auto cancelled = [&] {
        return control.cancel && control.cancel->load(std::memory_order_relaxed);
    };

    std::map<long double, Tally> tried; // by width
    const auto read = [&] {
        Reading r;
        std::vector<std::uint64_t> keeping, runs;
        for (const auto& [width, t] : tried) {
            CapacityPoint p;
            p.width = width;
            // With a body, the lawn it reaches: keeping is measured there.
            p.area = t.reachable ? *t.reachable : areaOf(width);
            p.runs = t.runs;
            p.keeping = t.keeping;
            const long double share = t.runs ? static_cast<long double>(t.keeping) / t.runs : 0;
            const ShareInterval in = exact ? ShareInterval{share, share}
                                           : wilsonInterval(t.keeping, t.runs);
            p.low = in.low;
            p.high = in.high;
            p.mowedMost = t.mowedMost;
            p.leastKeptMost = t.leastKeptMost;
            r.curve.push_back(p);
            keeping.push_back(t.keeping);
            runs.push_back(t.runs);
        }
        const std::vector<long double> fit = isotonicFit(keeping, runs);
        // A larger lawn keeps no better: what a point's interval says holds
        // for the smaller lawns (its low) and for the larger ones (its high).
        long double highest = 1;
        for (std::size_t i = 0; i < r.curve.size(); ++i) {
            r.curve[i].fit = fit[i];
            if (fit[i] >= q)
                r.answer = i;
            highest = std::min(highest, r.curve[i].high);
            if (highest < q && !r.high)
                r.high = i;
        }
        long double lowest = 0;
        for (std::size_t i = r.curve.size(); i-- > 0;) {
            lowest = std::max(lowest, r.curve[i].low);
            if (lowest >= q && !r.low)
                r.low = i;
        }
        return r;
    };
    const auto report = [&] {
        if (!control.progress)
            return;
        const Reading r = read();
        CapacityProgress p{strategy, tried.size(), capacity.runs, {}, {}};
        if (r.low)
            p.low = r.curve[*r.low].area;
        if (r.high)
            p.high = r.curve[*r.high].area;
        control.progress(p);
    };
    // Runs `count` more seeds at `width`.
    const auto run = [&](long double width, std::uint64_t count) {
        Tally& t = tried[width];
        CapacityLawn made = capacityLawnAt(lawn, options, width);
        made.options.strategies = {strategy};
        made.options.seed = options.seed + static_cast<std::uint32_t>(t.runs);
        made.options.runs = count;
        t.metresPerPixel = made.metresPerPixel;
        try {
            checkBatchMower(made.options, made.picture.width());
            checkBatchLawn(made.options, made.picture);
        } catch (const BatchUsageError&) {
            // A lawn narrower than the cutter, or one drawn so small that
            // the body does not fit where it starts: none to keep.
            t.runs += count;
            return;
        }
        // The runs in progress stop too when the search is cancelled.
        RunKeep keep;
        keep.cancel = control.cancel;
        BatchRunner runner(std::move(made.picture), made.options, keep, keep, control.threads);
        for (std::uint64_t i = 0; i < count && !cancelled(); ++i) {
            const RunResult r = runner.take(i);
            if (r.cancelled)
                break;
            // A lawn drawn so small (or a plan so scaled) that the mower
            // cannot get home, or its guide wire leaves where it fits:
            // not kept. Any other error ends the search.
            if (!r.error.empty() && !(r.stationError && width != options.width))
                throw ErrorOfRun("the run with seed " + std::to_string(r.seed) + " at " +
                                 formatFloat(width) + " m ended: " + r.error);
            ++t.runs;
            ++capacity.runs;
            if (r.reach)
                t.reachable = r.reach->reachable;
            t.keeping += r.keeps.value_or(false);
            if (r.lawnPixels > 0)
                t.mowedMost = std::max(t.mowedMost, static_cast<long double>(r.mowedPixels) /
                                                        static_cast<long double>(r.lawnPixels));
            long double least = 1;
            const std::size_t n = r.grassDays.size();
            for (std::size_t d = n > 7 ? n - 7 : 0; d < n; ++d)
                least = std::min(least, r.grassDays[d].kept);
            t.leastKeptMost = std::max(t.leastKeptMost, n ? least : 0);
            report();
        }
    };
    const auto share = [&](long double width) {
        const Tally& t = tried[width];
        return t.runs ? static_cast<long double>(t.keeping) / t.runs : 0;
    };

    if (lawn.lawnPixels() == 0) {
        capacity.noAnswer = "nothing is kept: the picture holds no lawn: every pixel is black";
        return capacity;
    }

    // A width kept by at least q of the runs, and one kept by fewer.
    const long double start = options.width;
    run(start, batch);
    if (share(start) >= q) {
        long double w = start;
        int k = 0;
        for (; k < MostDoublings && !cancelled(); ++k) {
            w *= 2;
            run(w, batch);
            if (share(w) < q)
                break;
        }
        if (k == MostDoublings) {
            capacity.curve = read().curve;
            capacity.cancelled = cancelled();
            capacity.noAnswer = "every lawn tried is kept, up to " + formatFloat(w) +
                                   " m wide: there is no largest";
            return capacity;
        }
    } else {
        long double w = start;
        int k = 0;
        for (; k < MostHalvings && !cancelled(); ++k) {
            w /= 2;
            run(w, batch);
            if (share(w) >= q)
                break;
        }
        if (k == MostHalvings) {
            const Reading r = read();
            capacity.curve = r.curve;
            capacity.cancelled = cancelled();
            const CapacityPoint& smallest = r.curve.front();
            const long double keep = options.mower.keepPercent;
            std::string why = "nothing is kept: no lawn tried is kept by " + formatFloat(q * 100) +
                              " % of the runs, down to " + formatFloat(smallest.width) +
                              " m wide (an eighth of --width): ";
            if (smallest.mowedMost * 100 < keep)
                why += "there the runs mowed at most " + formatFloat(smallest.mowedMost * 100) +
                       " % of the lawn, where --keep asks " + formatFloat(keep) +
                       " % kept: the rest is out of the mower's reach";
            else
                why += "there the most kept on the least kept of a run's last days was " +
                       formatFloat(smallest.leastKeptMost * 100) + " %, where --keep asks " +
                       formatFloat(keep) + " %";
            capacity.noAnswer = why;
            return capacity;
        }
    }

    // Narrow the crossing: a new area between the two around it while they
    // lie further apart than the precision, else more seeds where a share's
    // interval still holds the confidence, nearest the crossing first.
    while (!cancelled() && tried.size() < MostAreas) {
        const Reading r = read();
        // The fit pools shares that rise with the area, and may so move the
        // crossing off the areas tried: go on beyond them.
        if (!r.answer) {
            if (r.curve.front().width <= start / 8)
                break;
            run(r.curve.front().width / 2, batch);
            continue;
        }
        if (*r.answer + 1 == r.curve.size()) {
            run(r.curve.back().width * 2, batch);
            continue;
        }
        const CapacityPoint& in = r.curve[*r.answer];
        const CapacityPoint& out = r.curve[*r.answer + 1];
        if (r.low && r.high &&
            r.curve[*r.high].area - r.curve[*r.low].area <= precision * in.area)
            break;
        if (out.area / in.area - 1 > precision) {
            run(std::sqrt(in.width * out.width), batch);
            continue;
        }
        const long double crossing = std::log(in.area * out.area) / 2;
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < r.curve.size(); ++i) {
            const CapacityPoint& p = r.curve[i];
            if (p.runs >= most || p.low >= q || p.high < q)
                continue;
            if (!pick || std::abs(std::log(p.area) - crossing) <
                             std::abs(std::log(r.curve[*pick].area) - crossing))
                pick = i;
        }
        if (!pick)
            break; // every share that could still move has its most seeds
        const CapacityPoint& p = r.curve[*pick];
        run(p.width, std::min(batch, most - p.runs));
    }

    const Reading r = read();
    capacity.curve = r.curve;
    capacity.cancelled = cancelled();
    if (!r.answer) {
        capacity.noAnswer = "nothing is kept: no lawn tried is kept by " + formatFloat(q * 100) + " % of the runs";
        return capacity;
    }
    // Where the fit crosses the confidence, straight between the two areas
    // around it. The lanes mower's share jumps from all to none: its answer
    // is the largest area it kept.
    const CapacityPoint& in = r.curve[*r.answer];
    long double area = in.area;
    long double width = in.width;
    if (!exact && *r.answer + 1 < r.curve.size()) {
        const CapacityPoint& out = r.curve[*r.answer + 1];
        const long double along = (in.fit - q) / (in.fit - out.fit);
        area += along * (out.area - in.area);
        width += along * (out.width - in.width);
    }
    if (r.low)
        capacity.areaLow = std::min(area, r.curve[*r.low].area);
    if (r.high)
        capacity.areaHigh = std::max(area, r.curve[*r.high].area);
    capacity.area = area;
    // Without a body the area is the picture's lawn at the width; with one,
    // the reachable lawn does not grow with the square of the width.
    capacity.width = options.mower.bodyWidth ? width : std::sqrt(area / pixels) * lawn.width();
    capacity.height = capacity.width * lawn.height() / lawn.width();
    const long double metresPerPixel = capacity.width / lawn.width();
    // A plan is drawn at its resolution at every area.
    capacity.metresPerPixel = options.gardenPlan ? capacityLawnAt(lawn, options, capacity.width).metresPerPixel
                                                 : metresPerPixel / finerBy(metresPerPixel, options);
    capacity.m2PerWorkingHour = area / hoursADay(options.mower.hours);
    return capacity;
}

std::string capacityJson(const Capacity& c, const BatchOptions& options)
{
    const auto orNull = [](const std::optional<long double>& v) {
        return v ? formatFloat(*v) : std::string("null");
    };
    std::string s = "{\"capacity\":{\"strategy\":" + jsonString(strategyName(c.strategy)) +
                    ",\"confidence\":" + formatFloat(options.capacityConfidence) +
                    ",\"area\":" + orNull(c.area) + ",\"area_low\":" + orNull(c.areaLow) +
                    ",\"area_high\":" + orNull(c.areaHigh);
    if (c.area)
        s += ",\"width\":" + formatFloat(c.width) + ",\"height\":" + formatFloat(c.height) +
             ",\"pixel_size\":" + formatFloat(c.metresPerPixel) +
             ",\"m2_per_working_hour\":" + formatFloat(c.m2PerWorkingHour);
    else
        s += ",\"width\":null,\"height\":null,\"pixel_size\":null,\"m2_per_working_hour\":null,"
             "\"no_answer\":" + jsonString(c.noAnswer);
    if (c.cancelled)
        s += ",\"cancelled\":true";
    s += ",\"runs\":" + std::to_string(c.runs) + ",\"curve\":[";
    for (std::size_t i = 0; i < c.curve.size(); ++i) {
        const CapacityPoint& p = c.curve[i];
        s += std::string(i ? "," : "") + "{\"area\":" + formatFloat(p.area) +
             ",\"width\":" + formatFloat(p.width) + ",\"runs\":" + std::to_string(p.runs) +
             ",\"keeping\":" + std::to_string(p.keeping) + ",\"low\":" + formatFloat(p.low) +
             ",\"high\":" + formatFloat(p.high) + ",\"fit\":" + formatFloat(p.fit) + "}";
    }
    return s + "]}}";
}
