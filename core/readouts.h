#pragma once

#include <string>

// The window's three readouts as text. Each rounds to a 64-bit whole number
// (halves to even) and raises EInvalidOp when the value does not fit.

// "hh:mm:ss", hours unbounded: 3600 s gives "01:00:00".
std::string timeReadout(long double seconds);
// "Day 2, 14:05": the day (from 1) and the time of day, to the minute
// begun, of a clock in seconds from the midnight that starts day 1.
// EInvalidOp when the seconds do not fit 64 bits.
std::string calendarReadout(long double clock);
// "12 m".
std::string pathReadout(long double metres);
// Degrees anticlockwise as on a map, 1 to 360: heading 0 (right) gives "360 °".
std::string angleReadout(long double radians);
// The whole degrees the heading readout is made from: radians / pi * 180,
// rounded (the readout shows 360 minus this modulo 360).
long long angleReadoutDegrees(long double radians);

// Nearest whole number, halves to even; EInvalidOp beyond 64 bits or for NaN.
long long roundReadout(long double value);
