#pragma once

#include "core/lawnpicture.h"

#include <QImage>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class GrassClock;
class Model;

// Where a lawn is not kept: for each pixel, how many of the day-ends seen
// found it above the tolerance (the pixels a day's kept share leaves out).
// Fed at each midnight of the runs of one question, from any thread: a
// batch's workers share one map.
class TroubleMap {
public:
    TroubleMap() = default;
    // A map of `lawn`'s size; its black pixels are no lawn and stay out.
    explicit TroubleMap(const LawnPicture& lawn);
    TroubleMap(const TroubleMap& other);
    TroubleMap& operator=(const TroubleMap& other);
    // Moved only while no other thread feeds either map.
    TroubleMap(TroubleMap&& other) noexcept;
    TroubleMap& operator=(TroubleMap&& other) noexcept;

    // One day-end: the grass of `lawn` at calendar time `clock` (seconds).
    // The grass must be settled and fit the lawn, which must be of the map's
    // size.
    void addDayEnd(const LawnPicture& lawn, const GrassClock& grass, long double clock);
    // The same for a model at a midnight of its run.
    void addDayEnd(const Model& model, long double clock);

    int width() const { return width_; }   // pixels
    int height() const { return height_; } // pixels
    std::uint64_t dayEnds() const;
    bool isLawn(int x, int y) const { return lawn_[index(x, y)] != 0; }
    // Day-ends at which the pixel (x, y) was above the tolerance.
    std::uint64_t count(int x, int y) const;
    // Their share of all day-ends, 0..1; none for a pixel that is no lawn
    // or before the first day-end.
    std::optional<long double> share(int x, int y) const;
    // The largest share over the lawn (0 before the first day-end).
    long double worstShare() const;

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> lawn_;     // 1 for a lawn pixel
    std::vector<std::uint32_t> counts_;  // row by row
    std::uint64_t dayEnds_ = 0;
    mutable std::mutex mutex_;
};

// The colour of a share 0..1 on the map's scale: pale green for never,
// through yellow and orange, to dark red for every day-end.
QRgb troubleColour(long double share);
// The map as a picture of its size: each lawn pixel in troubleColour of
// its share, the pixels that are no lawn black.
QImage troubleImage(const TroubleMap& map);
