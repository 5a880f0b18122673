/*
 * Thins a stream of samples into a fixed array of time buckets while the run goes on. add() finds
 * a sample's bucket from its distance to the first sample and calls halve() until it fits;
 * points() then flattens the buckets into one curve ordered by step.
 */
#include "runs/coveragetrace.h"

#include "runs/batchrun.h"

#include <algorithm>
#include <cmath>

void CoverageTrace::Bucket::take(const Kept& k)
{
    if (!used) {
        used = true;
        first = last = low = high = k;
        return;
    }
    // Among samples with equal steps the earliest stays `first`, and through the >= below the
    // latest becomes `last`.
    if (k.steps < first.steps)
        first = k;
    if (k.steps >= last.steps)
        last = k;
    if (k.coverage < low.coverage)
        low = k;
    if (k.coverage > high.coverage)
        high = k;
}

void CoverageTrace::Bucket::merge(const Bucket& other)
{
    if (!other.used)
        return;
    if (!used) {
        *this = other;
        return;
    }
    // The extremes of two buckets together are among their own extremes, so taking these four
    // loses nothing.
    take(other.first);
    take(other.last);
    take(other.low);
    take(other.high);
}

void CoverageTrace::halve()
{
    // Merging in place works upwards: bucket k is written after 2k and 2k + 1 were read, and later
    // passes read beyond it.
    for (std::size_t k = 0; k < Buckets / 2; ++k) {
        Bucket merged = buckets_[2 * k];
        merged.merge(buckets_[2 * k + 1]);
        buckets_[k] = merged;
    }
    std::fill(buckets_.begin() + Buckets / 2, buckets_.end(), Bucket{});
    width_ *= 2;
}

void CoverageTrace::add(const RunSample& sample)
{
    const Kept k{sample.time, sample.steps, static_cast<double>(sample.coverage)};
    if (buckets_.empty()) {
        buckets_.resize(Buckets);
        origin_ = sample.time;
    }
    // The clock runs one way (backwards at a negative speed): the distance
    // from the first sample orders the buckets.
    const long double distance = std::fabs(sample.time - origin_);
    if (!std::isfinite(distance))
        return;
    std::size_t index = 0;
    if (distance > 0) {
        if (width_ == 0)
            width_ = distance;
        long double q = distance / width_;
        // With a width of 1 s, a sample at 3000 s gives q = 3000, then 1500, then 750 at a width
        // of 4 s, which fits.
        while (!(q < Buckets) && std::isfinite(width_)) {
            halve();
            q = distance / width_;
        }
        index = std::min(static_cast<std::size_t>(q), Buckets - 1);
    }
    buckets_[index].take(k);
}

std::vector<PlotPoint> CoverageTrace::points() const
{
    std::vector<Kept> kept;
    for (const Bucket& b : buckets_)
        if (b.used)
            kept.insert(kept.end(), {b.first, b.low, b.high, b.last});
    // Low and high may have come in either order, and one sample may fill several roles, hence the
    // sort and the removal of equal steps.
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.steps < b.steps; });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const Kept& a, const Kept& b) { return a.steps == b.steps; }),
               kept.end());
    std::vector<PlotPoint> points;
    points.reserve(kept.size());
    for (const Kept& k : kept)
        points.push_back({k.time, k.coverage});
    return points;
}
