/*
 * Reads working hours from text, writes them back, and tells for a clock in seconds when the
 * current window ends or the next one starts. parse() fills one of two forms: windows that repeat
 * daily when no item names a weekday, else windows counted in minutes from Monday's midnight, with
 * the items as written kept for text(). windowEnd() and nextStart() pass the weekly form on to
 * their week versions. windowEnd() returns the clock itself when outside all windows, and
 * nextStart() relies on this to tell inside from outside.
 */
#include "core/workinghours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Cuts spaces only; a tab stays and makes the time it touches invalid.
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
    // One or two digits before the colon and exactly two after it, so "9:5" fails.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return -1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !isDigit(text[i]))
            return -1;
    // "9:05" has its colon at 1 and gives 9 * 60 + 5 = 545.
    const int hours = colon == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    // 24:00 is let through as 1440 so that a window can end at midnight.
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return -1;
    return hours * 60 + minutes;
}

constexpr const char* Weekdays[WorkingHours::DaysAWeek] = {"Mon", "Tue", "Wed", "Thu",
                                                           "Fri", "Sat", "Sun"};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

const char* WorkingHours::weekdayName(int weekday)
{
    return weekday >= 0 && weekday < DaysAWeek ? Weekdays[weekday] : "";
}

// Takes exactly three letters in either case, and gives 0 for Monday to 6 for Sunday.
std::optional<int> WorkingHours::weekdayNamed(std::string_view name)
{
    if (name.size() != 3)
        return std::nullopt;
    for (int d = 0; d < DaysAWeek; ++d) {
        bool same = true;
        for (std::size_t i = 0; i < 3; ++i)
            same = same && (name[i] | 0x20) == (Weekdays[d][i] | 0x20);
        if (same)
            return d;
    }
    return std::nullopt;
}

