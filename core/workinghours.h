#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hours in which the mower may mow: windows such as 09:00-17:00, the
// same every day, or windows on days of the week such as
// "Mon-Fri 09:00-17:00, Sat 10:00-12:00". None means always.
class WorkingHours {
public:
    static constexpr int MinutesADay = 24 * 60;
    static constexpr long double SecondsADay = 86400;
    static constexpr int DaysAWeek = 7;
    static constexpr int MinutesAWeek = DaysAWeek * MinutesADay;
    static constexpr long double SecondsAWeek = DaysAWeek * SecondsADay;

    // A window from `start` to `end`, minutes after midnight, start < end,
    // end at most 24:00.
    struct Window {
        int start = 0;
        int end = 0;
        bool operator==(const Window&) const = default;
    };

    // Always.
    WorkingHours() = default;

    // "09:00-17:00" or "09:00-12:00,14:00-18:30": windows in the order of
    // the day, each HH:MM-HH:MM with HH:MM from 00:00 to 24:00, none
    // overlapping the next. Any window may have days of the week before it,
    // a day or a range of days ("Sat 10:00-12:00", "Mon-Fri 09:00-17:00",
    // "Fri-Mon 08:00-10:00"): once one has, windows without days mean every
    // day, and no two windows may overlap on any day, whatever their order.
    // None for any other text.
    static std::optional<WorkingHours> parse(std::string_view text);
    // What parse takes, for messages and usage texts.
    static const char* format();

    bool always() const { return windows_.empty() && weekWindows_.empty(); }
    // With days of the week: the windows depend on the day.
    bool weekly() const { return !weekWindows_.empty(); }
    // The daily windows; empty when weekly.
    const std::vector<Window>& windows() const { return windows_; }
    // "Mon" for 0 to "Sun" for 6.
    static const char* weekdayName(int weekday);
    // 0 for "Mon" (any case) to 6 for "Sun"; none for any other text.
    static std::optional<int> weekdayNamed(std::string_view name);
    // The text parse reads back to these hours; empty for always.
    std::string text() const;

    // Seconds on a clock counted from the midnight that starts day 1, the
    // weekday `firstDay` (0 Monday to 6 Sunday; daily hours do not depend
    // on it). The end of the mowing time that `clock` lies in, where windows
    // that meet (also across midnight) are one: infinity when it never
    // ends, and `clock` itself when it lies outside every window.
    long double windowEnd(long double clock, int firstDay = 0) const;
    // The first moment at or after `clock` inside a window.
    long double nextStart(long double clock, int firstDay = 0) const;

    bool operator==(const WorkingHours&) const = default;

private:
    // A window on the days `from` to `to` (0 Monday to 6 Sunday, past
    // Sunday on to Monday when `to` is before `from`), or every day when
    // `from` is -1, as written.
    struct DaysWindow {
        int from = -1;
        int to = -1;
        Window window;
        bool operator==(const DaysWindow&) const = default;
    };

    long double weekWindowEnd(long double clock, int firstDay) const;
    long double weekNextStart(long double clock, int firstDay) const;

    std::vector<Window> windows_;
    // Weekly: the windows as written, and the same as minutes of the week
    // from Monday's midnight, in order, none overlapping.
    std::vector<DaysWindow> written_;
    std::vector<Window> weekWindows_;
};
