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

std::string calendarReadout(long double clock)
{
    // A clock shows the minute that has begun, not the nearest one.
    const long double floored = std::floor(clock);
    if (!(floored >= -0x1p63L && floored < 0x1p63L))
        throw EInvalidOp();
    const auto seconds = static_cast<long long>(floored);
    // Days count on below zero too: the second before day 1 is in day 0.
    const long long day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const long long ofDay = seconds - day * 86400;
    char text[64];
    std::snprintf(text, sizeof text, "Day %lld, %02lld:%02lld", day + 1, ofDay / 3600,
                  ofDay % 3600 / 60);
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
