#pragma once

#include "runs/runrecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A reader of the run line written apart from the engine: the figures a
// results database keeps are checked against what the line says.
// The figures of a run line: every field of the JSON object but those
// that name an input (seed, strategy). Integers that count (steps, pixels,
// charges) and true/false are INTEGER, texts TEXT, other numbers REAL read
// in 80 bits from the line's digits; a null is a REAL null. A list in the
// line (the days of a lawn that grows) is not a figure.
// std::invalid_argument when `line` is not a run line's JSON object; and
// runDays, the days of its "grass" list.
namespace {

// The figures that count whole things; any other number is a REAL.
const char* const IntegerFigures[] = {"steps",   "turns",      "lawn_pixels", "mowed_pixels",
                                      "charges", "trips_home", "days",        "day",
                                      "out_of_reach_pieces"};

// A JSON object of plain values, field by field.
using LineObject = std::vector<std::pair<std::string, Field>>;

// Reads the JSON object the run line is: plain values, and lists of
// objects of plain values (the days of a lawn that grows).
class LineReader {
public:
    explicit LineReader(const std::string& line) : s_(line) {}

    // The plain fields; the lists go to lists().
    LineObject fields()
    {
        LineObject out = object(true);
        if (i_ != s_.size())
            fail("text after the object");
        return out;
    }
    const std::vector<std::pair<std::string, std::vector<LineObject>>>& lists() const
    {
        return lists_;
    }

private:
    LineObject object(bool outer)
    {
        LineObject out;
        expect('{');
        if (peek() == '}') {
            ++i_;
            return out;
        }
        for (;;) {
            const std::string name = string();
            expect(':');
            if (outer && peek() == '[')
                lists_.emplace_back(name, list());
            else
                out.emplace_back(name, value(name));
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return out;
        }
    }

    std::vector<LineObject> list()
    {
        std::vector<LineObject> out;
        expect('[');
        if (peek() == ']') {
            ++i_;
            return out;
        }
        for (;;) {
            out.push_back(object(false));
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect(']');
            return out;
        }
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument("not a run line (" + what + " at " + std::to_string(i_) +
                                    "): " + s_);
    }
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("'") + c + "' expected");
        ++i_;
    }
    bool word(const char* w)
    {
        const std::string text(w);
        if (s_.compare(i_, text.size(), text) != 0)
            return false;
        i_ += text.size();
        return true;
    }

    std::string string()
    {
        expect('"');
        std::string out;
        while (peek() != '"') {
            if (i_ >= s_.size())
                fail("unterminated text");
            char c = s_[i_++];
            if (c == '\\') {
                c = s_.at(i_++);
                if (c == 'u') {
                    // The run line escapes only control characters.
                    const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                    i_ += 4;
                    if (code >= 0x80)
                        fail("an escape beyond ASCII");
                    c = static_cast<char>(code);
                }
            }
            out += c;
        }
        ++i_;
        return out;
    }

    Field value(const std::string& name)
    {
        if (peek() == '"')
            return Field(name, string());
        if (word("true"))
            return Field(name, std::int64_t{1});
        if (word("false"))
            return Field(name, std::int64_t{0});
        const bool integer = std::find(std::begin(IntegerFigures), std::end(IntegerFigures), name) !=
                             std::end(IntegerFigures);
        if (word("null"))
            return Field(name, FieldValue(), integer ? FieldType::Integer : FieldType::Real);
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("+-.0123456789eE").find(s_[i_]) != std::string_view::npos)
            ++i_;
        const std::string number = s_.substr(start, i_ - start);
        if (number.empty())
            fail("a value expected");
        char* end = nullptr;
        if (integer && number.find_first_of(".eE") == std::string::npos) {
            errno = 0;
            const long long n = std::strtoll(number.c_str(), &end, 10);
            if (errno == 0 && *end == '\0')
                return Field(name, std::int64_t{n});
        }
        const long double x = std::strtold(number.c_str(), &end);
        if (*end != '\0')
            fail("'" + number + "' is not a number");
        // A count past 63 bits stays a count, kept as the nearest REAL.
        if (integer)
            return Field(name, FieldValue(x), FieldType::Integer);
        return Field(name, x);
    }

    const std::string& s_;
    std::size_t i_ = 0;
    std::vector<std::pair<std::string, std::vector<LineObject>>> lists_;
};

long double realOf(const LineObject& object, const std::string& name)
{
    for (const auto& [n, field] : object)
        if (n == name) {
            if (const auto* x = std::get_if<long double>(&field.value))
                return *x;
            if (const auto* i = std::get_if<std::int64_t>(&field.value))
                return static_cast<long double>(*i);
        }
    return std::numeric_limits<long double>::quiet_NaN();
}

} // namespace

inline std::vector<Field> runFigures(const std::string& line, const std::vector<Field>& inputs)
{
    std::vector<Field> figures;
    for (auto& [name, field] : LineReader(line).fields()) {
        const bool input = std::any_of(inputs.begin(), inputs.end(),
                                       [&](const Field& f) { return f.name == name; });
        if (!input)
            figures.push_back(std::move(field));
    }
    return figures;
}

inline std::vector<RunDay> runDays(const std::string& line)
{
    LineReader reader(line);
    reader.fields();
    std::vector<RunDay> days;
    for (const auto& [name, objects] : reader.lists()) {
        if (name != "grass")
            continue;
        for (const LineObject& o : objects)
            days.push_back({static_cast<std::int64_t>(realOf(o, "day")), realOf(o, "kept"),
                            realOf(o, "mean_height"), realOf(o, "p99_height"),
                            realOf(o, "hours_mowed")});
    }
    return days;
}

