#include "core/battery.h"

#include "core/errors.h"

#include <cmath>
#include <stdexcept>

namespace {

void check(long double seconds, const Battery& battery)
{
    if (!(battery.run > 0) || !std::isfinite(battery.run))
        throw std::invalid_argument("battery run time must be a positive number of minutes");
    if (!(battery.charge >= 0) || !std::isfinite(battery.charge))
        throw std::invalid_argument("battery charge time must be 0 or more minutes");
    if (std::isnan(seconds))
        throw std::invalid_argument("mowing time is not a number");
}

} // namespace

std::uint64_t batteryCharges(long double seconds, const Battery& battery)
{
    check(seconds, battery);
    if (seconds <= 0)
        return 0;
    const long double runs = std::ceil(seconds / (battery.run * 60));
    if (!(runs <= 0x1p63L))
        throw EOverflow();
    // A run so long that the quotient rounds to 0 (its seconds overflow, or
    // the mowing time is that much shorter) still holds the whole time.
    return runs < 1 ? 0 : static_cast<std::uint64_t>(runs) - 1;
}

long double calendarTime(long double seconds, const Battery& battery)
{
    return calendarTime(seconds, batteryCharges(seconds, battery), battery);
}

long double calendarTime(long double seconds, std::uint64_t charges, const Battery& battery)
{
    return seconds + static_cast<long double>(charges) * (battery.charge * 60);
}
