#include "runs/studyreport.h"

#include "runs/runfigures.h"

#include "runs/batchreport.h"
#include "runs/resultsdb.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

std::string shortestNumber(long double value);

namespace {

// A read-only connection, closed when it goes; its statements fail with
// the file's name and SQLite's reason.
class Reader {
public:
    explicit Reader(const std::string& path) : path_(path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw ResultsDbError(path + ": no such file");
        // For writing where it may, so that the journal of a study killed in
        // the middle of a run is rolled back; it writes nothing else.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw ResultsDbError(path + ": " + reason);
        }
        sqlite3_busy_timeout(db_, 60000);
    }
    ~Reader() { sqlite3_close(db_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Each row of `sql` as values.
    template <typename Row>
    void each(const std::string& sql, Row row)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail();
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
                    values.emplace_back(std::string(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
                    break;
                default:
                    values.emplace_back();
                }
            }
            row(values);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail();
    }

    [[noreturn]] void fail() const { throw ResultsDbError(path_ + ": " + sqlite3_errmsg(db_)); }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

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

ResultsTable readResults(const std::string& path)
{
    Reader db(path);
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

    ResultsTable table;
    // The declared type of each column: texts are not figures to report.
    std::map<std::string, std::string> types;
    db.each("SELECT name, type FROM pragma_table_info('runs')",
            [&](const std::vector<FieldValue>& row) {
                types[std::get<std::string>(row.at(0))] = std::get<std::string>(row.at(1));
            });
    db.each("SELECT name, role FROM fields ORDER BY rowid", [&](const std::vector<FieldValue>& row) {
        const std::string& name = std::get<std::string>(row.at(0));
        if (std::get<std::string>(row.at(1)) == "input")
            table.inputs.push_back(name);
        else if (types[name] != "TEXT")
            table.figures.push_back(name);
    });
    bool daysKept = false;
    if (!table.figure("kept"))
        db.each("SELECT count(*) FROM days", [&](const std::vector<FieldValue>& row) {
            daysKept = std::get<std::int64_t>(row.at(0)) > 0;
        });

    std::string columns;
    for (const auto* names : {&table.inputs, &table.figures})
        for (const std::string& name : *names)
            columns += (columns.empty() ? "" : ", ") + ("r." + quotedName(name));
    if (daysKept) {
        columns += std::string(columns.empty() ? "" : ", ") + "d.kept";
        table.figures.push_back("kept");
    }
    if (columns.empty())
        columns = "r.id";
    // Schema 1 (read only): its columns under schema 2's names.
    if (version < 2)
        for (auto* names : {&table.inputs, &table.figures})
            for (std::string& name : *names)
                if (name == "turn_time")
                    name = "turning_time";
                else if (name == "dock_x" || name == "dock_y")
                    name = "station_" + name.substr(5);
    std::string sql = "SELECT " + columns + " FROM runs r";
    if (daysKept)
        sql += " LEFT JOIN (SELECT run_id, avg(kept) AS kept FROM days GROUP BY run_id) d "
               "ON d.run_id = r.id";
    sql += " ORDER BY r.id";
    const std::size_t inputCount = table.inputs.size();
    const std::size_t figureCount = table.figures.size();
    db.each(sql, [&](const std::vector<FieldValue>& row) {
        ResultsTable::Run run;
        run.inputs.assign(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(inputCount));
        run.figures.assign(row.begin() + static_cast<std::ptrdiff_t>(inputCount),
                           row.begin() + static_cast<std::ptrdiff_t>(inputCount + figureCount));
        table.runs.push_back(std::move(run));
    });
    return table;
}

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
        std::string s = "{";
        for (const std::string& name : varying)
            s += (s.size() > 1 ? "," : "") + ("\"" + name + "\":") + jsonValue(c.inputs[*table.input(name)]);
        s += std::string(s.size() > 1 ? "," : "") + "\"runs\":" + std::to_string(c.runs.size());
        for (const std::string& name : figures) {
            const std::size_t f = *table.figure(name);
            std::vector<long double> values;
            for (const ResultsTable::Run* run : c.runs)
                if (const std::optional<long double> x = number(run->figures[f]))
                    values.push_back(*x);
            const FigureStats stats = figureStats(values);
            const auto shown = [&](long double x) { return stats.runs ? shortestNumber(x) : "null"; };
            s += ",\"" + name + "_mean\":" + shown(stats.mean);
            s += ",\"" + name + "_sd\":" + (stats.runs > 1 ? shortestNumber(stats.sd) : "null");
            s += ",\"" + name + "_min\":" + shown(stats.min);
            s += ",\"" + name + "_max\":" + shown(stats.max);
            s += ",\"" + name + "_runs\":" + std::to_string(stats.runs);
        }
        lines.push_back(s + "}");
    }
    return lines;
}

std::string shortestNumber(long double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value));
    return ec == std::errc() ? std::string(text, end) : formatFloat(value);
}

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
