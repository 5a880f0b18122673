#pragma once

#include "core/cutter.h"

// A round cutter: a filled disc of the given diameter around the mower, at
// the lawn's scale (metres per pixel = Area.Width / Area.PixelWidth, read
// at every cut, so that an edit of the width counts at once).
//
// With the mower at (X, Y) and r the radius in pixels, the disc is the
// pixels (i, j) with (i - X)^2 + (j - Y)^2 <= r^2, in 80-bit arithmetic in
// that order, and always the pixel nearest to (X, Y) (halves to even), so
// that a cutter smaller than a pixel still cuts. On a lawn without a size
// (a width or picture width of 0, or less) it cuts that nearest pixel only.
// It paints MowedColor, never over black and never off the picture, each
// pixel once.
class DiscCutter : public Cutter {
public:
    // `diameter` in metres, a positive number (else std::invalid_argument).
    explicit DiscCutter(long double diameter);

    long double diameter() const { return diameter_; } // metres
    // The radius in pixels at the model's scale now; 0 on a lawn without a size.
    long double radiusPixels(const Model& model) const;

    void Cut(Model& model) override;
    long double widthPixels(const Model& model) const override;

private:
    long double diameter_;
};
