/*
 * Turns a results database into report lines: one JSON object per combination of inputs other than
 * the seed, with the mean, spread, least and greatest of the figures over its runs. Reader walks
 * SQLite rows as FieldValues; eachResult uses it to fill a ResultsTable with names and then pass
 * on one run at a time. From there two paths lead to reportLine. readResults keeps the runs in
 * memory for combinations, figureStats and reportLines, while reportLinesOf adds them up as they
 * arrive. Both paths group by the same key and use the same arithmetic, so a change to one has to
 * be made in the other. Names are complete before the first run arrives, and a value is matched to
 * its name by position.
 */
#include "runs/studyreport.h"

#include "runs/runfigures.h"

#include "runs/batchreport.h"
#include "runs/resultsdb.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

// Declared ahead of the helpers that call it. The definition stands outside the unnamed namespace,
// so this declaration has to stay outside it too.
std::string shortestNumber(long double value);

namespace {

// A read-only connection, closed when it goes; its statements fail with
// the file's name and SQLite's reason.
class Reader {
public:
    explicit Reader(const std::string& path) : path_(path)
    {
        checkDatabaseFile(path, true);
        // For writing where it may, so that the journal of a study killed in
        // the middle of a run is rolled back; it writes nothing else.
        if (sqlite3_open_v2(sqliteFileName(path).c_str(), &db_, readerOpenFlags(path), nullptr) !=
            SQLITE_OK) {
            // The handle is null when SQLite could not even allocate the connection. The message
            // is copied before the close, since its memory belongs to the connection.
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed here.
            sqlite3_close(db_);
            throw ResultsDbError(path + ": " + reason);
        }
        sqlite3_extended_result_codes(db_, 1);
        // Waits up to 60 seconds for another connection's lock, such as that of a study still
        // writing, before a statement fails as busy.
        sqlite3_busy_timeout(db_, 60000);
    }
    ~Reader() { sqlite3_close(db_); }
    // A copy would close the same connection twice.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Each row of `sql` as values.
    template <typename Row>
    void each(const std::string& sql, Row row)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail();
        // One vector serves all the rows, so `row` must copy whatever it wants to keep after it
        // returns.
        std::vector<FieldValue> values;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            values.clear();
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    values.emplace_back(std::int64_t{sqlite3_column_int64(stmt, i)});
                    break;
                case SQLITE_FLOAT:
                    values.emplace_back(static_cast<long double>(sqlite3_column_double(stmt, i)));
                    break;
                case SQLITE_TEXT:
                    // The length comes from SQLite rather than from a terminating zero, so a text
                    // with a zero byte inside stays whole.
                    values.emplace_back(std::string(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
                    break;
                default:
                    // NULL, and a blob too, becomes a default FieldValue; the value still takes
                    // its place, so later columns keep their positions.
                    values.emplace_back();
                }
            }
            row(values);
        }
        // Finalized before the result is judged, so a failed step does not leave the statement
        // open when fail() throws. The connection still holds the step's error for the message.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail();
    }

    [[noreturn]] void fail() const { throw ResultsDbError(path_ + ": " + databaseReason(db_)); }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// Double quotes make SQL read the name as an identifier, even where it is also a keyword.
std::string quotedName(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string jsonValue(const FieldValue& v)
{
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* x = std::get_if<long double>(&v))
        return shortestNumber(*x);
    if (const auto* s = std::get_if<std::string>(&v))
        return jsonString(*s);
    return "null";
}

} // namespace

// The position found is also that of the value in a run's `inputs`, as eachResult fills both in
// the same order.
std::optional<std::size_t> ResultsTable::input(const std::string& name) const
{
    const auto at = std::find(inputs.begin(), inputs.end(), name);
    return at == inputs.end() ? std::nullopt : std::optional(std::size_t(at - inputs.begin()));
}

std::optional<std::size_t> ResultsTable::figure(const std::string& name) const
{
    const auto at = std::find(figures.begin(), figures.end(), name);
    return at == figures.end() ? std::nullopt : std::optional(std::size_t(at - figures.begin()));
}

// Inputs with at least two different values over the runs, in table order. A null beside a number
// counts as two values, and the search stops at the second. The seed is left out because runs that
// differ only in it are summed up together.
std::vector<std::string> ResultsTable::varying() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == "seed")
            continue;
        std::set<FieldValue> values;
        for (const Run& run : runs)
            if (values.insert(run.inputs[i]).second && values.size() > 1)
                break;
        if (values.size() > 1)
            names.push_back(inputs[i]);
    }
    return names;
}

