/*
 * Turns finished runs into the batch's report text: a JSON object or CSV rows for each run, and a
 * JSON summary for each strategy. The figures of a run come from the shared list of run figures,
 * which the summary also consults for those on the body's reach. BatchSummary takes runs one by
 * one through add(), which updates running moments and extremes, and json() can then be called at
 * any point, since it only reads them. A figure that some runs lack is averaged over the runs that
 * have it.
 */
#include "runs/batchreport.h"

#include "runs/runfigures.h"

#include "core/coveragelaw.h"
#include "core/errors.h"
#include "core/readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

std::string formatFloat(long double value)
{
    // printf would write "inf" or "nan", which are not JSON numbers. CSV cells go through here
    // too, so they read "null" as well.
    if (!std::isfinite(value))
        return "null";
    // The program keeps LC_NUMERIC at "C", so the point is always '.'.
    char text[64];
    // The g format drops trailing zeros, so 0.5 is written as "0.5" in spite of the 21 digits
    // asked for.
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

std::string optionalJson(const std::optional<long double>& value)
{
    return value ? formatFloat(*value) : "null";
}

// A readout that cannot be formed (a value beyond 64 bits) is null rather
// than a failed run: the figures themselves are still exact.
std::string readoutJson(const std::function<std::string(long double)>& readout,
                        long double value)
{
    try {
        return jsonString(readout(value));
    } catch (const Exception&) {
        return "null";
    }
}

} // namespace

std::string runJson(const RunResult& run)
{
    // The figures the run has, in the order of their list.
    std::string s;
    // A figure without a `present` test is written for every run. The first figure written brings
    // the opening brace and the later ones a comma, so at least one figure must be present.
    for (const RunFigure& figure : runFigureList())
        if (!figure.present || figure.present(run))
            s += std::string(s.empty() ? "{" : ",") + "\"" + std::string(figure.name) +
                 "\":" + figureJson(figure, run);
    return s + "}";
}

std::string csvHeader(bool station, bool grows)
{
    // A growing lawn takes precedence over a station, since its rows are days and not samples. The
    // column order here must stay that of csvRow and grassCsvRow.
    if (grows)
        return "run,strategy,seed,day,kept,mean_height,p99_height,hours_mowed\n";
    return station ? "run,strategy,seed,steps,time,path,coverage,calendar_time,state\n"
                   : "run,strategy,seed,steps,time,path,coverage\n";
}

std::string csvRow(std::uint64_t runNumber, const std::string& strategy, std::uint32_t seed,
                   const RunSample& sample)
{
    // The strategy's name goes in unquoted, so it must hold no comma, quote or line break.
    std::string row = std::to_string(runNumber) + "," + strategy + "," + std::to_string(seed) +
                      "," + std::to_string(sample.steps) + "," + formatFloat(sample.time) + "," +
                      formatFloat(sample.path) + "," + formatFloat(sample.coverage);
    // The sample itself decides on the two extra columns, so the header must have been asked for
    // with `station` exactly when samples carry a calendar time.
    if (sample.calendarTime)
        row += "," + formatFloat(*sample.calendarTime) + "," + mowerStateName(sample.state);
    return row + "\n";
}

std::string grassCsvRow(std::uint64_t runNumber, const std::string& strategy, std::uint32_t seed,
                        const RunDay& day)
{
    return std::to_string(runNumber) + "," + strategy + "," + std::to_string(seed) + "," +
           std::to_string(day.day) + "," + formatFloat(day.kept) + "," +
           formatFloat(day.meanHeight) + "," + formatFloat(day.p99Height) + "," +
           formatFloat(day.hoursMowed) + "\n";
}

void BatchSummary::Moments::add(long double value)
{
    // The deviation is taken from the old mean, then multiplied by the one from the new mean. For
    // 2 and then 4: the mean goes from 2 to 3 and m2 from 0 to 2 * (4 - 3) = 2, which gives a
    // standard deviation of sqrt(2 / 1) = 1.414.
    ++n;
    const long double delta = value - mean;
    mean += delta / static_cast<long double>(n);
    m2 += delta * (value - mean);
}

std::string BatchSummary::Moments::meanJson() const
{
    return n == 0 ? "null" : formatFloat(mean);
}

std::string BatchSummary::Moments::sdJson() const
{
    return n < 2 ? "null" : formatFloat(std::sqrt(m2 / static_cast<long double>(n - 1)));
}

