/*
 * Counts, for each lawn pixel, the day-ends that found its grass above the tolerance, and turns
 * the counts into shares, colours and a picture. The constructor marks which pixels are lawn;
 * addDayEnd then raises the counts and the number of day-ends, and share divides one by the other.
 * The size and the lawn marks change only when the map is assigned to or moved from, so width,
 * height and isLawn read them without the lock.
 */
#include "runs/troublemap.h"

#include "core/grass.h"
#include "core/model.h"

#include <QColor>

#include <algorithm>
#include <cmath>

TroubleMap::TroubleMap(const LawnPicture& lawn)
    : width_(static_cast<int>(lawn.width())), height_(static_cast<int>(lawn.height())),
      lawn_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0),
      counts_(lawn_.size(), 0)
{
    const TGraphicsColor* words = lawn.data();
    for (std::size_t i = 0; i < lawn_.size(); ++i)
        lawn_[i] = (words[i] & LawnPicture::ColorBits) != ObstacleColor;
}

// Members are filled in the body, not in an initialiser list, because the other map's lock must be
// held before they are read.
TroubleMap::TroubleMap(const TroubleMap& other)
{
    std::lock_guard lock(other.mutex_);
    width_ = other.width_;
    height_ = other.height_;
    lawn_ = other.lawn_;
    counts_ = other.counts_;
    dayEnds_ = other.dayEnds_;
}

TroubleMap& TroubleMap::operator=(const TroubleMap& other)
{
    // Without this the line below would lock one mutex twice. With two maps, scoped_lock avoids a
    // deadlock even when two threads assign in opposite directions.
    if (this == &other)
        return *this;
    std::scoped_lock lock(mutex_, other.mutex_);
    width_ = other.width_;
    height_ = other.height_;
    lawn_ = other.lawn_;
    counts_ = other.counts_;
    dayEnds_ = other.dayEnds_;
    return *this;
}

TroubleMap::TroubleMap(TroubleMap&& other) noexcept
    : width_(other.width_), height_(other.height_), lawn_(std::move(other.lawn_)),
      counts_(std::move(other.counts_)), dayEnds_(other.dayEnds_)
{
}

TroubleMap& TroubleMap::operator=(TroubleMap&& other) noexcept
{
    width_ = other.width_;
    height_ = other.height_;
    lawn_ = std::move(other.lawn_);
    counts_ = std::move(other.counts_);
    dayEnds_ = other.dayEnds_;
    return *this;
}

void TroubleMap::addDayEnd(const LawnPicture& lawn, const GrassClock& grass, long double clock)
{
    // The day's pixels first, outside the lock: the workers of a batch
    // then only wait for each other's additions.
    std::vector<std::uint32_t> above;
    above.reserve(counts_.size() / 8);
    const TGraphicsColor* words = lawn.data();
    for (std::size_t i = 0; i < counts_.size(); ++i)
        if ((words[i] & LawnPicture::ColorBits) != ObstacleColor && grass.aboveTolerance(i, clock))
            above.push_back(static_cast<std::uint32_t>(i));
    // Both change under one lock, so no reader sees a count above the number of day-ends, and a
    // share never exceeds 1.
    std::lock_guard lock(mutex_);
    for (const std::uint32_t i : above)
        ++counts_[i];
    ++dayEnds_;
}

void TroubleMap::addDayEnd(const Model& model, long double clock)
{
    addDayEnd(model.picture, model.grass, clock);
}

std::uint64_t TroubleMap::dayEnds() const
{
    std::lock_guard lock(mutex_);
    return dayEnds_;
}

std::uint64_t TroubleMap::count(int x, int y) const
{
    std::lock_guard lock(mutex_);
    return counts_[index(x, y)];
}

std::optional<long double> TroubleMap::share(int x, int y) const
{
    std::lock_guard lock(mutex_);
    if (!lawn_[index(x, y)] || dayEnds_ == 0)
        return std::nullopt;
    return static_cast<long double>(counts_[index(x, y)]) / static_cast<long double>(dayEnds_);
}

long double TroubleMap::worstShare() const
{
    std::lock_guard lock(mutex_);
    if (dayEnds_ == 0 || counts_.empty())
        return 0;
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i)
        if (lawn_[i])
            most = std::max(most, counts_[i]);
    return static_cast<long double>(most) / static_cast<long double>(dayEnds_);
}

QRgb troubleColour(long double share)
{
    // Stops of the scale, from never to always.
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr Stop Stops[] = {
        {0.0, 0xd9, 0xf0, 0xd3}, {0.25, 0xff, 0xe0, 0x66}, {0.5, 0xfd, 0x8d, 0x3c},
        {0.75, 0xe3, 0x1a, 0x1c}, {1.0, 0x67, 0x00, 0x0d}};
    const double s = std::clamp(static_cast<double>(share), 0.0, 1.0);
    for (std::size_t k = 1; k < std::size(Stops); ++k) {
        const Stop& a = Stops[k - 1];
        const Stop& b = Stops[k];
        // For 0.375 the first stop not below it is 0.5, so t is (0.375 - 0.25) / 0.25 = 0.5 and
        // the colour lies halfway: red 254, green 183, blue 81.
        if (s <= b.at) {
            const double t = (s - a.at) / (b.at - a.at);
            const auto mix = [t](int u, int v) {
                return static_cast<int>(std::lround(u + (v - u) * t));
            };
            return qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
        }
    }
    // After the clamp an ordinary share matches at the latest at 1.0, so only a NaN could get
    // here.
    return qRgb(Stops[4].r, Stops[4].g, Stops[4].b);
}

QImage troubleImage(const TroubleMap& map)
{
    QImage image(map.width(), map.height(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // Each share takes the lock by itself, so a picture of one moment needs a map that is no
    // longer fed, or a copy.
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if (const std::optional<long double> s = map.share(x, y))
                image.setPixel(x, y, troubleColour(*s));
    return image;
}
