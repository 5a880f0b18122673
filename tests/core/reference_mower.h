/*
 * Keeps a lawn's pixels, a mower's place and heading, and a clock, and advances them together one
 * step at a time. A step turns and probes until the place one pixel ahead is free, moves there,
 * paints two stamps, then adds the step's time and distance. Probes read the same pixels the
 * stamps paint, and each refused probe adds a step's time and distance as well.
 */
#pragma once

#include "core/lawnpicture.h"
#include "core/randomgenerator.h"
#include "core/trig.h"

#include <cstdint>
#include <vector>

// The mower's step written out plainly, sample by sample and sine by sine,
// with nothing cached or precomputed. The optimised core must give exactly
// the same heading, position, clock, distance and pixels after every step.
// (No error checks: the runs compared have a non-zero width and speed.)
class ReferenceMower {
public:
    ReferenceMower(const LawnPicture& lawn, long double width, long double speed, bool slope)
        : pixels(lawn.data(), lawn.data() + lawn.width() * lawn.height()),
          touched(pixels.size(), false), pixelWidth(lawn.width()), pixelHeight(lawn.height()),
          Width(width), Speed(speed), slope(slope)
    {
    }

    std::vector<TGraphicsColor> pixels;
    std::vector<bool> touched; // written by a stamp at least once
    int pixelWidth;
    int pixelHeight;
    long double Width;
    long double Speed;
    bool slope;
    RandomGenerator random;
    long double X = 0, Y = 0, Angle = 0, Path = 0, Time = 0;
    bool stuck = false;

    void Step()
    {
        Move();
        AdvanceTime();
    }

    void AdvanceTime()
    {
        // Distance comes from the clock's own rounded difference, not from the step length, so its
        // last bits depend on how large Time has grown. Simplifying this would break exact
        // comparison.
        const long double old = Time;
        Time = ((Width / pixelWidth) * 1) / Speed + Time;
        Path = (Time - old) * Speed + Path;
    }

    void Move()
    {
        const long double pi = trig::loadPi();
        // Within one turn the heading drifts towards pi / 2 (+Y) by the shorter way: 0.3 and 5
        // grow, 2 and 4 shrink.
        if (slope) {
            if (Angle < pi / 2)
                Angle = Angle + 0.005L;
            else if (pi / 2 <= Angle && Angle < pi)
                Angle = Angle - 0.005L;
            else if (pi <= Angle && Angle < pi * 3 / 2)
                Angle = Angle - 0.005L;
            else if (Angle >= pi * 3 / 2)
                Angle = Angle + 0.005L;
        }
        long double nx = 0, ny = 0;
        int attempt = 0;
        // Up to 73 probes; leaving the loop with attempt at 73 means none was free.
        for (; attempt <= 72; ++attempt) {
            nx = trig::cos(Angle) * 1 + X;
            ny = trig::sin(Angle) * 1 + Y;
            bool blocked = !(pixelWidth > nx) || !(pixelHeight > ny) || nx < 0 || ny < 0;
            // The bounds are tested before rounding: on a lawn 7 wide, nx = 6.7 passes, rounds to
            // 7, and read() answers non-zero outside the picture, so the place counts as free.
            if (!blocked)
                blocked = read(trig::roundToInt(nx), trig::roundToInt(ny)) == 0;
            if (!blocked)
                break;
            AdvanceTime();
            const std::uint32_t r = random.below(314);
            // A draw of 150 turns by 1.5 radians; from heading 6 that makes 7.5, wrapped below to
            // about 1.217.
            Angle = (long double)r / 100 + Angle;
            if (Angle < 0)
                Angle = Angle + pi * 2;
            if (Angle > pi * 2)
                Angle = Angle - pi * 2;
        }
        if (attempt <= 72) {
            X = nx;
            Y = ny;
        } else {
            // The position stays, but the heading, clock and distance keep what the refused probes
            // did, and the stamps are still painted.
            stuck = true;
        }
        DrawStamp(0xFF0000, pi / 4, 1, 1);
        DrawStamp(0xFFA0A0, -pi / 4, 0, 1);
    }

    void DrawStamp(TGraphicsColor color, long double offset, long double distance, long double radius)
    {
        const long double pi = trig::loadPi();
        // The centre is rounded to double before the long double offsets are added; keeping it
        // wider could send a sample near a halfway point to another pixel.
        const double cx = (double)(trig::cos(offset + Angle) * distance + X);
        const double cy = (double)(trig::sin(offset + Angle) * distance + Y);
        long double r = 0;
        // The rim is included: radius 1 samples r = 0, 0.5 and 1, each at quarter turns.
        while (r <= radius) {
            long double a = 0;
            while (a < pi * 2) {
                PlotPixel(color, cx + trig::cos(a) * r, cy + trig::sin(a) * r);
                a = a + pi / 2;
            }
            r = r + radius / 2;
        }
    }

    void PlotPixel(TGraphicsColor color, long double x, long double y)
    {
        const long long ix = trig::roundToInt(x);
        const long long iy = trig::roundToInt(y);
        if (pixelWidth > ix && pixelHeight > iy && ix >= 0 && iy >= 0) {
            const std::size_t i = std::size_t(iy) * pixelWidth + std::size_t(ix);
            // Black is never painted over, so obstacles still block later probes.
            if (pixels[i] != 0) {
                pixels[i] = color;
                touched[i] = true;
            }
        }
    }

    TGraphicsColor read(long long x, long long y) const
    {
        if (x < 0 || y < 0 || x >= pixelWidth || y >= pixelHeight)
            return 0xFFFFFFFF;
        return pixels[std::size_t(y) * pixelWidth + std::size_t(x)];
    }
};
