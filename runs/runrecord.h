#pragma once

#include "core/mowerday.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A value of a run; std::monostate is null.
using FieldValue = std::variant<std::monostate, std::int64_t, long double, std::string>;

// A value's number, when it holds one (a count or a float).
inline std::optional<long double> number(const FieldValue& v)
{
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return static_cast<long double>(*n);
    if (const auto* x = std::get_if<long double>(&v))
        return *x;
    return std::nullopt;
}
enum class FieldType { Integer, Real, Text };

// A named value of a run: one of its inputs (a setting) or one of its
// figures. Null is a setting that is off (no cutter, no battery) or a figure
// the run did not reach (t99 of a run that stopped at 90 %); a null still
// has a type, so that a database makes its column right from the start.
struct Field {
    Field(std::string name, std::int64_t v) : name(std::move(name)), value(v), type(FieldType::Integer) {}
    Field(std::string name, long double v) : name(std::move(name)), value(v), type(FieldType::Real) {}
    Field(std::string name, std::string v)
        : name(std::move(name)), value(std::move(v)), type(FieldType::Text)
    {
    }
    Field(std::string name, const char* v) : Field(std::move(name), std::string(v)) {}
    Field(std::string name, const std::optional<std::int64_t>& v)
        : name(std::move(name)), value(v ? FieldValue(*v) : FieldValue()), type(FieldType::Integer)
    {
    }
    Field(std::string name, const std::optional<long double>& v)
        : name(std::move(name)), value(v ? FieldValue(*v) : FieldValue()), type(FieldType::Real)
    {
    }
    Field(std::string name, FieldValue value, FieldType type)
        : name(std::move(name)), value(std::move(value)), type(type)
    {
    }

    std::string name; // lower case, digits and '_', starting with a letter
    FieldValue value;
    FieldType type;
    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    bool operator==(const Field&) const = default;
};

// The state of a run after a number of steps: the CSV's rows, the plot's
// points and the results database's samples.
struct RunSample {
    std::uint64_t steps = 0;
    long double time = 0;     // seconds
    long double path = 0;     // metres
    long double coverage = 0; // fraction 0..1
    // With a charging station: the calendar time (seconds from the run's
    // start) and what the mower is doing. Not kept by the database.
    std::optional<long double> calendarTime = {};
    MowerState state = MowerState::Mowing;
    bool operator==(const RunSample&) const = default;
};

// The figures of one calendar day of a run on a lawn that grows, at its end.
struct RunDay {
    std::int64_t day = 0;         // from 1
    long double kept = 0;         // share 0..1 of the lawn within the tolerance
    long double meanHeight = 0;   // mm above the cutting height, as the run line gives it
    long double p99Height = 0;    // mm: 99 % of the lawn is at most this high
    long double hoursMowed = 0;   // hours of mowing (blades on) that day
    bool operator==(const RunDay&) const = default;
};

// Everything a results database keeps of one finished run. `key` names the
// run's inputs completely and canonically: two runs with one key repeat
// each other exactly.
struct RunRecord {
    std::string key;
    std::vector<Field> inputs;  // one column each in the database
    std::vector<Field> figures; // one column each in the database
    std::string line;           // the run's JSON line, its floats exact to the last bit
    std::vector<RunSample> samples;
    std::vector<RunDay> days;
};
