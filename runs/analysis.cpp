/*
 * Runs each chosen strategy over the same number of seeds, sums up the runs and writes the outcome
 * as a study text and a results database. runAnalysis starts the batch, whose day-end callback
 * feeds the maps and counters, then takes the results in order and, if asked, searches a capacity
 * for each strategy. Progress and cancelling go through the shared AnalysisControl, which a caller
 * can watch while startAnalysis works on another thread. The StrategyAnalysis methods only compute
 * figures from the runs already collected, and saveAnalysis expects specs and runs to match by
 * index.
 */
#include "runs/analysis.h"

#include "core/model.h"
#include "runs/background.h"
#include "runs/batchreport.h"
#include "runs/batchrunner.h"
#include "runs/resultsdb.h"
#include "runs/studyrun.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

BatchOptions AnalysisSpec::options() const
{
    // Only the RunSpec part is assigned here. runs is the count for one strategy, not the total;
    // runAnalysis divides by it to find a run's strategy.
    BatchOptions options;
    static_cast<RunSpec&>(options) = run;
    options.runs = seeds;
    options.strategies = strategies;
    return options;
}

namespace {

// Takes a copy, as it sorts. It needs at least one value: 0.7, 0.8, 0.9 and 1.0 give (0.8 + 0.9) /
// 2 = 0.85.
long double median(std::vector<long double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

CapacityAnswer analysisCapacity(const LawnPicture& lawn, const AnalysisSpec& job,
                                Strategy strategy, AnalysisControl& control)
{
    CapacityAnswer answer;
    const BatchOptions options = job.options();
    // The classic stamps cut pixels: their capacity would follow the
    // picture's resolution, as the command line says.
    if (!options.mower.cutWidth) {
        answer.found.strategy = strategy;
        answer.found.noAnswer = "the classic stamps cut a number of pixels, not metres: choose a "
                                "cut width in Mower... for a capacity";
        // The reason travels in the answer rather than as an exception, so the analysis goes on.
        return answer;
    }
    CapacityControl how;
    how.threads = job.threads;
    how.cancel = &control.cancel;
    // The count goes on across strategies: with 12 widths tried before and 5 areas reported in
    // this search, widthsTried shows 17.
    const std::uint64_t before = control.widthsTried.load();
    how.progress = [&control, before](const CapacityProgress& p) {
        control.widthsTried = before + p.areas;
    };
    answer.found = findCapacity(lawn, options, strategy, how);
    // Made an exception so that runAnalysis can tell a stop from an answer.
    if (answer.found.cancelled)
        throw RunCancelled("the capacity search was stopped");
    return answer;
}

std::vector<DayBand> StrategyAnalysis::keptByDay() const
{
    // Only days that every run reached are used, so each band compares the same number of values.
    // Runs of 30, 30 and 12 days give 12 bands. With no runs this stays at the largest value,
    // hence the return before the loop.
    std::size_t days = std::numeric_limits<std::size_t>::max();
    for (const RunResult& r : runs)
        days = std::min(days, r.grassDays.size());
    std::vector<DayBand> bands;
    if (runs.empty())
        return bands;
    for (std::size_t d = 0; d < days; ++d) {
        std::vector<long double> kept;
        for (const RunResult& r : runs)
            kept.push_back(r.grassDays[d].kept);
        DayBand band;
        band.day = runs.front().grassDays[d].day;
        band.least = *std::min_element(kept.begin(), kept.end());
        band.most = *std::max_element(kept.begin(), kept.end());
        band.median = median(kept);
        bands.push_back(band);
    }
    return bands;
}

// A run without a verdict counts as not keeping.
std::uint64_t StrategyAnalysis::runsKeeping() const
{
    return static_cast<std::uint64_t>(std::count_if(
        runs.begin(), runs.end(), [](const RunResult& r) { return r.keeps.value_or(false); }));
}

long double StrategyAnalysis::leastKept() const
{
    long double least = 1;
    for (const RunResult& r : runs) {
        const std::size_t n = r.grassDays.size();
        // The last seven days, or all of them when there are fewer: n = 30 starts at day index 23,
        // n = 5 at 0. The test also keeps the unsigned subtraction from wrapping. With no days at
        // all the result stays 1.
        for (std::size_t d = n > 7 ? n - 7 : 0; d < n; ++d)
            least = std::min(least, r.grassDays[d].kept);
    }
    return least;
}

// The mean is taken over all days of all runs together, so a longer run weighs more.
long double StrategyAnalysis::mowingHoursADay() const
{
    long double hours = 0;
    std::uint64_t days = 0;
    for (const RunResult& r : runs)
        for (const RunDay& d : r.grassDays) {
            hours += d.hoursMowed;
            ++days;
        }
    return days == 0 ? 0 : hours / static_cast<long double>(days);
}

std::optional<long double> StrategyAnalysis::tripsADay() const
{
    long double trips = 0;
    std::uint64_t days = 0;
    for (const RunResult& r : runs) {
        // One run without a station leaves the whole figure without a value, rather than averaging
        // over the others.
        if (!r.station)
            return std::nullopt;
        trips += static_cast<long double>(r.station->figures.tripsHome);
        days += r.grassDays.size();
    }
    if (days == 0)
        return std::nullopt;
    return trips / static_cast<long double>(days);
}

// The share is of travel and mowing time together, with other time left out: 1800 s of travel
// beside 5400 s of mowing give 0.25.
std::optional<long double> StrategyAnalysis::travelShare() const
{
    long double travel = 0, mowing = 0;
    for (const RunResult& r : runs) {
        if (!r.station)
            return std::nullopt;
        travel += r.station->figures.travelTime;
        mowing += r.time;
    }
    if (travel + mowing <= 0)
        return std::nullopt;
    return travel / (travel + mowing);
}

Analysis runAnalysis(const LawnPicture& lawn, const AnalysisSpec& job, AnalysisControl& control)
{
    Analysis analysis;
    analysis.job = job;
    const BatchOptions options = job.options();
    // The totals are set before any worker starts, so progress has its full measure from the first
    // midnight.
    control.dayEndsAll = job.totalRuns() * job.run.days;
    for (const Strategy s : job.strategies) {
        StrategyAnalysis& one = analysis.strategies.emplace_back();
        one.strategy = s;
        one.trouble = TroubleMap(lawn);
    }
    // The strategies' maps, fed by the workers at each midnight.
    std::vector<StrategyAnalysis>& all = analysis.strategies;
    RunKeep keep;
    keep.cancel = &control.cancel;
    const long double lastMidnight = static_cast<long double>(job.run.days) * 86400;
    // The callback holds a reference to the strategies' vector, so no strategy may be added once
    // the runner exists. It finds the map by the model's strategy, because workers can reach
    // midnight in any order.
    keep.dayEnd = [&all, &control, lastMidnight](const Model& model, long double clock) {
        for (StrategyAnalysis& one : all)
            if (one.strategy == model.setup.strategy)
                one.trouble.addDayEnd(model, clock);
        ++control.dayEndsDone;
        // For 30 days the last midnight is at 2,592,000 s. A run that stops sooner doesn't count
        // here, which sets runsEnded apart from runsDone, counted when the result is taken.
        if (clock >= lastMidnight)
            ++control.runsEnded;
    };
    {
        // The runner lives only in this block, so it is destroyed before the capacity search
        // starts its own threads.
        BatchRunner runner(lawn, options, keep, keep, job.threads);
        for (std::uint64_t i = 0; i < options.totalRuns(); ++i) {
            RunResult run = runner.take(i);
            // A run that finished just as the user cancelled is dropped too; the runs taken before
            // it stay in the analysis.
            if (run.cancelled || control.cancel) {
                analysis.cancelled = true;
                break;
            }
            if (!run.error.empty()) {
                analysis.error = "the run of " + std::string(strategyName(run.strategy)) +
                                 " with seed " + std::to_string(run.seed) + " ended: " + run.error;
                // The other runs need not go on.
                control.cancel = true;
                break;
            }
            // Results come grouped by strategy: with 10 seeds, run 17 belongs to strategy 1. The
            // spec and the run are appended together to keep their indexes equal.
            StrategyAnalysis& one = all[i / options.runs];
            one.specs.push_back(options.runFor(run.strategy, run.seed));
            one.runs.push_back(std::move(run));
            ++control.runsDone;
        }
    }
    if (analysis.cancelled || !analysis.error.empty() || !job.capacity)
        return analysis;
    control.searching = true;
    for (StrategyAnalysis& one : all) {
        try {
            // A stop or an error here keeps the runs and the capacities already found; only the
            // remaining searches are skipped.
            one.capacity = analysisCapacity(lawn, job, one.strategy, control);
        } catch (const RunCancelled&) {
            analysis.cancelled = true;
            break;
        } catch (const std::exception& e) {
            analysis.error = e.what();
            break;
        }
    }
    control.searching = false;
    return analysis;
}

std::future<Analysis> startAnalysis(LawnPicture lawn, AnalysisSpec job,
                                    std::shared_ptr<AnalysisControl> control)
{
    // The lawn and job are moved into the task, and the shared pointer keeps control alive until
    // it ends. An exception reaches the caller through the future's get. The future's destructor
    // waits for the task, so set cancel before dropping it.
    return std::async(std::launch::async,
                      [lawn = std::move(lawn), job = std::move(job), control]() {
                          return runAnalysis(lawn, job, *control);
                      });
}

namespace {

std::string number(long double x) { return formatFloat(x); }

} // namespace

// Optional settings get a line only when they are set, so the study's reader applies its own
// defaults to the rest.
std::string analysisStudyText(const AnalysisSpec& job, const std::string& lawnName)
{
    const RunSpec& r = job.run;
    const MowerSetup& m = r.mower;
    std::string t;
    t += "# Will it keep my lawn? The analysis of Verdano's window: each strategy over\n";
    t += "# the seeds, on a lawn that grows. `verdano-batch --study` runs it again.\n\n";
    t += "lawns = " + jsonString(lawnName) + "\n";
    t += "strategy = [";
    for (std::size_t i = 0; i < job.strategies.size(); ++i)
        t += (i ? ", " : "") + jsonString(strategyName(job.strategies[i]));
    t += "]\n";
    t += "width = " + number(r.width) + "                 # metres\n";
    t += "speed = " + number(r.speed) + "                 # metres per second\n";
    t += std::string("slope = ") + (r.slope ? "true" : "false") + "\n";
    if (m.cutWidth)
        t += "cut_width = " + number(*m.cutWidth) + "             # metres across a round cutter\n";
    // A list of angles takes precedence: the single angle is written only when the list is empty
    // and the angle isn't 0.
    if (!m.laneAnglesDegrees.empty()) {
        t += "lane_angles = [";
        for (std::size_t i = 0; i < m.laneAnglesDegrees.size(); ++i)
            t += (i ? ", " : "") + number(m.laneAnglesDegrees[i]);
        t += "]\n";
    } else if (m.laneAngleDegrees != 0) {
        t += "lane_angle = " + number(m.laneAngleDegrees) + "\n";
    }
    if (m.battery)
        t += "battery = { run = " + number(m.battery->run) + ", charge = " +
             number(m.battery->charge) + " }   # minutes\n";
    if (m.turnTime != 0)
        t += "turn_time = " + number(m.turnTime) + "\n";
    if (m.edgePass)
        t += "edge_pass = true\n";
    if (m.slopeDrift)
        t += "slope_drift = " + number(*m.slopeDrift) + "\n";
    if (r.atGiven)
        t += "at = [" + std::to_string(r.atX) + ", " + std::to_string(r.atY) + "]\n";
    if (m.station)
        t += "station = [" + std::to_string(m.station->x) + ", " + std::to_string(m.station->y) +
             "]                # the charging station, in pixels\n";
    // Hours are written only along with a station, and not when they cover all the time.
    if (m.station && !m.hours.always())
        t += "hours = " + jsonString(m.hours.text()) + "\n";
    t += "steps = " + std::to_string(r.steps) + "\n";
    if (r.every)
        t += "every = " + std::to_string(*r.every) + "\n";
    t += "growth = " + number(m.growth) + "                # mm a day\n";
    t += "tolerance = " + number(m.tolerance) + "             # mm above the cut still kept\n";
    t += "keep = " + number(m.keepPercent) + "                  # % kept at the end of each of the last 7 days\n";
    t += "days = " + std::to_string(r.days) + "\n";
    t += "seeds = { first = " + std::to_string(r.seed) + ", count = " +
         std::to_string(job.seeds) + " }\n";
    return t;
}

// The database is built under a .part name, then the study is committed, and the rename comes
// last. A failure to write the study therefore leaves both old files as they were.
void saveAnalysis(const Analysis& analysis, const std::string& studyPath,
                  const std::string& dbPath)
{
    namespace fs = std::filesystem;
    // The lawn as the study names it: beside the study by its name alone,
    // else by its full path.
    const fs::path lawnPath = fs::absolute(analysis.job.run.lawnPath).lexically_normal();
    const fs::path studyFolder = fs::absolute(studyPath).parent_path().lexically_normal();
    // The folders are compared as text, after "." and ".." are resolved, without following links.
    // For a study in /garden, /garden/lawn.png becomes lawn.png.
    const std::string lawnName = lawnPath.parent_path() == studyFolder
                                     ? lawnPath.filename().string()
                                     : lawnPath.string();
    const std::string text = analysisStudyText(analysis.job, lawnName);

    const std::string part = dbPath + ".part";
    std::error_code ignored;
    fs::remove(part, ignored);
    {
        ResultsDb db(part);
        db.beginStudy(fs::path(studyPath).filename().string(), text);
        for (const StrategyAnalysis& one : analysis.strategies)
            for (std::size_t i = 0; i < one.runs.size(); ++i) {
                // A copy, so the analysis keeps its own spec while the record names the lawn just
                // as the study text does.
                RunSpec named = one.specs[i];
                named.lawn = lawnName;
                db.addRun(runRecord(named, one.runs[i]));
            }
    }
    // QSaveFile replaces the old study only on commit, so a short write leaves it whole.
    QSaveFile study(QString::fromStdString(studyPath));
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (!study.open(QIODevice::WriteOnly) || study.write(bytes) != bytes.size() ||
        !study.commit()) {
        fs::remove(part, ignored);
        throw std::runtime_error(studyPath + ": " + study.errorString().toStdString());
    }
    std::error_code error;
    // The block above has already destroyed the database object, so the file is renamed after its
    // user is gone.
    fs::rename(part, dbPath, error);
    if (error) {
        fs::remove(part, ignored);
        throw ResultsDbError(dbPath + ": " + error.message());
    }
}
