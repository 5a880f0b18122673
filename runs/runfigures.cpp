/*
 * Turns the outcome of a finished run into named values, through one constant table whose rows
 * pair a name and a type with two small functions: one tells whether a run has the figure, the
 * other reads it. The readers wrap what they find as an integer, a float, a text or null, and two
 * consumers unwrap it again: figureJson as JSON text, figureFields as typed database columns. A
 * row's presence test has to pass before its reader is called, because many readers dereference
 * optional parts of the run unchecked. The table is never modified, so the functions share no
 * changing state.
 */
#include "runs/runfigures.h"

#include "core/errors.h"
#include "core/readouts.h"
#include "runs/batchreport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The variant alternative chosen here matters later: figureJson looks for the int64 first and
// takes a long double to be a count too large for it. For example, 2^63 - 1 stays an integer,
// while 2^63 becomes a long double.
FieldValue count(std::uint64_t n)
{
    // A count past 63 bits is kept as the nearest REAL (exact to 2^64).
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(n);
    return static_cast<long double>(n);
}

// NaN and the infinities become null, since JSON has no way to write them; figureJson then gives
// "null".
FieldValue real(long double x)
{
    return std::isfinite(x) ? FieldValue(x) : FieldValue();
}

// An empty optional and a non-finite value both end as null, so a reader of the result cannot tell
// them apart.
FieldValue real(const std::optional<long double>& x)
{
    return x ? real(*x) : FieldValue();
}

// Stored as int64 1 or 0, the alternative that figureJson reads a flag back from.
FieldValue flag(bool b)
{
    return std::int64_t{b};
}

// A readout that cannot be formed (a value beyond 64 bits) is null rather
// than a failed run: the figures themselves are still exact.
template <typename Readout>
FieldValue readout(Readout&& read, long double value)
{
    try {
        // Only Exception is turned into null below; anything else that the readout throws goes on
        // to the caller.
        return read(value);
    } catch (const Exception&) {
        return {};
    }
}

// This and the predicates after it are the table's presence tests. Each one guards the
// dereferences in the readers of its rows, so a reader that touches another optional part needs a
// predicate that covers that part too.
bool station(const RunResult& r)
{
    return r.station.has_value();
}
bool wires(const RunResult& r)
{
    return r.station && r.station->wires;
}
bool stationBattery(const RunResult& r)
{
    return r.station && r.station->batteryLeft;
}
// Cannot hold together with station or stationBattery. That lets the table list "charges" and
// "calendar_time" twice, once for each case, without a run ever having both rows of a name.
bool batteryAlone(const RunResult& r)
{
    return !r.station && r.battery;
}
bool grows(const RunResult& r)
{
    return r.keeps.has_value();
}
bool body(const RunResult& r)
{
    return r.reach.has_value();
}
bool bodyGrows(const RunResult& r)
{
    return r.reach && r.reach->lawnKept;
}

