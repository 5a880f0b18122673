#include "core/mower.h"

#include "core/model.h"
#include "core/trig.h"

TMower::TMower(Model& model) : model_(model)
{
    Reset();
}

void TMower::Reset()
{
    Angle = 0;
    Path = 0;
}

void TMower::Move()
{
    constexpr long double pi = trig::Pi;
    const TArea& area = model_.Area;

    // The slope pulls the heading towards pi/2, straight down the picture.
    // No wrap follows: a heading just below 2*pi is carried past it.
    if (model_.hooks.slope && model_.hooks.slope()) {
        if (Angle < pi / 2)
            Angle = Angle + SlopeTurn;
        else if (Angle < pi)
            Angle = Angle - SlopeTurn;
        else if (Angle < pi * 3 / 2)
            Angle = Angle - SlopeTurn;
        else
            Angle = Angle + SlopeTurn;
    }

    long double nx = 0;
    long double ny = 0;
    int attempt = 0;
    while (attempt < MaxTurnAttempts) {
        nx = trig::cos(Angle) * 1 + X;
        ny = trig::sin(Angle) * 1 + Y;
        // The range test takes the unrounded candidate: one in the last half
        // pixel before the right or bottom edge rounds to just outside the
        // picture, reads as not black, and is free.
        bool blocked = !(area.PixelWidth > nx) || !(area.PixelHeight > ny) || nx < 0 || ny < 0;
        if (!blocked)
            blocked = model_.picture.pixel(trig::roundToInt(nx), trig::roundToInt(ny)) ==
                      ObstacleColor;
        if (!blocked)
            break;
        model_.Simulation.AdvanceTime();
        const long double r = model_.random.below(TurnRange);
        Angle = r / 100 + Angle;
        if (Angle < 0)
            Angle = Angle + pi * 2;
        if (Angle > pi * 2)
            Angle = Angle - pi * 2;
        ++attempt;
    }

    if (attempt < MaxTurnAttempts) {
        X = nx;
        Y = ny;
    } else if (model_.hooks.startStop) {
        // No way out: the Start/Stop command, which may run a whole nested
        // run before it returns; the stamps go where the mower is then.
        model_.hooks.startStop();
    } else {
        model_.Simulation.Stop();
    }

    DrawStamp(MowedColor, pi / 4, 1, 1);
    DrawStamp(MowedLightColor, -pi / 4, 0, 1);
}

void TMower::DrawStamp(TGraphicsColor color, long double angleOffset, long double distance,
                       long double radius)
{
    constexpr long double pi = trig::Pi;
    // The centre is kept in double, the rings in 80 bits: this decides which
    // pixels a centre exactly between two pixels paints.
    const double cx = static_cast<double>(trig::cos(angleOffset + Angle) * distance + X);
    const double cy = static_cast<double>(trig::sin(angleOffset + Angle) * distance + Y);
    for (long double r = 0; r <= radius; r = r + radius / 2) {
        // The running sum 0, pi/2, pi, 3pi/2 reaches exactly pi * 2 at the
        // fourth addition: four samples a ring.
        for (long double a = 0; a < pi * 2; a = a + pi / 2)
            PlotPixel(color, cx + trig::cos(a) * r, cy + trig::sin(a) * r);
    }
}

void TMower::PlotPixel(TGraphicsColor color, long double x, long double y)
{
    const long long ix = trig::roundToInt(x);
    const long long iy = trig::roundToInt(y);
    const TArea& area = model_.Area;
    if (area.PixelWidth > ix && area.PixelHeight > iy && ix >= 0 && iy >= 0)
        model_.picture.mow(ix, iy, color);
}
