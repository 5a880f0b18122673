#pragma once

#include "core/lawnpicture.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Model;

// The mower: where it is, where it heads, how fast it goes and how far it
// went. Positions are picture pixels, the heading radians from +X towards +Y
// (clockwise on screen).
class TMower {
public:
    static constexpr long double SlopeTurn = 0.005L; // radians of downhill drift per step
    static constexpr int MaxTurnAttempts = 73;       // candidate moves tried in one step
    static constexpr int TurnRange = 314;            // a turn is 0 .. 3.13 rad in hundredths
    // Pixels across the swath the two stamps cut along the picture's axes:
    // driving right, from a row above the mower to two below it.
    static constexpr int SwathPixels = 4;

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
    // Paints the cut at the mower's position: the fitted cutter's, or the
    // classic blue and light blue stamps.
    void Cut();
    // A stamp of `color`: rings of samples around a centre `distance` pixels
    // away in the direction Angle + `angleOffset`.
    void DrawStamp(TGraphicsColor color, long double angleOffset, long double distance,
                   long double radius);
    // Paints the pixel nearest to (x, y) unless it is off the picture or black.
    void PlotPixel(TGraphicsColor color, long double x, long double y);

private:
    friend class MowerStepper;
    friend class StampPainter;

    // Sine and cosine of the last argument they were taken of: a heading that
    // did not change since the last step costs no new ones.
    struct SinCos {
        long double arg = 0;
        long double sin = 0;
        long double cos = 1;
    };
    // The offsets (cos(a) * r, sin(a) * r) of a stamp's samples, for the
    // radius they were made for. They depend on nothing else, so they are
    // made once, with exactly the loop that defines them.
    struct Rings {
        long double radius = 0;
        std::size_t count = 0;
        std::array<long double, 64> dx{};
        std::array<long double, 64> dy{};
        // The samples are those of radius 1: the centre, and half and whole
        // pixels right, down, left and up (with the tiny cosines of pi/2 and
        // 3pi/2 and sine of pi). Unless the centre lies exactly halfway
        // between two pixels, such a stamp paints exactly the five-pixel plus
        // around the rounded centre.
        bool plus = false;
    };

    // Brings `slot` to `arg`; true when it had another argument.
    static bool takeSinCos(SinCos& slot, long double arg);
    const Rings& ringsFor(long double radius);
    // Paints the pixel (ix, iy) unless it is off the lawn area or black.
    void plotWhole(TGraphicsColor color, long long ix, long long iy);

    Model& model_;
    SinCos heading_;
    std::array<SinCos, 2> stampCentres_;
    std::size_t nextStampSlot_ = 0;
    Rings rings_;
    bool unitStampsArePluses_ = false; // the radius-1 stamp paints the plus
};