namespace {

// Reads the table's names into `table` and hands each run to `row`, in the
// order written, one at a time.
void eachResult(const std::string& path, ResultsTable& table,
                const std::function<void(ResultsTable::Run&&)>& row)
{
    Reader db(path);
    // SQLite gives 0 for a database in which no version was ever set, which is how a foreign file
    // is told apart below.
    std::int64_t version = 0;
    db.each("PRAGMA user_version", [&](const std::vector<FieldValue>& row) {
        version = std::get<std::int64_t>(row.at(0));
    });
    if (version == 0)
        throw ResultsDbError(path + ": not a results database (no schema version)");
    if (version > ResultsDb::SchemaVersion)
        throw ResultsDbError(path + ": a results database of schema " + std::to_string(version) +
                             ", newer than this program's " +
                             std::to_string(ResultsDb::SchemaVersion));

    // The declared type of each column: texts are not figures to report.
    std::map<std::string, std::string> types;
    // Must run before the fields are read, as the choice of figures below looks up these types.
    db.each("SELECT name, type FROM pragma_table_info('runs')",
            [&](const std::vector<FieldValue>& row) {
                types[std::get<std::string>(row.at(0))] = std::get<std::string>(row.at(1));
            });
    db.each("SELECT name, role FROM fields ORDER BY rowid", [&](const std::vector<FieldValue>& row) {
        const std::string& name = std::get<std::string>(row.at(0));
        // Within a database a lawn's name is one picture (a study refuses
        // another under it): its hash would split runs written before there
        // were hashes from those written after.
        if (name == "lawn_hash")
            return;
        // Inputs are kept whatever their type, since they name a combination; only figures are
        // held back for being text.
        if (std::get<std::string>(row.at(1)) == "input")
            table.inputs.push_back(name);
        else if (types[name] != "TEXT")
            table.figures.push_back(name);
    });
    // The average from the days table is used only when the runs have no `kept` figure of their
    // own and there are days to average.
    bool daysKept = false;
    if (!table.figure("kept"))
        db.each("SELECT count(*) FROM days", [&](const std::vector<FieldValue>& row) {
            daysKept = std::get<std::int64_t>(row.at(0)) > 0;
        });

    // Inputs first, then figures: the row is cut at inputCount below, so this order has to match
    // the order of the two name lists.
    std::string columns;
    for (const auto* names : {&table.inputs, &table.figures})
        for (const std::string& name : *names)
            columns += (columns.empty() ? "" : ", ") + ("r." + quotedName(name));
    if (daysKept) {
        columns += std::string(columns.empty() ? "" : ", ") + "d.kept";
        // Added last, as d.kept is the last column selected, so name and value share a position.
        table.figures.push_back("kept");
    }
    // A select needs at least one column. With no names both counts are 0, so the id is read and
    // dropped, and the runs are still counted.
    if (columns.empty())
        columns = "r.id";
    // Schema 1 (read only): its columns under schema 2's names.
    if (version < 2) {
        // Done only after the column list is built, because the query must use the names stored in
        // the file. For example, "dock_x" loses its first five characters and becomes "station_x".
        for (auto* names : {&table.inputs, &table.figures})
            for (std::string& name : *names) {
                if (name == "turn_time")
                    name = "turning_time";
                else if (name == "dock_x" || name == "dock_y")
                    name = "station_" + name.substr(5);
            }
    }
    std::string sql = "SELECT " + columns + " FROM runs r";
    // The days are averaged per run before the join, so a run stays one row: days of 80 and 90
    // give one 85. The left join keeps a run without days, with a null figure.
    if (daysKept)
        sql += " LEFT JOIN (SELECT run_id, avg(kept) AS kept FROM days GROUP BY run_id) d "
               "ON d.run_id = r.id";
    sql += " ORDER BY r.id";
    const std::size_t inputCount = table.inputs.size();
    const std::size_t figureCount = table.figures.size();
    db.each(sql, [&](const std::vector<FieldValue>& values) {
        ResultsTable::Run run;
        run.inputs.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(inputCount));
        run.figures.assign(values.begin() + static_cast<std::ptrdiff_t>(inputCount),
                           values.begin() + static_cast<std::ptrdiff_t>(inputCount + figureCount));
        row(std::move(run));
    });
}

