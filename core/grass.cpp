/*
 * Keeps the time of the last cut for each pixel and turns those times into heights, kept shares
 * and a percentile on request. start() fills the times, follow() hooks into a round cutter, and
 * from then on cuts overwrite entries while nothing is updated for growth. The pixels still under
 * the disc carry older times until settle() writes them, so it has to run before the reading
 * methods. These share one rule: age is the clock less base_ less the stored time, and a pixel is
 * kept while its age is at most tolerance / growth days.
 */
#include "core/grass.h"

#include "core/disccutter.h"
#include "core/lawnpicture.h"
#include "core/model.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The percentile's bins: a float height's bits without their lowest 16, so
// that each bin spans 2^-7 of its heights (8 exponent bits and the top 7 of
// the fraction; a height is never negative).
constexpr int BinShift = 16;
constexpr std::size_t Bins = std::size_t{1} << (32 - BinShift);

// Bit patterns of non-negative floats ascend with their values, so the bins lie in order of height
// and a bin's number shifted back is its lowest height.
float binEdge(std::size_t bin)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(bin << BinShift));
}

} // namespace

void GrassClock::start(const LawnPicture& lawn, long double growth, long double tolerance,
                       long double clock)
{
    growth_ = growth;
    tolerance_ = tolerance;
    width_ = lawn.width();
    height_ = lawn.height();
    base_ = clock;
    // Last cut tolerance / growth days ago, rounded towards now so that
    // the grass is not above the tolerance at the start.
    const long double ago = tolerance / growth * SecondsADay;
    float first = static_cast<float>(-ago);
    if (first < -ago)
        first = std::nextafter(first, 0.0f);
    times_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), first);
    // Until beforeCut arms the clock, pixels leaving the disc write nothing.
    cutTime_ = leaveTime_ = discTime_ = 0;
    armed_ = false;
}

void GrassClock::stop()
{
    // The swap frees the memory, which clear() would keep; the empty vector is also what makes
    // on() false.
    std::vector<float>().swap(times_);
    width_ = height_ = 0;
    follow(nullptr);
}

bool GrassClock::fits(const LawnPicture& lawn) const
{
    return on() && width_ == lawn.width() && height_ == lawn.height();
}

// Ages are untouched, so heights change at once: grass two days old goes from 6 to 10 mm when
// growth goes from 3 to 5.
void GrassClock::setRates(long double growth, long double tolerance)
{
    growth_ = growth;
    tolerance_ = tolerance;
}

// The cutter is not owned, and its callback holds this object's address. A cutter followed before
// must still exist here, since its callback is taken off first.
void GrassClock::follow(Cutter* cutter)
{
    auto* disc = dynamic_cast<DiscCutter*>(cutter);
    if (followed_ && followed_ != disc)
        followed_->onLeaving({});
    followed_ = disc;
    if (!disc)
        return;
    disc->onLeaving([this](long long y, long long left, long long right) {
        if (!armed_)
            return;
        float* row = times_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        // `right` is inclusive. With cuts at 10 s and then 12 s, a pixel that leaves during the
        // second was last under the disc at 10 s, which is what leaveTime_ holds by then.
        std::fill(row + left, row + right + 1, leaveTime_);
    });
}

void GrassClock::settle(const Model& model)
{
    if (!on() || !followed_ || model.cutter.get() != followed_ || !fits(model.picture))
        return;
    // These pixels are still under the disc, so they get the latest cut's time, not the one before
    // as leaving pixels do.
    followed_->forEachUnder(model.picture, [this](long long y, long long left, long long right) {
        float* row = times_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        std::fill(row + left, row + right + 1, discTime_);
    });
}

long double GrassClock::height(long long x, long long y, long double clock) const
{
    if (!on() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const float t = times_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)];
    const long double age = (clock - base_) - t;
    return age > 0 ? growth_ * (age / SecondsADay) : 0;
}

bool GrassClock::aboveTolerance(std::size_t i, long double clock) const
{
    // The same arithmetic as report()'s, so that a map of these pixels
    // agrees with the kept share to the pixel.
    const long double now = clock - base_;
    const long double keptAge = tolerance_ / growth_ * SecondsADay;
    long double age = now - times_[i];
    if (age < 0)
        age = 0;
    return !(age <= keptAge);
}

