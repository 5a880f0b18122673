/*
 * Computes two reference times from the model's current scale, swath and speed, keeping no state;
 * idealTime's result serves as randomLawTime's tau.
 */
#include "core/coveragelaw.h"

#include "core/cutter.h"
#include "core/model.h"

#include <cmath>

long double idealTime(const Model& model, std::optional<std::uint64_t> lawnPixels)
{
    // Pixels count as square: the width alone sets the scale.
    const long double metresPerPixel =
        model.Area.Width / static_cast<long double>(model.Area.PixelWidth);
    const long double swathPixels =
        model.cutter ? model.cutter->widthPixels(model) : TMower::SwathPixels;
    // A / (w v) with A = pixels * m^2 and w = swath pixels * m.
    return static_cast<long double>(lawnPixels.value_or(model.picture.lawnPixels())) *
           metresPerPixel /
           (swathPixels * model.Mower.Speed);
}

long double randomLawTime(long double tau, long double percent)
{
    // 50 % gives tau ln 2, about 0.69 tau; the time grows without bound towards 100 %.
    return tau * std::log(100 / (100 - percent));
}
