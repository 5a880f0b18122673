/*
 * Parses, prints and queries daily mowing windows. Parsing admits only non-empty windows in
 * ascending order without overlap, and the queries rely on that: they split a clock into whole
 * days and seconds of the day, then scan from the front. nextStart first asks windowEnd whether
 * the clock is already inside a window, so both agree on where a window begins and ends.
 */
#include "core/workinghours.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "9:05" or "09:05" to minutes after midnight, 00:00 to 24:00; -1 for
// anything else.
int minutesOf(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // One or two characters before the colon and exactly two after it, so 9:5 and 009:05 fail here
    // and the fixed indexes below stay in range.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return -1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !isDigit(text[i]))
            return -1;
    const int hours = colon == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return -1;
    return hours * 60 + minutes;
}

} // namespace

std::optional<WorkingHours> WorkingHours::parse(std::string_view text)
{
    WorkingHours hours;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const Window window{minutesOf(trimmed(item.substr(0, dash))),
                            minutesOf(trimmed(item.substr(dash + 1)))};
        // A window across midnight such as 22:00-06:00 (1320 to 360) is refused; it is written
        // 00:00-06:00,22:00-24:00 and joined again by windowEnd.
        if (window.start < 0 || window.end < 0 || window.start >= window.end)
            return std::nullopt;
        // Equality passes: windows may touch, as in 09:00-12:00,12:00-14:00.
        if (!hours.windows_.empty() && window.start < hours.windows_.back().end)
            return std::nullopt;
        hours.windows_.push_back(window);
        // After a trailing comma the loop runs once more on an empty item, which has no dash and
        // fails.
        if (comma == std::string_view::npos)
            return hours;
        text.remove_prefix(comma + 1);
    }
}

const char* WorkingHours::format()
{
    return "HH:MM-HH:MM, several separated by commas in the order of the day";
}

std::string WorkingHours::text() const
{
    std::string text;
    char item[48];
    for (const Window& w : windows_) {
        std::snprintf(item, sizeof item, "%02d:%02d-%02d:%02d", w.start / 60, w.start % 60,
                      w.end / 60, w.end % 60);
        text += (text.empty() ? "" : ",") + std::string(item);
    }
    return text;
}

long double WorkingHours::windowEnd(long double clock) const
{
    if (always())
        return std::numeric_limits<long double>::infinity();
    const long double day = std::floor(clock / SecondsADay);
    const long double ofDay = clock - day * SecondsADay;
    std::size_t i = 0;
    // The end is exclusive: at 17:00:00 the window 09:00-17:00 is already over.
    while (i < windows_.size() && !(windows_[i].start * 60 <= ofDay && ofDay < windows_[i].end * 60))
        ++i;
    if (i == windows_.size())
        return clock;
    // Windows that meet go on as one: the next of the day, or across
    // midnight the first of the next day. A day covered all round never ends.
    long double end = day * SecondsADay + windows_[i].end * 60;
    // With 00:00-06:00,22:00-24:00 at 23:00 on the first day, end starts at 86400, the first
    // window adds 21600, and the gap after 06:00 returns 108000. Joining as many times as there
    // are windows means the chain has closed on itself.
    for (std::size_t joined = 0; joined < windows_.size(); ++joined) {
        const std::size_t next = (i + 1) % windows_.size();
        const int meets = windows_[i].end % MinutesADay;
        if (windows_[next].start != meets || (next == 0) != (windows_[i].end == MinutesADay))
            return end;
        end += (windows_[next].end - windows_[next].start) * 60;
        i = next;
    }
    return std::numeric_limits<long double>::infinity();
}

long double WorkingHours::nextStart(long double clock) const
{
    if (always() || windowEnd(clock) != clock)
        return clock;
    const long double day = std::floor(clock / SecondsADay);
    const long double ofDay = clock - day * SecondsADay;
    // The clock is outside every window here, so the first start not yet passed is the nearest;
    // after the last window it is tomorrow's first.
    for (const Window& w : windows_)
        if (w.start * 60 >= ofDay)
            return day * SecondsADay + w.start * 60;
    return (day + 1) * SecondsADay + windows_.front().start * 60;
}
