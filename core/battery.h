#pragma once

#include <cstdint>

// A mower's battery: it mows for `run` minutes, then charges for `charge`
// minutes before the next run. Accounting only: the movement is the same.
struct Battery {
    long double run = 0;    // minutes of mowing a charge gives; positive
    long double charge = 0; // minutes a charge takes; 0 or more
};

// Charges between the battery runs that `seconds` of mowing take:
// ceil(seconds / (run * 60)) - 1, and 0 for 0 s or less (nothing mowed,
// nothing charged). std::invalid_argument for a run that is not a positive
// number, a charge time below 0 or not a number, or seconds that are not a
// number; EOverflow beyond 2^63 charges.
std::uint64_t batteryCharges(long double seconds, const Battery& battery);

// The time from the start to the end of `seconds` of mowing with the
// charges between the runs: seconds + charges * charge * 60, in seconds.
long double calendarTime(long double seconds, const Battery& battery);
// The same with the charges already counted by batteryCharges.
long double calendarTime(long double seconds, std::uint64_t charges, const Battery& battery);