void BatchSummary::add(const RunResult& run)
{
    // The first run sets both extremes; compared with the initial 0, the least coverage would stay
    // at 0. These tests need runs_ as it was before this run, so it is raised only after them.
    coverageMin_ = runs_ == 0 ? run.coverage : std::min(coverageMin_, run.coverage);
    coverageMax_ = runs_ == 0 ? run.coverage : std::max(coverageMax_, run.coverage);
    if (runs_ == 0)
        tau_ = run.tau;
    ++runs_;
    steps_.add(static_cast<long double>(run.steps));
    coverage_.add(run.coverage);
    if (run.reach) {
        if (!reach_)
            reach_ = *run.reach;
        lawnCoverage_.add(run.reach->lawnCoverage);
    }
    time_.add(run.time);
    // Runs that never got to 90 or 99 % are left out of these means instead of counting as 0.
    if (run.t90)
        t90_.add(*run.t90);
    if (run.t99)
        t99_.add(*run.t99);
    // A station's accounting, or a battery's alone.
    const std::optional<std::uint64_t> charges =
        run.station ? std::optional(run.station->figures.charges) : run.charges;
    const std::optional<long double> calendar =
        run.station ? std::optional(run.station->calendarTime) : run.calendarTime;
    if (charges)
        charges_.add(static_cast<long double>(*charges));
    if (calendar)
        calendarTime_.add(*calendar);
    if (run.keeps) {
        grows_ = true;
        keeping_ += *run.keeps;
        // Days come in order from index 0, so a new day is always the next one to append, and its
        // first value starts the minimum. A run with fewer days leaves the later days' moments
        // alone, and each day's mean is over the runs that got to it.
        for (std::size_t d = 0; d < run.grassDays.size(); ++d) {
            const long double kept = run.grassDays[d].kept;
            if (d == keptByDay_.size()) {
                keptByDay_.emplace_back();
                keptMin_.push_back(kept);
            }
            keptByDay_[d].add(kept);
            keptMin_[d] = std::min(keptMin_[d], kept);
        }
    }
    if (run.station) {
        const DayFigures& f = run.station->figures;
        travelTime_.add(f.travelTime);
        chargingTime_.add(f.chargingTime);
        waitingTime_.add(f.waitingTime);
        tripsHome_.add(static_cast<long double>(f.tripsHome));
        path_.add(run.path);
        if (run.station->batteryLeft)
            batteryLeft_.add(*run.station->batteryLeft);
    }
}

std::string BatchSummary::json() const
{
    const auto extreme = [this](long double v) { return runs_ == 0 ? "null" : formatFloat(v); };
    std::string s = "{";
    s += "\"runs\":" + std::to_string(runs_);
    s += ",\"strategy\":" + jsonString(strategyName(strategy_));
    s += ",\"steps_mean\":" + steps_.meanJson();
    s += ",\"coverage_mean\":" + coverage_.meanJson();
    s += ",\"coverage_sd\":" + coverage_.sdJson();
    s += ",\"coverage_min\":" + extreme(coverageMin_);
    s += ",\"coverage_max\":" + extreme(coverageMax_);
    if (reach_) {
        // The figures of the list that the summary gives too, from a run
        // that stands for all: the first one's reach, with the mean share
        // of the whole lawn.
        RunResult all;
        // Only the reach is filled in, so a figure with a summary name must be readable from the
        // reach alone. lawnKept is cleared because it belongs to the first run, not to the batch.
        all.reach = *reach_;
        all.reach->lawnCoverage = lawnCoverage_.mean;
        all.reach->lawnKept.reset();
        for (const RunFigure& figure : runFigureList())
            if (!figure.summary.empty() && (!figure.present || figure.present(all)))
                s += ",\"" + std::string(figure.summary) + "\":" + figureJson(figure, all);
    }
    s += ",\"time_mean\":" + time_.meanJson();
    // These keys depend on the constructor's flags, not on the runs, so they appear with null
    // means even before a run is added. The reach and the days, in contrast, appear only once a
    // run has brought them.
    if (station_) {
        s += ",\"travel_time_mean\":" + travelTime_.meanJson();
        s += ",\"charging_time_mean\":" + chargingTime_.meanJson();
        s += ",\"waiting_time_mean\":" + waitingTime_.meanJson();
        s += ",\"calendar_time_mean\":" + calendarTime_.meanJson();
        s += ",\"trips_home_mean\":" + tripsHome_.meanJson();
        s += ",\"path_mean\":" + path_.meanJson();
        if (battery_) {
            s += ",\"charges_mean\":" + charges_.meanJson();
            s += ",\"battery_left_mean\":" + batteryLeft_.meanJson();
        }
    } else if (battery_) {
        s += ",\"charges_mean\":" + charges_.meanJson();
        s += ",\"calendar_time_mean\":" + calendarTime_.meanJson();
    }
    if (grows_) {
        s += ",\"runs_keeping\":" + std::to_string(keeping_);
        s += ",\"kept_by_day\":[";
        // Index 0 is day 1, as in the days the runs report.
        for (std::size_t d = 0; d < keptByDay_.size(); ++d)
            s += std::string(d == 0 ? "" : ",") + "{\"day\":" + std::to_string(d + 1) +
                 ",\"mean\":" + keptByDay_[d].meanJson() + ",\"min\":" + formatFloat(keptMin_[d]) +
                 "}";
        s += "]";
    }
    s += ",\"t90_mean\":" + t90_.meanJson();
    s += ",\"t90_sd\":" + t90_.sdJson();
    s += ",\"t99_mean\":" + t99_.meanJson();
    s += ",\"t99_sd\":" + t99_.sdJson();
    // Without a positive tau there is nothing to divide by, so the law's times and the ratios are
    // null. With tau 3600 and a mean t90 of 9000 the ratio is 2.5, to be compared with the random
    // law's ln 10 = 2.303.
    const bool tau = runs_ > 0 && tau_ > 0;
    const auto ofTau = [&](const Moments& m) {
        return tau && m.n > 0 ? formatFloat(m.mean / tau_) : "null";
    };
    s += ",\"tau\":" + (tau ? formatFloat(tau_) : "null");
    s += ",\"law_t90\":" + (tau ? formatFloat(randomLawTime(tau_, 90)) : "null");
    s += ",\"law_t99\":" + (tau ? formatFloat(randomLawTime(tau_, 99)) : "null");
    s += ",\"t90_over_tau\":" + ofTau(t90_);
    s += ",\"t99_over_tau\":" + ofTau(t99_);
    return s + "}";
}