// A figure's running mean and spread, added to value by value as
// figureStats does.
struct RunningStats {
    FigureStats stats;
    long double m2 = 0;
    void add(long double x)
    {
        stats.min = stats.runs == 0 ? x : std::min(stats.min, x);
        stats.max = stats.runs == 0 ? x : std::max(stats.max, x);
        ++stats.runs;
        const long double delta = x - stats.mean;
        stats.mean += delta / static_cast<long double>(stats.runs);
        // Uses the distance to the mean both before and after the update. For 2, 4, 9 the means
        // are 2, 3, 5 and m2 grows 0, 2, 26, which is the sum of squared distances from 5.
        m2 += delta * (x - stats.mean);
    }
    // Works on a copy, so more values can be added afterwards. The divisor is one less than the
    // count: 26 / 2 = 13 for 2, 4, 9, so sd is about 3.606.
    FigureStats result() const
    {
        FigureStats s = stats;
        if (s.runs > 1)
            s.sd = std::sqrt(m2 / static_cast<long double>(s.runs - 1));
        return s;
    }
};

// One report line: the inputs that vary, the runs, each figure's stats.
std::string reportLine(const std::vector<std::string>& varying, const ResultsTable& table,
                       const std::vector<FieldValue>& inputs, std::size_t runs,
                       const std::vector<std::string>& figures, const std::vector<FigureStats>& stats)
{
    std::string s = "{";
    // A length over 1 means something follows the brace, so a comma is due. Names must be inputs
    // of `table`, as the lookup is dereferenced unchecked.
    for (const std::string& name : varying)
        s += (s.size() > 1 ? "," : "") + ("\"" + name + "\":") + jsonValue(inputs[*table.input(name)]);
    s += std::string(s.size() > 1 ? "," : "") + "\"runs\":" + std::to_string(runs);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const std::string& name = figures[i];
        const FigureStats& st = stats[i];
        // A figure with no number in the combination prints null rather than a starting value that
        // looks measured.
        const auto shown = [&](long double x) { return st.runs ? shortestNumber(x) : "null"; };
        s += ",\"" + name + "_mean\":" + shown(st.mean);
        // One value has no spread, so sd needs two. The figure's own count can be below "runs",
        // which also counts runs where the figure is null.
        s += ",\"" + name + "_sd\":" + (st.runs > 1 ? shortestNumber(st.sd) : "null");
        s += ",\"" + name + "_min\":" + shown(st.min);
        s += ",\"" + name + "_max\":" + shown(st.max);
        s += ",\"" + name + "_runs\":" + std::to_string(st.runs);
    }
    return s + "}";
}

} // namespace

// Holds all runs at once, so memory grows with their number; reportLinesOf avoids that.
ResultsTable readResults(const std::string& path)
{
    ResultsTable table;
    eachResult(path, table, [&](ResultsTable::Run&& run) { table.runs.push_back(std::move(run)); });
    return table;
}

std::vector<std::string> reportLinesOf(const std::string& path)
{
    // Each combination's running figures, the runs read one at a time:
    // memory grows with the combinations, not with the seeds.
    struct Group {
        std::size_t runs = 0;
        std::vector<RunningStats> figures;
    };
    ResultsTable table;
    std::map<std::vector<FieldValue>, Group> groups;
    std::vector<std::optional<FieldValue>> firstValue; // of each input
    std::vector<bool> varies;
    std::vector<std::size_t> figureIndex;
    std::vector<std::string> figures;
    bool started = false;
    eachResult(path, table, [&](ResultsTable::Run&& run) {
        // The figures can be chosen only now: eachResult fills in the names after it is called but
        // before it hands over the first run.
        if (!started) {
            started = true;
            figures = reportFigures(table);
            for (const std::string& name : figures)
                figureIndex.push_back(*table.figure(name));
            firstValue.assign(table.inputs.size(), std::nullopt);
            varies.assign(table.inputs.size(), false);
        }
        std::vector<FieldValue> key(table.inputs.size());
        for (std::size_t i = 0; i < key.size(); ++i) {
            // Compared with the first value alone, which is enough to tell whether an input
            // varies. This must come before the value is moved into the key.
            if (!firstValue[i])
                firstValue[i] = run.inputs[i];
            else if (!varies[i] && *firstValue[i] != run.inputs[i])
                varies[i] = true;
            // The seed's slot stays at its default, so runs that differ only in seed get equal
            // keys, while the other positions still match table.inputs.
            if (table.inputs[i] != "seed")
                key[i] = std::move(run.inputs[i]);
        }
        Group& group = groups[key];
        // Sizes a new group; for a group already seen it changes nothing.
        group.figures.resize(figures.size());
        ++group.runs;
        for (std::size_t f = 0; f < figures.size(); ++f)
            if (const std::optional<long double> x = number(run.figures[figureIndex[f]]))
                group.figures[f].add(*x);
    });
    std::vector<std::string> varying;
    // With no runs `varies` was never sized, hence the bounds check; the report is then empty.
    for (std::size_t i = 0; i < table.inputs.size(); ++i)
        if (table.inputs[i] != "seed" && i < varies.size() && varies[i])
            varying.push_back(table.inputs[i]);
    std::vector<std::string> lines;
    // The map yields combinations sorted by their input values, not in the order the runs were
    // written.
    for (const auto& [inputs, group] : groups) {
        std::vector<FigureStats> stats;
        for (const RunningStats& r : group.figures)
            stats.push_back(r.result());
        lines.push_back(reportLine(varying, table, inputs, group.runs, figures, stats));
    }
    return lines;
}