// Takes the text item by item between commas; one bad item, or an empty one, makes the whole text
// fail.
std::optional<WorkingHours> WorkingHours::parse(std::string_view text)
{
    WorkingHours hours;
    std::vector<DaysWindow> written;
    bool anyDays = false;
    for (;;) {
        const std::size_t comma = text.find(',');
        std::string_view item = trimmed(text.substr(0, comma));
        DaysWindow w;
        if (!item.empty() && isLetter(item.front())) {
            // The days end at the first space, so "Mon-Fri 09:00-17:00" is read, but "Mon - Fri
            // 09:00-17:00" is not.
            const std::size_t space = item.find(' ');
            if (space == std::string_view::npos)
                return std::nullopt;
            const std::string_view days = item.substr(0, space);
            const std::size_t dash = days.find('-');
            const std::optional<int> from = weekdayNamed(days.substr(0, dash));
            const std::optional<int> to =
                dash == std::string_view::npos ? from : weekdayNamed(days.substr(dash + 1));
            if (!from || !to)
                return std::nullopt;
            w.from = *from;
            w.to = *to;
            anyDays = true;
            item = trimmed(item.substr(space + 1));
        }
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        w.window = Window{minutesOf(trimmed(item.substr(0, dash))),
                          minutesOf(trimmed(item.substr(dash + 1)))};
        // Catches the -1 of an invalid time as well as empty or reversed windows. Hours across
        // midnight are written as two windows, 00:00-06:00,22:00-24:00, which windowEnd() joins
        // again.
        if (w.window.start < 0 || w.window.end < 0 || w.window.start >= w.window.end)
            return std::nullopt;
        written.push_back(w);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (!anyDays) {
        for (const DaysWindow& w : written) {
            // Daily windows must come in the order of the day, because nextStart() takes the first
            // that fits. They may touch but not overlap.
            if (!hours.windows_.empty() && w.window.start < hours.windows_.back().end)
                return std::nullopt;
            hours.windows_.push_back(w.window);
        }
        return hours;
    }
    for (const DaysWindow& w : written) {
        // Ranges may run over the end of the week: Fri-Mon is (0 - 4 + 7) % 7 + 1 = 4 days. An
        // item without days, in a text where another has them, holds on all seven.
        const int count = w.from < 0 ? DaysAWeek : (w.to - w.from + DaysAWeek) % DaysAWeek + 1;
        for (int i = 0; i < count; ++i) {
            const int day = w.from < 0 ? i : (w.from + i) % DaysAWeek;
            // Saturday 10:00 becomes 5 * 1440 + 600 = 7800.
            hours.weekWindows_.push_back(
                {day * MinutesADay + w.window.start, day * MinutesADay + w.window.end});
        }
    }
    // Items with days may come in any order, so they are sorted here. After that, comparing
    // neighbours is enough to find an overlap.
    std::sort(hours.weekWindows_.begin(), hours.weekWindows_.end(),
              [](const Window& a, const Window& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < hours.weekWindows_.size(); ++i)
        if (hours.weekWindows_[i].start < hours.weekWindows_[i - 1].end)
            return std::nullopt;
    hours.written_ = std::move(written);
    return hours;
}

const char* WorkingHours::format()
{
    return "HH:MM-HH:MM, several separated by commas in the order of the day, each may "
           "have days before it (Mon-Fri 09:00-17:00, Sat 10:00-12:00)";
}

// Writes a form that parse() reads again, with hours in two digits: "9:05" comes back as "09:05".
// After parse() only one of the two loops has anything to write.
std::string WorkingHours::text() const
{
    std::string text;
    char item[48];
    const auto add = [&](const std::string& days, const Window& w) {
        std::snprintf(item, sizeof item, "%02d:%02d-%02d:%02d", w.start / 60, w.start % 60,
                      w.end / 60, w.end % 60);
        text += (text.empty() ? "" : ",") + days + item;
    };
    for (const Window& w : windows_)
        add("", w);
    for (const DaysWindow& w : written_) {
        std::string days;
        if (w.from >= 0)
            days = std::string(Weekdays[w.from]) +
                   (w.to == w.from ? "" : "-" + std::string(Weekdays[w.to])) + " ";
        add(days, w.window);
    }
    return text;
}

// The end of the window the clock is in, in seconds; the clock unchanged when outside, infinity
// when work never stops. A window holds its start but not its end, so inside one the result is
// always later than the clock.
long double WorkingHours::windowEnd(long double clock, int firstDay) const
{
    if (weekly())
        return weekWindowEnd(clock, firstDay);
    if (always())
        return std::numeric_limits<long double>::infinity();
    const long double day = std::floor(clock / SecondsADay);
    const long double ofDay = clock - day * SecondsADay;
    std::size_t i = 0;
    while (i < windows_.size() && !(windows_[i].start * 60 <= ofDay && ofDay < windows_[i].end * 60))
        ++i;
    if (i == windows_.size())
        return clock;
    // Windows that meet go on as one: the next of the day, or across
    // midnight the first of the next day. A day covered all round never ends.
    long double end = day * SecondsADay + windows_[i].end * 60;
    for (std::size_t joined = 0; joined < windows_.size(); ++joined) {
        const std::size_t next = (i + 1) % windows_.size();
        const int meets = windows_[i].end % MinutesADay;
        // Going on to the first window is right only from an end at 24:00, and to a later one only
        // from an end before it. With 00:00-06:00,22:00-24:00 at 23:00 on day 0, the end 86400
        // grows by 21600 to 108000, 06:00 the next day.
        if (windows_[next].start != meets || (next == 0) != (windows_[i].end == MinutesADay))
            return end;
        end += (windows_[next].end - windows_[next].start) * 60;
        i = next;
    }
    return std::numeric_limits<long double>::infinity();
}

long double WorkingHours::nextStart(long double clock, int firstDay) const
{
    if (weekly())
        return weekNextStart(clock, firstDay);
    // Inside a window the wait is over at once, so the clock itself is the answer.
    if (always() || windowEnd(clock) != clock)
        return clock;
    const long double day = std::floor(clock / SecondsADay);
    const long double ofDay = clock - day * SecondsADay;
    for (const Window& w : windows_)
        if (w.start * 60 >= ofDay)
            return day * SecondsADay + w.start * 60;
    // Past the day's last start: with 09:00-17:00 at 18:00 on day 0, this gives 86400 + 32400 =
    // 118800.
    return (day + 1) * SecondsADay + windows_.front().start * 60;
}

// The same on the week's windows: the clock is shifted to count from the
// Monday's midnight before day 1, so weeks start at whole multiples.
long double WorkingHours::weekWindowEnd(long double clock, int firstDay) const
{
    // With firstDay 2, clock 0 is Wednesday's midnight, 172800 seconds into the week. Results have
    // the shift taken off again, to be on the caller's clock.
    const long double shift = firstDay * SecondsADay;
    const long double x = clock + shift;
    const long double week = std::floor(x / SecondsAWeek);
    const long double ofWeek = x - week * SecondsAWeek;
    const std::vector<Window>& ws = weekWindows_;
    std::size_t i = 0;
    while (i < ws.size() && !(ws[i].start * 60 <= ofWeek && ofWeek < ws[i].end * 60))
        ++i;
    if (i == ws.size())
        return clock;
    long double end = week * SecondsAWeek + ws[i].end * 60;
    for (std::size_t joined = 0; joined < ws.size(); ++joined) {
        const std::size_t next = (i + 1) % ws.size();
        const bool wraps = next == 0;
        // From the week's last window to its first, the start counts one week later, so they meet
        // only at Sunday 24:00 and Monday 00:00.
        if (ws[next].start + (wraps ? MinutesAWeek : 0) != ws[i].end)
            return end - shift;
        end += (ws[next].end - ws[next].start) * 60;
        i = next;
    }
    // Every window met the next one all round the week, so work never stops.
    return std::numeric_limits<long double>::infinity();
}

long double WorkingHours::weekNextStart(long double clock, int firstDay) const
{
    if (weekWindowEnd(clock, firstDay) != clock)
        return clock;
    const long double shift = firstDay * SecondsADay;
    const long double x = clock + shift;
    const long double week = std::floor(x / SecondsAWeek);
    const long double ofWeek = x - week * SecondsAWeek;
    for (const Window& w : weekWindows_)
        if (w.start * 60 >= ofWeek)
            return week * SecondsAWeek + w.start * 60 - shift;
    // No start is left this week, so it is the first window of the next one.
    return (week + 1) * SecondsAWeek + weekWindows_.front().start * 60 - shift;
}