// Row order is the order in which the list is handed out and in which figureFields emits its
// fields. The report order is independent of it: t90 is 1, t99 is 2, coverage 3, kept 4 and keeps
// 5. The "grass" row has no reader, so code that walks the table must handle the Days type before
// calling value.
const RunFigure Figures[] = {
    {"seed", FigureType::Count, "", nullptr, [](const RunResult& r) { return count(r.seed); }},
    {"strategy", FigureType::Text, "", nullptr,
     [](const RunResult& r) { return FieldValue(std::string(strategyName(r.strategy))); }},
    {"steps", FigureType::Count, "", nullptr, [](const RunResult& r) { return count(r.steps); }},
    {"stuck", FigureType::Flag, "", nullptr, [](const RunResult& r) { return flag(r.stuck); }},
    {"finished", FigureType::Flag, "", [](const RunResult& r) { return strategyEnds(r.strategy); },
     [](const RunResult& r) { return flag(r.finished); }},
    {"time", FigureType::Real, "s", nullptr, [](const RunResult& r) { return real(r.time); }},
    {"travel_time", FigureType::Real, "s", station,
     [](const RunResult& r) { return real(r.station->figures.travelTime); }},
    {"charging_time", FigureType::Real, "s", station,
     [](const RunResult& r) { return real(r.station->figures.chargingTime); }},
    {"waiting_time", FigureType::Real, "s", station,
     [](const RunResult& r) { return real(r.station->figures.waitingTime); }},
    {"calendar_time", FigureType::Real, "s", station,
     [](const RunResult& r) { return real(r.station->calendarTime); }},
    {"trips_home", FigureType::Count, "", station,
     [](const RunResult& r) { return count(r.station->figures.tripsHome); }},
    {"trips_along_boundary", FigureType::Count, "", wires,
     [](const RunResult& r) { return count(r.station->figures.tripsAlongBoundary); }},
    {"trips_along_guide", FigureType::Count, "", wires,
     [](const RunResult& r) { return count(r.station->figures.tripsAlongGuide); }},
    {"remote_starts", FigureType::Count, "", wires,
     [](const RunResult& r) { return count(r.station->figures.remoteStarts); }},
    {"metres_home", FigureType::Real, "m", wires,
     [](const RunResult& r) { return real(r.station->figures.metresHome); }},
    {"metres_out", FigureType::Real, "m", wires,
     [](const RunResult& r) { return real(r.station->figures.metresOut); }},
    {"wire_time", FigureType::Real, "s", wires,
     [](const RunResult& r) { return real(r.station->figures.wireTime); }},
    {"charges", FigureType::Count, "", stationBattery,
     [](const RunResult& r) { return count(r.station->figures.charges); }},
    {"battery_left", FigureType::Real, "share", stationBattery,
     [](const RunResult& r) { return real(*r.station->batteryLeft); }},
    {"state", FigureType::Text, "", station,
     [](const RunResult& r) { return FieldValue(std::string(mowerStateName(r.station->state))); }},
    {"calendar_text", FigureType::Text, "", station,
     [](const RunResult& r) { return readout(calendarReadout, r.station->clock); }},
    // A battery without a station: its accounting only.
    {"charges", FigureType::Count, "", batteryAlone,
     [](const RunResult& r) { return r.charges ? count(*r.charges) : FieldValue(); }},
    {"calendar_time", FigureType::Real, "s", batteryAlone,
     [](const RunResult& r) { return real(r.calendarTime); }},
    {"days", FigureType::Count, "days", grows,
     [](const RunResult& r) { return count(r.grassDays.size()); }},
    {"keeps", FigureType::Flag, "", grows, [](const RunResult& r) { return flag(*r.keeps); },
     5},
    {"kept", FigureType::Real, "share", grows,
     [](const RunResult& r) {
         // The share at the end of the last day; back() on an empty list would be undefined, so a
         // run without a day gives null.
         return r.grassDays.empty() ? FieldValue() : real(r.grassDays.back().kept);
     },
     4},
    {"grass", FigureType::Days, "", grows, nullptr},
    {"path", FigureType::Real, "m", nullptr, [](const RunResult& r) { return real(r.path); }},
    {"turns", FigureType::Count, "", nullptr, [](const RunResult& r) { return count(r.turns); }},
    // Not turn_time: that is the setting of a half turn's time.
    {"turning_time", FigureType::Real, "s", nullptr,
     [](const RunResult& r) { return real(r.turningTime); }},
    {"x", FigureType::Real, "px", nullptr, [](const RunResult& r) { return real(r.x); }},
    {"y", FigureType::Real, "px", nullptr, [](const RunResult& r) { return real(r.y); }},
    {"angle", FigureType::Real, "rad", nullptr, [](const RunResult& r) { return real(r.angle); }},
    {"lawn_pixels", FigureType::Count, "px", nullptr,
     [](const RunResult& r) { return count(r.lawnPixels); }},
    {"mowed_pixels", FigureType::Count, "px", nullptr,
     [](const RunResult& r) { return count(r.mowedPixels); }},
    {"coverage", FigureType::Real, "share", nullptr,
     [](const RunResult& r) { return real(r.coverage); }, 3},
    // With a body: its reach. The shares before it and the times after it
    // are of the reachable lawn; the summary gives the first run's reach
    // (all runs of a batch start alike) and the mean share of the lawn.
    {"shares_of", FigureType::Text, "", body,
     [](const RunResult&) { return FieldValue(std::string("reachable")); }, 0, "shares_of"},
    {"lawn_coverage", FigureType::Real, "share", body,
     [](const RunResult& r) { return real(r.reach->lawnCoverage); }, 0, "lawn_coverage_mean"},
    {"lawn_kept", FigureType::Real, "share", bodyGrows,
     [](const RunResult& r) { return real(r.reach->lawnKept); }},
    {"reachable_m2", FigureType::Real, "m2", body,
     [](const RunResult& r) { return real(r.reach->reachable); }, 0, "reachable_m2"},
    {"out_of_reach_m2", FigureType::Real, "m2", body,
     [](const RunResult& r) { return real(r.reach->outOfReach); }, 0, "out_of_reach_m2"},
    {"out_of_reach_pieces", FigureType::Count, "", body,
     [](const RunResult& r) { return count(r.reach->outOfReachPieces); }, 0,
     "out_of_reach_pieces"},
    {"edge_band_m2", FigureType::Real, "m2", body,
     [](const RunResult& r) { return real(r.reach->edgeBand); }, 0, "edge_band_m2"},
    {"edge_length_m", FigureType::Real, "m", body,
     [](const RunResult& r) { return real(r.reach->edgeLength); }, 0, "edge_length_m"},
    {"t50", FigureType::Real, "s", nullptr, [](const RunResult& r) { return real(r.t50); }},
    {"t90", FigureType::Real, "s", nullptr, [](const RunResult& r) { return real(r.t90); }, 1},
    {"t99", FigureType::Real, "s", nullptr, [](const RunResult& r) { return real(r.t99); }, 2},
    {"time_text", FigureType::Text, "", nullptr,
     [](const RunResult& r) { return readout(timeReadout, r.time); }},
    {"path_text", FigureType::Text, "", nullptr,
     [](const RunResult& r) { return readout(pathReadout, r.path); }},
    {"angle_text", FigureType::Text, "", nullptr,
     [](const RunResult& r) { return readout(angleReadout, r.angle); }},
};

