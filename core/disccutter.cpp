#include "core/disccutter.h"

#include "core/model.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

DiscCutter::DiscCutter(long double diameter) : diameter_(diameter)
{
    if (!(diameter > 0) || !std::isfinite(diameter))
        throw std::invalid_argument("DiscCutter: the diameter must be a positive number");
}

long double DiscCutter::radiusPixels(const Model& model) const
{
    const long double metresPerPixel =
        model.Area.Width / static_cast<long double>(model.Area.PixelWidth);
    const long double radius = diameter_ / metresPerPixel / 2;
    return metresPerPixel > 0 && std::isfinite(radius) ? radius : 0;
}

long double DiscCutter::widthPixels(const Model& model) const
{
    return radiusPixels(model) * 2;
}

void DiscCutter::Cut(Model& model)
{
    const long double X = model.Mower.X;
    const long double Y = model.Mower.Y;
    if (!std::isfinite(X) || !std::isfinite(Y))
        return;
    LawnPicture& picture = model.picture;
    const long long width = std::min(model.Area.PixelWidth, picture.width());
    const long long height = std::min(model.Area.PixelHeight, picture.height());
    if (width <= 0 || height <= 0)
        return;
    const long double r = radiusPixels(model);
    const long double r2 = r * r;

    // Row by row: a square root gives each end of the row's span to within
    // a pixel or two, and the definition itself settles the last ones.
    // (Whole numbers come from the rounding that needs no change of the
    // x87 rounding mode: a ceil or a floor per row would cost more than
    // the row's pixels.)
    const long double top = std::max<long double>(std::ceil(Y - r), 0);
    const long double bottom = std::min<long double>(std::floor(Y + r), height - 1);
    const long long firstJ = top <= bottom ? trig::roundToInt(top) : 1;
    const long long lastJ = top <= bottom ? trig::roundToInt(bottom) : 0;
    const auto nearTo = [&](long double v) {
        return trig::roundToInt(std::clamp<long double>(v, -4, width + 3));
    };
    long long left = width, right = -1, firstRow = height, lastRow = -1;
    for (long long j = firstJ; j <= lastJ; ++j) {
        const long double dy = static_cast<long double>(j) - Y;
        const long double dy2 = dy * dy;
        if (dy2 > r2)
            continue;
        const auto inside = [&](long long i) {
            const long double dx = static_cast<long double>(i) - X;
            return dx * dx + dy2 <= r2;
        };
        const long double h = std::sqrt(r2 - dy2);
        long long lo = nearTo(X - h);
        long long hi = nearTo(X + h);
        while (lo > 0 && inside(lo - 1))
            --lo;
        while (lo <= hi && !inside(lo))
            ++lo;
        while (hi < width - 1 && inside(hi + 1))
            ++hi;
        while (hi >= lo && !inside(hi))
            --hi;
        lo = std::max(lo, 0LL);
        hi = std::min(hi, width - 1);
        if (lo > hi)
            continue;
        const std::size_t row =
            static_cast<std::size_t>(j) * static_cast<std::size_t>(picture.width());
        picture.mowRun(row + static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo + 1),
                       MowedColor);
        left = std::min(left, lo);
        right = std::max(right, hi);
        firstRow = std::min(firstRow, j);
        lastRow = std::max(lastRow, j);
    }

    // The nearest pixel, when the disc left it out.
    const long long nx = trig::roundToInt(X);
    const long long ny = trig::roundToInt(Y);
    if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
        const long double dx = static_cast<long double>(nx) - X;
        const long double dy = static_cast<long double>(ny) - Y;
        if (!(dx * dx + dy * dy <= r2)) {
            picture.mow(nx, ny, MowedColor);
            left = std::min(left, nx);
            right = std::max(right, nx);
            firstRow = std::min(firstRow, ny);
            lastRow = std::max(lastRow, ny);
        }
    }
    if (left <= right)
        picture.markChanged(left, firstRow, right, lastRow);
}