GrassReport GrassClock::report(const LawnPicture& lawn, long double clock,
                               const std::uint8_t* only) const
{
    GrassReport r;
    if (!fits(lawn))
        return r;
    const long double now = clock - base_;
    // A pixel is kept while its time since the cut is at most this.
    const long double keptAge = tolerance_ / growth_ * SecondsADay;
    const long double perSecond = growth_ / SecondsADay;
    std::vector<std::uint64_t> bins(Bins, 0);
    std::uint64_t lawnPixels = 0, kept = 0;
    long double sum = 0;
    const TGraphicsColor* words = lawn.data();
    const std::size_t n = times_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if ((words[i] & LawnPicture::ColorBits) == ObstacleColor || (only && only[i] == 0))
            continue;
        ++lawnPixels;
        long double age = now - times_[i];
        if (age < 0)
            age = 0;
        kept += age <= keptAge;
        const long double h = age * perSecond;
        sum += h;
        // A height of 1 has the bits 0x3F800000 and falls in bin 0x3F80, which spans 1 to
        // 1.0078125 and is reported as 1.00390625.
        ++bins[std::bit_cast<std::uint32_t>(static_cast<float>(h)) >> BinShift];
    }
    r.lawnPixels = lawnPixels;
    if (lawnPixels == 0)
        return r;
    r.kept = static_cast<long double>(kept) / static_cast<long double>(lawnPixels);
    r.meanHeight = sum / static_cast<long double>(lawnPixels);
    // The least height at or below which 99 % of the lawn is: the bin of
    // the pixel of that rank, and the middle of it.
    const auto rank = static_cast<std::uint64_t>(
        std::ceil(Percentile * static_cast<long double>(lawnPixels)));
    // Rounding up keeps the rank at 1 or more, so empty low bins cannot satisfy it; 250 pixels
    // give 247.5, hence rank 248.
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < Bins; ++b) {
        seen += bins[b];
        if (seen >= rank) {
            r.p99Height = b == 0 ? 0
                                 : (static_cast<long double>(binEdge(b)) + binEdge(b + 1)) / 2;
            break;
        }
    }
    return r;
}

GrassReport grassReport(Model& model)
{
    model.grass.settle(model);
    return model.grass.report(model.picture, model.Simulation.Clock());
}

bool keepsLawn(const std::vector<long double>& keptByDay, long double keepShare)
{
    if (keptByDay.empty())
        return false;
    // Compared before subtracting, as the unsigned size would wrap below 7; ten days start at
    // index 3.
    const std::size_t from = keptByDay.size() > 7 ? keptByDay.size() - 7 : 0;
    return std::all_of(keptByDay.begin() + static_cast<std::ptrdiff_t>(from), keptByDay.end(),
                       [keepShare](long double kept) { return kept >= keepShare; });
}

std::vector<long double> GrassClock::keptShares(const LawnPicture& lawn,
                                                const std::vector<std::uint8_t>& labels,
                                                std::size_t count, long double clock,
                                                const std::uint8_t* only) const
{
    // Slot 0 collects the pixels of no part and is never read out; part k counts in slot k + 1.
    std::vector<std::uint64_t> lawnPixels(count + 1, 0), kept(count + 1, 0);
    std::vector<long double> shares(count, 0);
    if (!fits(lawn) || labels.size() != times_.size())
        return shares;
    const long double now = clock - base_;
    const long double keptAge = tolerance_ / growth_ * SecondsADay;
    const TGraphicsColor* words = lawn.data();
    for (std::size_t i = 0; i < times_.size(); ++i) {
        if ((words[i] & LawnPicture::ColorBits) == ObstacleColor || labels[i] > count ||
            (only && !only[i]))
            continue;
        ++lawnPixels[labels[i]];
        // A cut after `clock` gives a negative age, which counts as kept without the clamp
        // report() needs for its heights.
        kept[labels[i]] += now - times_[i] <= keptAge;
    }
    for (std::size_t k = 0; k < count; ++k)
        if (lawnPixels[k + 1] > 0)
            shares[k] = static_cast<long double>(kept[k + 1]) / static_cast<long double>(lawnPixels[k + 1]);
    return shares;
}