// ",\"zones\":{\"upper\":0.98,...}": the kept share of each zone of the
// lawn; nothing without zones.
std::string zonesJson(const RunResult& run, const RunDay& day)
{
    // The loop below indexes both lists with one counter, so a day whose shares do not match the
    // names one to one gets no zones at all.
    if (run.zoneNames.empty() || day.zoneKept.size() != run.zoneNames.size())
        return "";
    std::string s = ",\"zones\":{";
    for (std::size_t k = 0; k < run.zoneNames.size(); ++k)
        s += (k ? "," : "") + jsonString(run.zoneNames[k]) + ":" + formatFloat(day.zoneKept[k]);
    return s + "}";
}

} // namespace

// The span views a static array, so it and pointers to its rows stay valid while the program runs.
std::span<const RunFigure> runFigureList()
{
    return Figures;
}

// Names are compared exactly, case included. For a name with two rows the first wins: "charges"
// and "calendar_time" give the station's row, so its presence test must be checked before its
// value is read for a run.
const RunFigure* runFigure(std::string_view name)
{
    for (const RunFigure& f : Figures)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Does not test figure.present itself: the caller must have done so, or a reader may dereference
// an empty optional.
std::string figureJson(const RunFigure& figure, const RunResult& run)
{
    if (figure.type == FigureType::Days) {
        // The separator is left out where the day's number equals the first entry's, which relies
        // on no later entry repeating that number. An empty list gives "[]", as front() is then
        // never reached.
        std::string s = "[";
        for (const RunDay& day : run.grassDays)
            s += std::string(day.day == run.grassDays.front().day ? "" : ",") +
                 "{\"day\":" + std::to_string(day.day) + ",\"kept\":" + formatFloat(day.kept) +
                 ",\"mean_height\":" + formatFloat(day.meanHeight) +
                 ",\"p99_height\":" + formatFloat(day.p99Height) +
                 ",\"hours_mowed\":" + formatFloat(day.hoursMowed) + zonesJson(run, day) + "}";
        return s + "]";
    }
    const FieldValue v = figure.value(run);
    // Null has to be handled before the switch, where std::get would throw on it.
    if (std::holds_alternative<std::monostate>(v))
        return "null";
    switch (figure.type) {
    case FigureType::Flag:
        return std::get<std::int64_t>(v) ? "true" : "false";
    case FigureType::Text:
        return jsonString(std::get<std::string>(v));
    case FigureType::Count:
        if (const auto* n = std::get_if<std::int64_t>(&v))
            return std::to_string(*n);
        // A count past 63 bits arrives as a long double; converting it back to an unsigned integer
        // prints plain digits, so 2^63 gives 9223372036854775808 with no decimals or exponent.
        return std::to_string(static_cast<std::uint64_t>(std::get<long double>(v)));
    default:
        return formatFloat(std::get<long double>(v));
    }
}

std::vector<Field> figureFields(const RunResult& run, const std::vector<Field>& inputs)
{
    std::vector<Field> fields;
    for (const RunFigure& figure : Figures) {
        // Skipping Days first keeps its null reader from being called, and the presence test comes
        // before any value is read.
        if (figure.type == FigureType::Days || (figure.present && !figure.present(run)))
            continue;
        // A name already among the inputs would otherwise appear twice in one run's fields. With
        // no inputs given, seed and strategy stay in as figures.
        if (std::any_of(inputs.begin(), inputs.end(),
                        [&](const Field& f) { return f.name == figure.name; }))
            continue;
        FieldValue v = figure.value(run);
        const bool isNull = std::holds_alternative<std::monostate>(v);
        // The type follows the figure's declaration, not the variant's content: a count of 2^63
        // holds a long double yet is still marked Integer. Nulls differ by kind: a null count
        // stays Integer, while a null flag, or a text such as time_text whose readout failed, is
        // marked Real.
        const FieldType type = figure.type == FigureType::Text && !isNull ? FieldType::Text
                               : figure.type == FigureType::Count || figure.type == FigureType::Flag
                                   ? (isNull && figure.type == FigureType::Flag ? FieldType::Real
                                                                                : FieldType::Integer)
                                   : FieldType::Real;
        fields.emplace_back(std::string(figure.name), std::move(v), type);
    }
    return fields;
}

// Hands over, as a copy, the day list that figureFields leaves out and figureJson writes for the
// "grass" row.
std::vector<RunDay> figureDays(const RunResult& run)
{
    return run.grassDays;
}
