#pragma once

class Model;

// What paints the cut lawn after each step, in place of the classic two
// stamps of TMower::Cut. It paints around the mower's X and Y through the
// lawn picture's mow(), never over black, so that coverage counts it the
// way it counts the stamps.
class Cutter {
public:
    virtual ~Cutter() = default;

    virtual void Cut(Model& model) = 0;

    // The width of the swath it cuts, in pixels at the model's scale now
    // (what a mower driving lanes spaces them by).
    virtual long double widthPixels(const Model& model) const = 0;
};
