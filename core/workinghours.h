#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hours of the day in which the mower may mow: windows such as
// 09:00-17:00, the same every day. None means always.
class WorkingHours {
public:
    static constexpr int MinutesADay = 24 * 60;
    static constexpr long double SecondsADay = 86400;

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
    // overlapping the next. None for any other text.
    static std::optional<WorkingHours> parse(std::string_view text);
    // What parse takes, for messages and usage texts.
    static const char* format();

    bool always() const { return windows_.empty(); }
    const std::vector<Window>& windows() const { return windows_; }
    // The text parse reads back to these hours; empty for always.
    std::string text() const;

    // Seconds on a clock counted from the midnight that starts day 1.
    // The end of the mowing time that `clock` lies in, where windows that
    // meet (also across midnight) are one: infinity when it never ends, and
    // `clock` itself when it lies outside every window.
    long double windowEnd(long double clock) const;
    // The first moment at or after `clock` inside a window.
    long double nextStart(long double clock) const;

    bool operator==(const WorkingHours&) const = default;

private:
    std::vector<Window> windows_;
};