// Takes the same steps in the same order as RunningStats, so both report paths round alike.
FigureStats figureStats(const std::vector<long double>& values)
{
    FigureStats stats;
    long double m2 = 0;
    for (const long double x : values) {
        stats.min = stats.runs == 0 ? x : std::min(stats.min, x);
        stats.max = stats.runs == 0 ? x : std::max(stats.max, x);
        ++stats.runs;
        // Welford's running mean, as the batch's summary has it.
        const long double delta = x - stats.mean;
        stats.mean += delta / static_cast<long double>(stats.runs);
        m2 += delta * (x - stats.mean);
    }
    if (stats.runs > 1)
        stats.sd = std::sqrt(m2 / static_cast<long double>(stats.runs - 1));
    return stats;
}

// Groups runs that agree on all inputs except the seed and those named in `apart`; the slots left
// out stay at their default in the key. The result points into table.runs, so the table must
// outlive it and its runs must not be added to or moved meanwhile.
std::vector<Combination> combinations(const ResultsTable& table,
                                      const std::vector<std::string>& apart)
{
    std::vector<bool> kept(table.inputs.size(), true);
    for (std::size_t i = 0; i < table.inputs.size(); ++i)
        kept[i] = table.inputs[i] != "seed" &&
                  std::find(apart.begin(), apart.end(), table.inputs[i]) == apart.end();
    std::map<std::vector<FieldValue>, std::vector<const ResultsTable::Run*>> groups;
    for (const ResultsTable::Run& run : table.runs) {
        std::vector<FieldValue> key(table.inputs.size());
        for (std::size_t i = 0; i < key.size(); ++i)
            if (kept[i])
                key[i] = run.inputs[i];
        groups[key].push_back(&run);
    }
    std::vector<Combination> out;
    for (auto& [key, runs] : groups)
        out.push_back({key, std::move(runs)});
    return out;
}

// Figures with a reportOrder above 0, sorted by it, and of those just the ones this table has.
// Callers rely on that last check when they dereference table.figure(name).
std::vector<std::string> reportFigures(const ResultsTable& table)
{
    std::vector<const RunFigure*> reported;
    for (const RunFigure& figure : runFigureList())
        if (figure.reportOrder > 0)
            reported.push_back(&figure);
    std::sort(reported.begin(), reported.end(),
              [](const RunFigure* a, const RunFigure* b) { return a->reportOrder < b->reportOrder; });
    std::vector<std::string> names;
    for (const RunFigure* figure : reported)
        if (table.figure(std::string(figure->name)))
            names.emplace_back(figure->name);
    return names;
}

std::vector<std::string> reportLines(const ResultsTable& table)
{
    const std::vector<std::string> varying = table.varying();
    const std::vector<std::string> figures = reportFigures(table);
    std::vector<std::string> lines;
    for (const Combination& c : combinations(table)) {
        std::vector<FigureStats> stats;
        for (const std::string& name : figures) {
            const std::size_t f = *table.figure(name);
            std::vector<long double> values;
            // Runs where the figure is not a number are skipped, not counted as 0, so they do not
            // pull the mean down.
            for (const ResultsTable::Run* run : c.runs)
                if (const std::optional<long double> x = number(run->figures[f]))
                    values.push_back(*x);
            stats.push_back(figureStats(values));
        }
        lines.push_back(reportLine(varying, table, c.inputs, c.runs.size(), figures, stats));
    }
    return lines;
}

// Fewest digits that read back as the same double, so 0.1 prints as 0.1 and not as a long
// expansion. Infinities and NaN become null, as JSON has no way to write them.
std::string shortestNumber(long double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value));
    return ec == std::errc() ? std::string(text, end) : formatFloat(value);
}

// Unlike jsonValue, leaves text unquoted and shows a missing value as "none".
std::string valueText(const FieldValue& value)
{
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return std::to_string(*n);
    if (const auto* x = std::get_if<long double>(&value))
        return shortestNumber(*x);
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    return "none";
}
