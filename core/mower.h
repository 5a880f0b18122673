#pragma once

#include "core/lawnpicture.h"

class Model;

// The mower: where it is, where it heads, how fast it goes and how far it
// went. Positions are picture pixels, the heading radians from +X towards +Y
// (clockwise on screen).
class TMower {
public:
    static constexpr long double SlopeTurn = 0.005L; // radians of downhill drift per step
    static constexpr int MaxTurnAttempts = 73;       // candidate moves tried in one step
    static constexpr int TurnRange = 314;            // a turn is 0 .. 3.13 rad in hundredths

    explicit TMower(Model& model);
    TMower(const TMower&) = delete;
    TMower& operator=(const TMower&) = delete;

    long double X = 0;     // pixels, growing to the right
    long double Y = 0;     // pixels, growing downwards
    long double Angle = 0; // radians, 0 drives right, pi/2 drives down
    long double Speed = 0; // metres per second
    long double Path = 0;  // metres since the last reset

    // Heading back to 0, distance to 0; the position and speed stay.
    void Reset();
    // One step: drift downhill, find a free pixel ahead (turning at random at
    // edges and obstacles), move there and paint the cut.
    void Move();
    // A stamp of `color`: rings of samples around a centre `distance` pixels
    // away in the direction Angle + `angleOffset`.
    void DrawStamp(TGraphicsColor color, long double angleOffset, long double distance,
                   long double radius);
    // Paints the pixel nearest to (x, y) unless it is off the picture or black.
    void PlotPixel(TGraphicsColor color, long double x, long double y);

private:
    Model& model_;
};
