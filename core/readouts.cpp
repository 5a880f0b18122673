#include "core/readouts.h"

#include "core/errors.h"
#include "core/trig.h"

#include <cmath>
#include <cstdio>

long long roundReadout(long double value)
{
    const long double r = std::nearbyint(value);
    // Both bounds are exact in 80 bits; NaN fails the test too.
    if (!(r >= -0x1p63L && r < 0x1p63L))
        throw EInvalidOp();
    return static_cast<long long>(r);
}

std::string timeReadout(long double seconds)
{
    const long long t = roundReadout(seconds);
    // Division and remainder truncate towards zero, so a negative time shows
    // a minus sign in front of each padded field.
    const long long secs = t % 60;
    const long long totalMinutes = t / 60;
    const long long minutes = totalMinutes % 60;
    const long long hours = totalMinutes / 60;
    char text[80];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", hours, minutes, secs);
    return text;
}

std::string pathReadout(long double metres)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld m", roundReadout(metres));
    return text;
}

long long angleReadoutDegrees(long double radians)
{
    return roundReadout(radians / trig::Pi * 180);
}

std::string angleReadout(long double radians)
{
    const long long d = angleReadoutDegrees(radians);
    char text[40];
    std::snprintf(text, sizeof text, "%lld \u00b0", 360 - d % 360);
    return text;
}
