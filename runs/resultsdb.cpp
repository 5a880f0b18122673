/*
 * Keeps run records in an SQLite database: one row of runs per key, whose columns grow with the
 * fields that runs bring, and side tables for samples and days. Opening checks the file, then
 * creates, upgrades or refuses its schema before other calls can use the connection. The calls
 * that write open one Transaction and work through studyId, addColumns and insertRun, which open
 * none of their own, so a failure undoes the whole call. A key already held is compared, not
 * overwritten: an equal record is skipped, a differing one raises an error. Floats are kept in 64
 * bits and narrowed the same way before comparing.
 */
#include "runs/resultsdb.h"

#include "runs/batchreport.h"
#include "runs/samplespool.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A writer waits this long for another process's transaction to end.
constexpr int BusyTimeoutMs = 60000;

// The columns of a run's inputs and figures are not declared here: addColumns adds each one when a
// run first brings it and notes its role in fields, by which readRun sorts it back. Samples have
// no number of their own, so readers order them by rowid, the order of insertion.
const char* const Schema = R"(
CREATE TABLE study (
    id INTEGER PRIMARY KEY,
    file_name TEXT NOT NULL,
    file_text TEXT NOT NULL,
    created TEXT NOT NULL
);
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    study_id INTEGER REFERENCES study(id),
    key TEXT NOT NULL UNIQUE,
    line TEXT NOT NULL
);
CREATE TABLE fields (
    name TEXT PRIMARY KEY,
    role TEXT NOT NULL CHECK (role IN ('input', 'figure'))
);
CREATE TABLE samples (
    run_id INTEGER NOT NULL REFERENCES runs(id),
    steps INTEGER NOT NULL,
    time REAL,
    path REAL,
    coverage REAL
);
CREATE INDEX samples_run ON samples(run_id);
CREATE TABLE days (
    run_id INTEGER NOT NULL REFERENCES runs(id),
    day INTEGER NOT NULL,
    kept REAL,
    mean_height REAL,
    p99_height REAL,
    hours_mowed REAL,
    PRIMARY KEY (run_id, day)
);
)";

// A run's key of schema 1 as schema 2 writes it: the station's inputs
// renamed. They are the last " dock_x=" and " dock_y=" of the key: only
// the lawn's name, which comes first, could hold the same text.
std::string keyOfSchemaTwo(std::string key)
{
    // A key ending in " dock_x=3 dock_y=4" comes out ending in " station_x=3 station_y=4". A key
    // with neither text comes back unchanged, which lets the upgrade skip its row.
    for (const char* axis : {"x", "y"}) {
        const std::string from = std::string(" dock_") + axis + "=";
        if (const auto at = key.rfind(from); at != std::string::npos)
            key.replace(at, from.size(), std::string(" station_") + axis + "=");
    }
    return key;
}

// Columns of runs that are not a run's fields.
const std::set<std::string> FixedColumns = {"id", "study_id", "key", "line"};

// Field names become column names inside SQL text, where they cannot be bound as parameters.
// Allowing just a to z, digits and underscores means quotedName has nothing to escape, and leaving
// out capitals matters because SQLite takes "Area" and "area" for the same column.
bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || !(name[0] >= 'a' && name[0] <= 'z'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A prepared statement, finalized when it goes.
class Statement {
public:
    // The `fail` callback must throw: the methods below go on as if all were well once it returns.
    // A copy of it is kept, so a lambda made for the call may be passed in.
    Statement(sqlite3* db, const std::string& sql, const std::function<void(const std::string&)>& fail)
        : fail_(fail)
    {
        // When preparing fails SQLite leaves stmt_ null, so nothing is lost although the
        // destructor does not run for a constructor that throws.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            fail_("cannot prepare " + sql.substr(0, 40));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the column getters below count from 0. A long double is
    // narrowed to 64 bits, and an infinity or NaN goes in as null; sameValue follows both rules
    // when it compares. Text is copied by SQLite (SQLITE_TRANSIENT), so the caller's string may be
    // gone before the statement runs. Returning the statement allows chained binds.
    Statement& bind(int i, const FieldValue& value)
    {
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(stmt_, i, *n);
        else if (const auto* x = std::get_if<long double>(&value))
            rc = std::isfinite(*x) ? sqlite3_bind_double(stmt_, i, static_cast<double>(*x))
                                   : sqlite3_bind_null(stmt_, i);
        else if (const auto* s = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(stmt_, i, s->data(), static_cast<int>(s->size()),
                                   SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(stmt_, i);
        if (rc != SQLITE_OK)
            fail_("cannot bind a value");
        return *this;
    }
    Statement& bind(int i, const std::string& text) { return bind(i, FieldValue(text)); }
    Statement& bind(int i, std::int64_t n) { return bind(i, FieldValue(n)); }
    Statement& bind(int i, long double x) { return bind(i, FieldValue(x)); }

    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        // The empty text makes the message consist of the database's own reason alone.
        if (rc != SQLITE_DONE)
            fail_("");
        return false;
    }
    // For statements whose rows do not matter. The reset makes the statement ready for new values,
    // since SQLite refuses to bind to one that has been stepped and not reset; bound values
    // outlive the reset until they are replaced.
    void run()
    {
        step();
        sqlite3_reset(stmt_);
    }
    void reset() { sqlite3_reset(stmt_); }

    int columns() const { return sqlite3_column_count(stmt_); }
    std::string name(int i) const { return sqlite3_column_name(stmt_, i); }
    // Goes by the type of the value in this row, not by the column's declaration, so one column
    // can give a number for one run and an empty value for the next. A null ends in the default
    // case.
    FieldValue value(int i) const
    {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt_, i);
        case SQLITE_FLOAT:
            return static_cast<long double>(sqlite3_column_double(stmt_, i));
        case SQLITE_TEXT:
            return text(i);
        default:
            return {};
        }
    }
    // The declared type of a column of a table.
    FieldType type(int i) const
    {
        // SQLite gives a null pointer here for a column that is an expression rather than a
        // table's column; that counts as Text.
        const char* declared = sqlite3_column_decltype(stmt_, i);
        const std::string t = declared ? declared : "";
        return t == "INTEGER" ? FieldType::Integer : t == "REAL" ? FieldType::Real : FieldType::Text;
    }
    std::int64_t integer(int i) const { return sqlite3_column_int64(stmt_, i); }
    long double real(int i) const { return sqlite3_column_double(stmt_, i); }
    std::string text(int i) const
    {
        // The text is fetched before its length because fetching may convert the value and so
        // change the byte count. Taking the length from SQLite also keeps text that holds a zero
        // byte whole. A null column reads as an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : "";
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    std::function<void(const std::string&)> fail_;
};

std::string quotedName(const std::string& name)
{
    return "\"" + name + "\"";
}

// A value as the database keeps it: floats in 64 bits.
long double stored(long double x)
{
    // The way through double and back drops the bits a database cannot hold. Where long double is
    // wider, 0.1L differs from the 0.1 read back from a row, so comparing without this would
    // report a difference for an unchanged run.
    return static_cast<double>(x);
}

// Compares as the database would hold the two values: a NaN or infinity equals null, the integer 3
// equals the float 3.0, and the text "3" equals neither of them.
bool sameValue(const FieldValue& a, const FieldValue& b)
{
    const auto number = [](const FieldValue& v) -> std::optional<long double> {
        if (const auto* n = std::get_if<std::int64_t>(&v))
            return static_cast<long double>(*n);
        if (const auto* x = std::get_if<long double>(&v))
            return std::isfinite(*x) ? std::optional(stored(*x)) : std::nullopt;
        return std::nullopt;
    };
    // Null is settled first, so that past this point a value that is not text surely has a number
    // and the dereferences in the last line are valid.
    const bool aNull = std::holds_alternative<std::monostate>(a) ||
                       (std::holds_alternative<long double>(a) && !number(a));
    const bool bNull = std::holds_alternative<std::monostate>(b) ||
                       (std::holds_alternative<long double>(b) && !number(b));
    if (aNull || bNull)
        return aNull == bNull;
    if (const auto* s = std::get_if<std::string>(&a)) {
        const auto* t = std::get_if<std::string>(&b);
        return t && *s == *t;
    }
    return !std::holds_alternative<std::string>(b) && *number(a) == *number(b);
}

std::string shownValue(const FieldValue& v)
{
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* x = std::get_if<long double>(&v))
        return formatFloat(*x);
    if (const auto* s = std::get_if<std::string>(&v))
        return "'" + *s + "'";
    return "null";
}

// The first difference between two records of one key in what a database
// keeps of them; empty when there is none.
std::string difference(const RunRecord& a, const RunRecord& b)
{
    const auto fields = [](const std::vector<Field>& x, const std::vector<Field>& y,
                           const char* role) -> std::string {
        // Pairing by name makes the order of the fields irrelevant. A field that one side lacks
        // stays an empty value, so it equals a null on the other side; this is needed because
        // insertRun leaves nulls out and readRun returns a value for each field column. If one
        // side has 3 and the other nothing, the text reads "3 against null".
        std::map<std::string, std::pair<FieldValue, FieldValue>> both;
        for (const Field& f : x)
            both[f.name].first = f.value;
        for (const Field& f : y)
            both[f.name].second = f.value;
        for (const auto& [name, values] : both) {
            // A run written before lawns had hashes has none: it may be of
            // any picture.
            if (name == "lawn_hash" && (std::holds_alternative<std::monostate>(values.first) ||
                                        std::holds_alternative<std::monostate>(values.second)))
                continue;
            if (!sameValue(values.first, values.second))
                return std::string(role) + " " + name + ": " + shownValue(values.first) +
                       " against " + shownValue(values.second);
        }
        return "";
    };
    if (std::string d = fields(a.inputs, b.inputs, "input"); !d.empty())
        return d;
    if (std::string d = fields(a.figures, b.figures, "figure"); !d.empty())
        return d;
    if (a.line != b.line)
        return "the run line: " + a.line + " against " + b.line;
    // For a run whose samples sit in a spool, insertRun reads the stored record without its
    // samples and leaves comparing them to spooledDifference.
    if (a.samples.size() != b.samples.size())
        return "the samples: " + std::to_string(a.samples.size()) + " against " +
               std::to_string(b.samples.size());
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        const RunSample& s = a.samples[i];
        const RunSample& t = b.samples[i];
        if (s.steps != t.steps || stored(s.time) != stored(t.time) ||
            stored(s.path) != stored(t.path) || stored(s.coverage) != stored(t.coverage))
            return "sample " + std::to_string(i + 1) + " (step " + std::to_string(s.steps) + ")";
    }
    if (a.days.size() != b.days.size())
        return "the days: " + std::to_string(a.days.size()) + " against " +
               std::to_string(b.days.size());
    for (std::size_t i = 0; i < a.days.size(); ++i) {
        const RunDay& s = a.days[i];
        const RunDay& t = b.days[i];
        if (s.day != t.day || stored(s.kept) != stored(t.kept) ||
            stored(s.meanHeight) != stored(t.meanHeight) ||
            stored(s.p99Height) != stored(t.p99Height) ||
            stored(s.hoursMowed) != stored(t.hoursMowed))
            return "day " + std::to_string(s.day);
    }
    return "";
}

} // namespace

// BEGIN IMMEDIATE takes the write lock at once, so two writers queue at
// the start instead of one failing at its first write. A transaction not
// committed is rolled back when it goes.
class ResultsDb::Transaction {
public:
    // SQLite does not nest BEGIN, so a method that is called inside a transaction must not open
    // another. If BEGIN itself fails the constructor throws, and no rollback follows because the
    // destructor does not run.
    explicit Transaction(const ResultsDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        // The result is ignored, since a destructor that runs while an exception is on its way
        // must not throw a second one.
        if (!done_)
            sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        db_.exec("COMMIT");
        // Set only once COMMIT has succeeded: a commit that throws leaves it false, and the
        // destructor then rolls back.
        done_ = true;
    }

private:
    const ResultsDb& db_;
    bool done_ = false;
};

namespace {

// Root may write anything, but a file or folder no one may write is one
// that was meant to stay, as for the other outputs.
bool writable(const std::string& path, const struct stat& st)
{
    // Mode 0444 has no bit in common with 0222 and is refused even for root. Mode 0644 leaves
    // 0200, and then access() decides for the user at hand.
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

} // namespace

// "out/r.db" gives "out", "/r.db" gives "/" and "r.db" gives ".", so the result can always be
// passed to stat.
std::string databaseFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Throws when the path cannot serve, before SQLite gets to create or touch anything. A missing
// file is fine for writing as long as its folder can be written. The checks for a reader end
// early, because it needs neither a writable file nor a writable folder.
void checkDatabaseFile(const std::string& path, bool readOnly)
{
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // SQLite would take a missing file for an empty database.
    if (readOnly && !exists)
        throw ResultsDbError(path + ": no such file");
    if (exists) {
        // The report on standard output would overwrite the file's header.
        struct stat out {};
        // Device and inode together identify a file, so this also catches standard output that
        // reaches the database by another path or a link.
        if (!readOnly && ::fstat(1, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino)
            throw ResultsDbError(path + ": is where standard output goes, whose report would "
                                        "overwrite the database: give it a file of its own");
        // A device, a FIFO, a folder: SQLite writes a database in place and
        // its journal beside it, which beside a device is a stray file.
        if (!S_ISREG(st.st_mode))
            throw ResultsDbError(path + ": not a plain file (a results database is one)");
    }
    if (readOnly)
        return;
    if (exists && !writable(path, st))
        throw ResultsDbError(path + ": the database is read-only");
    // Its journal goes beside it, so its folder must be writable too.
    const std::string folder = databaseFolder(path);
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0)
        throw ResultsDbError(path + ": its folder " + folder + " cannot be reached: " +
                             std::strerror(errno));
    if (!writable(folder, f))
        throw ResultsDbError(path + ": its folder " + folder +
                             " is read-only (the database's journal is written there)");
}

// The "./" names the same file but no longer begins with the URI prefix: "file:r.db" is opened as
// "./file:r.db". Error messages keep the path as it was given.
std::string sqliteFileName(const std::string& path)
{
    // SQLite as Debian builds it reads a name that starts with "file:" as
    // a URI ("file:r.db?mode=memory" would be a database in memory).
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// Reads the error of the latest call on this connection, so it must run before another SQLite call
// replaces it. The extended code is needed, because the plain one does not tell a journal left
// behind from other read-only errors.
std::string databaseReason(sqlite3* db)
{
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
        return "a writer was stopped in the middle of a write and left its journal: the "
               "database needs recovery by a process that may write it and its folder "
               "(any --report by such a process does it)";
    return sqlite3_errmsg(db);
}

int readerOpenFlags(const std::string& path)
{
    // For writing where it may: a writer killed in the middle of a run left
    // a journal that only a writer can roll back. A file this process may
    // not write is opened read only, so that such a journal is named as
    // what it is.
    struct stat st {};
    // `st` serves twice: the && chain tests the file's entry before the second stat overwrites it
    // with the folder's. The folder counts as well because rolling back a journal ends with
    // changing or removing a file there.
    const bool mayWrite = ::stat(path.c_str(), &st) == 0 && writable(path, st) &&
                          ::stat(databaseFolder(path).c_str(), &st) == 0 && writable(databaseFolder(path), st);
    return mayWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
}

// Leaves either a connection with a checked schema or an exception and no open handle. The path is
// checked first, since SQLITE_OPEN_CREATE would otherwise make a file.
ResultsDb::ResultsDb(const std::string& path, bool readOnly) : path_(path)
{
    checkDatabaseFile(path, readOnly);
    const int flags = readOnly ? readerOpenFlags(path) : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(sqliteFileName(path).c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed; it is
        // null only when there was no memory for it. The message is copied first because it
        // belongs to the handle.
        const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw ResultsDbError(path + ": " + reason);
    }
    try {
        sqlite3_extended_result_codes(db_, 1);
        // Set before the first statement, so that even reading the schema version waits for a lock
        // instead of failing at once.
        sqlite3_busy_timeout(db_, BusyTimeoutMs);
        // This setting belongs to the connection, not the file, and SQLite ignores it inside a
        // transaction, so it is made here for each open.
        exec("PRAGMA foreign_keys = ON");
        // FULL makes SQLite wait until a commit has reached the disk, so that a run reported as
        // stored survives a power cut as far as the disk keeps its word.
        if (!readOnly)
            exec("PRAGMA synchronous = FULL");
        createOrCheckSchema(readOnly);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the handle has to be
        // closed here.
        sqlite3_close(db_);
        throw;
    }
}

ResultsDb::~ResultsDb()
{
    sqlite3_close(db_);
}

// Does not return. The reason is fetched before anything else, while it still belongs to the call
// that failed.
void ResultsDb::fail(const std::string& what) const
{
    const std::string reason = databaseReason(db_);
    throw ResultsDbError(path_ + ": " + (what.empty() ? reason : what + ": " + reason));
}

void ResultsDb::exec(const char* sql) const
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("");
}

// Takes the file from whatever version it has to one this program can use. Version 0 is an empty
// file, which a writer fills, or a foreign database, which is refused; a newer version is refused
// too. Version 1 is upgraded by a writer and left alone by a reader, for whom readRun translates
// the names instead.
void ResultsDb::createOrCheckSchema(bool readOnly)
{
    const auto failer = [this](const std::string& what) { fail(what); };
    const auto version = [&] {
        Statement s(db_, "PRAGMA user_version", failer);
        s.step();
        return s.integer(0);
    };
    const auto tables = [&] {
        Statement s(db_, "SELECT count(*) FROM sqlite_schema", failer);
        s.step();
        return s.integer(0);
    };
    std::int64_t v = version();
    if (v == 0 && !readOnly) {
        // Two processes may open a new file at once: the one that takes the
        // write lock first makes the tables, the other finds them.
        Transaction t(*this);
        // The version read before the lock may be out of date by now, so it is read again. The
        // count of tables keeps another program's database, which has version 0 as well, from
        // being given these tables: v then stays 0 and the check below refuses it.
        v = version();
        if (v == 0 && tables() == 0) {
            exec(Schema);
            // The version is part of the same transaction as the tables, so a process stopped here
            // leaves neither, and the next writer starts afresh.
            exec(("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
            v = SchemaVersion;
        }
        t.commit();
    }
    if (v == 0)
        throw ResultsDbError(path_ + ": not a results database (no schema version)");
    if (v > SchemaVersion)
        throw ResultsDbError(path_ + ": a results database of schema " + std::to_string(v) +
                             ", newer than this program's " + std::to_string(SchemaVersion));
    if (v == 1 && !readOnly) {
        // Schema 2 names the figure of the time spent turning turning_time,
        // apart from the setting turn_time: its column, its field and the
        // run lines are renamed once, under the write lock.
        Transaction t(*this);
        // Another process may have done the upgrade while this one waited for the lock. Then v is
        // 2 and the renames, which would find nothing, are skipped.
        v = version();
        if (v == 1) {
            bool column = false;
            {
                // The columns of runs depend on what its runs brought, so each rename first asks
                // whether the column is there; ALTER TABLE would fail without it. The inner block
                // finalizes the query before the table is altered.
                Statement s(db_, "SELECT 1 FROM pragma_table_info('runs') WHERE name = 'turn_time'",
                            failer);
                column = s.step();
            }
            if (column)
                exec("ALTER TABLE runs RENAME COLUMN turn_time TO turning_time");
            exec("UPDATE fields SET name = 'turning_time' WHERE name = 'turn_time'");
            exec("UPDATE runs SET line = replace(line, ',\"turn_time\":', ',\"turning_time\":')");
            // The charging station is station_x, station_y, in the columns
            // and in the runs' keys.
            for (const char* axis : {"x", "y"}) {
                const std::string from = std::string("dock_") + axis, to = std::string("station_") + axis;
                bool has = false;
                {
                    Statement s(db_, "SELECT 1 FROM pragma_table_info('runs') WHERE name = ?1", failer);
                    s.bind(1, from);
                    has = s.step();
                }
                if (has)
                    exec(("ALTER TABLE runs RENAME COLUMN " + from + " TO " + to).c_str());
                exec(("UPDATE fields SET name = '" + to + "' WHERE name = '" + from + "'").c_str());
            }
            // The keys are collected before any is changed, because SQLite does not define whether
            // a scan still running sees rows updated under it.
            std::vector<std::pair<std::int64_t, std::string>> keys;
            {
                Statement s(db_, "SELECT id, key FROM runs", failer);
                while (s.step())
                    keys.emplace_back(s.integer(0), s.text(1));
            }
            Statement update(db_, "UPDATE runs SET key = ?2 WHERE id = ?1", failer);
            for (auto& [id, key] : keys) {
                const std::string renamed = keyOfSchemaTwo(key);
                if (renamed == key)
                    continue;
                update.bind(1, id).bind(2, renamed);
                update.run();
            }
            exec("PRAGMA user_version = 2");
            v = 2;
        }
        t.commit();
    }
    // Stays 1 only for a reader of an old file, and that is what turns on the renaming in readRun.
    version_ = v;
}

// Finds or adds the row for a study file. Name and text must both match, so an edited file under
// the same name becomes a study of its own. An empty `created` stands for the present time in UTC;
// merge passes the time from its input, which is used only if the study is new here. The caller
// holds the transaction, which keeps two processes from both adding the row.
std::int64_t ResultsDb::studyId(const std::string& fileName, const std::string& fileText,
                                const std::string& created)
{
    const auto failer = [this](const std::string& what) { fail(what); };
    Statement find(db_, "SELECT id FROM study WHERE file_name = ?1 AND file_text = ?2 ORDER BY id",
                   failer);
    find.bind(1, fileName).bind(2, fileText);
    if (find.step())
        return find.integer(0);
    Statement add(db_,
                  created.empty()
                      ? "INSERT INTO study (file_name, file_text, created) VALUES "
                        "(?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                      : "INSERT INTO study (file_name, file_text, created) VALUES (?1, ?2, ?3)",
                  failer);
    add.bind(1, fileName).bind(2, fileText);
    if (!created.empty())
        add.bind(3, created);
    add.run();
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t ResultsDb::beginStudy(const std::string& fileName, const std::string& fileText)
{
    Transaction t(*this);
    const std::int64_t id = studyId(fileName, fileText, "");
    t.commit();
    // Set after the commit, so that a failed call leaves later runs under the study that was
    // current before.
    study_ = id;
    return id;
}

// The key is unique, so there is at most one row to find.
std::optional<std::int64_t> ResultsDb::runId(const std::string& key) const
{
    Statement s(db_, "SELECT id FROM runs WHERE key = ?1", [this](const std::string& w) { fail(w); });
    s.bind(1, key);
    if (s.step())
        return s.integer(0);
    return std::nullopt;
}

bool ResultsDb::hasRun(const std::string& key) const
{
    return runId(key).has_value();
}

std::int64_t ResultsDb::runCount() const
{
    Statement s(db_, "SELECT count(*) FROM runs", [this](const std::string& w) { fail(w); });
    s.step();
    return s.integer(0);
}

std::vector<std::string> ResultsDb::runKeys() const
{
    Statement s(db_, "SELECT key FROM runs ORDER BY id", [this](const std::string& w) { fail(w); });
    std::vector<std::string> keys;
    while (s.step())
        keys.push_back(s.text(0));
    return keys;
}

// Reads one row of runs with its days, and with its samples when asked. Since the columns vary
// from database to database, it selects them all and sorts them by name: the fixed ones have their
// own places, the others go to inputs or figures by the role noted in fields. A field the run
// lacks is included with an empty value. An unknown id gives nullopt.
std::optional<RunRecord> ResultsDb::readRun(std::int64_t id, bool samples) const
{
    const auto failer = [this](const std::string& what) { fail(what); };
    std::map<std::string, std::string> roles;
    {
        Statement s(db_, "SELECT name, role FROM fields", failer);
        while (s.step())
            roles[s.text(0)] = s.text(1);
    }
    RunRecord run;
    {
        Statement s(db_, "SELECT * FROM runs WHERE id = ?1", failer);
        s.bind(1, id);
        if (!s.step())
            return std::nullopt;
        for (int i = 0; i < s.columns(); ++i) {
            const std::string name = s.name(i);
            if (name == "key")
                run.key = s.text(i);
            else if (name == "line")
                run.line = s.text(i);
            else if (FixedColumns.count(name))
                continue;
            else
                (roles[name] == "input" ? run.inputs : run.figures)
                    .emplace_back(name, s.value(i), s.type(i));
        }
    }
    if (version_ < 2) {
        // Schema 1, read only: its runs as schema 2 names their fields.
        for (Field& f : run.figures)
            if (f.name == "turn_time")
                f.name = "turning_time";
        // "dock_" has five characters, so substr(5) of "dock_x" is "x" and the name becomes
        // "station_x".
        for (Field& f : run.inputs)
            if (f.name == "dock_x" || f.name == "dock_y")
                f.name = "station_" + f.name.substr(5);
        run.key = keyOfSchemaTwo(run.key);
        const std::string old = ",\"turn_time\":";
        if (const auto at = run.line.find(old); at != std::string::npos)
            run.line.replace(at, old.size(), ",\"turning_time\":");
    }
    if (samples) {
        Statement s(db_,
                    "SELECT steps, time, path, coverage FROM samples WHERE run_id = ?1 ORDER BY rowid",
                    failer);
        s.bind(1, id);
        while (s.step())
            run.samples.push_back(
                {static_cast<std::uint64_t>(s.integer(0)), s.real(1), s.real(2), s.real(3)});
    }
    {
        Statement s(db_,
                    "SELECT day, kept, mean_height, p99_height, hours_mowed FROM days "
                    "WHERE run_id = ?1 ORDER BY day",
                    failer);
        // Unlike samples, days carry a number, which gives their order here whatever order they
        // were inserted in.
        s.bind(1, id);
        while (s.step())
            run.days.push_back({s.integer(0), s.real(1), s.real(2), s.real(3), s.real(4)});
    }
    return run;
}

std::optional<RunRecord> ResultsDb::run(const std::string& key) const
{
    const std::optional<std::int64_t> id = runId(key);
    return id ? readRun(*id) : std::nullopt;
}

// Makes sure that runs has a column for each field of this record, before insertRun names them in
// its INSERT. Names are unique across inputs and figures together, since both share one table. It
// works inside the caller's transaction, so columns added for a run that then fails vanish with
// the rollback.
void ResultsDb::addColumns(const RunRecord& run)
{
    const auto failer = [this](const std::string& what) { fail(what); };
    std::map<std::string, std::string> roles;
    {
        Statement s(db_, "SELECT name, role FROM fields", failer);
        while (s.step())
            roles[s.text(0)] = s.text(1);
    }
    std::set<std::string> names;
    const auto check = [&](const Field& field, const std::string& role) {
        if (!validName(field.name) || FixedColumns.count(field.name))
            throw ResultsDbError(path_ + ": '" + field.name + "' cannot name a column");
        if (!names.insert(field.name).second)
            throw ResultsDbError(path_ + ": run " + run.key + " has two fields named " +
                                 field.name);
        const auto known = roles.find(field.name);
        // A known field needs no new column, and its column keeps the type that the first run gave
        // it. Changing the role is refused because fields holds one role per name, for all runs.
        if (known != roles.end()) {
            if (known->second != role)
                throw ResultsDbError(path_ + ": run " + run.key + " gives " + field.name +
                                     " as " + (role == "input" ? "an input" : "a figure") +
                                     "; it is " + (role == "input" ? "a figure" : "an input") +
                                     " here");
            return;
        }
        const char* type = field.type == FieldType::Integer ? "INTEGER"
                           : field.type == FieldType::Real  ? "REAL"
                                                            : "TEXT";
        // Rows already in the table read as null in the new column, which is how earlier runs show
        // that they lack the field.
        exec(("ALTER TABLE runs ADD COLUMN " + quotedName(field.name) + " " + type).c_str());
        Statement add(db_, "INSERT INTO fields (name, role) VALUES (?1, ?2)", failer);
        add.bind(1, field.name).bind(2, role);
        add.run();
        roles[field.name] = role;
    };
    for (const Field& f : run.inputs)
        check(f, "input");
    for (const Field& f : run.figures)
        check(f, "figure");
}

// Compares stored samples with spooled ones side by side, one of each at a time, so that neither
// list has to fit in memory. An empty result means that they agree; a spool that cannot be read
// raises an error.
std::string ResultsDb::spooledDifference(std::int64_t id, SampleSpool& spool) const
{
    const auto failer = [this](const std::string& what) { fail(what); };
    {
        Statement count(db_, "SELECT count(*) FROM samples WHERE run_id = ?1", failer);
        count.bind(1, id);
        count.step();
        // With equal counts, the walk below pairs each spooled sample with one row. For 10 stored
        // and 12 spooled the text is "the samples: 10 against 12".
        if (static_cast<std::uint64_t>(count.integer(0)) != spool.size())
            return "the samples: " + std::to_string(count.integer(0)) + " against " +
                   std::to_string(spool.size());
    }
    Statement s(db_, "SELECT steps, time, path, coverage FROM samples WHERE run_id = ?1 ORDER BY rowid",
                failer);
    s.bind(1, id);
    std::string diff;
    std::uint64_t i = 0;
    const bool read = spool.each([&](const RunSample& t) {
        ++i;
        // The callback has no way to stop the spool, so after the first difference the remaining
        // samples just pass through.
        if (!diff.empty() || !s.step())
            return;
        if (s.integer(0) != static_cast<std::int64_t>(t.steps) || s.real(1) != stored(t.time) || s.real(2) != stored(t.path) ||
            s.real(3) != stored(t.coverage))
            diff = "sample " + std::to_string(i) + " (step " + std::to_string(s.integer(0)) + ")";
    });
    if (!read)
        throw ResultsDbError(path_ + ": " + spool.error());
    return diff;
}

// Adds a run with its samples and days, and returns false if the same run is already there.
// `source` only names the input file in the error and may be empty. The caller must hold a
// transaction: without one, an error halfway would leave a run with part of its samples.
bool ResultsDb::insertRun(const RunRecord& run, std::optional<std::int64_t> study,
                          const std::string& source)
{
    if (run.key.empty())
        throw ResultsDbError(path_ + ": a run without a key");
    if (const std::optional<std::int64_t> id = runId(run.key)) {
        // Samples are loaded only when the new record has its own in memory; spooled ones are
        // compared row by row further down, once everything else agrees.
        const std::optional<RunRecord> there = readRun(*id, !run.sampleSpool);
        std::string diff = difference(*there, run);
        if (diff.empty() && run.sampleSpool)
            diff = spooledDifference(*id, *run.sampleSpool);
        if (!diff.empty())
            throw ResultsDbError(path_ + ": run " + run.key + " is already there with other figures" +
                                 (source.empty() ? "" : " than in " + source) + " (" + diff + ")");
        return false;
    }
    addColumns(run);

    const auto failer = [this](const std::string& what) { fail(what); };
    std::string columns = "study_id, key, line";
    std::string values = "?1, ?2, ?3";
    std::vector<const Field*> bound;
    for (const auto* list : {&run.inputs, &run.figures})
        for (const Field& f : *list) {
            // A column left out of the INSERT becomes null by itself, so the statement names only
            // fields that have a value.
            if (f.isNull())
                continue;
            bound.push_back(&f);
            columns += ", " + quotedName(f.name);
            // Three parameters are taken by study, key and line. The first field makes
            // bound.size() 1 and gets ?4, which matches i + 4 for i = 0 in the binding loop below.
            values += ", ?" + std::to_string(bound.size() + 3);
        }
    Statement insert(db_, "INSERT INTO runs (" + columns + ") VALUES (" + values + ")", failer);
    insert.bind(1, study ? FieldValue(*study) : FieldValue()).bind(2, run.key).bind(3, run.line);
    for (std::size_t i = 0; i < bound.size(); ++i)
        insert.bind(static_cast<int>(i + 4), bound[i]->value);
    insert.run();
    // Must be read before the samples go in, as each further insert changes the last rowid.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);

    Statement sample(db_,
                     "INSERT INTO samples (run_id, steps, time, path, coverage) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     failer);
    // One prepared statement serves the samples in memory and the spooled ones alike. They are
    // inserted in the order they come, which is the order the reads by rowid rely on.
    const auto add = [&](const RunSample& s) {
        sample.bind(1, id).bind(2, static_cast<std::int64_t>(s.steps)).bind(3, s.time).bind(4, s.path).bind(5, s.coverage);
        sample.run();
    };
    for (const RunSample& s : run.samples)
        add(s);
    if (run.sampleSpool && !run.sampleSpool->each(add))
        throw ResultsDbError(path_ + ": run " + run.key + ": " + run.sampleSpool->error());
    Statement day(db_,
                  "INSERT INTO days (run_id, day, kept, mean_height, p99_height, hours_mowed) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  failer);
    for (const RunDay& d : run.days) {
        day.bind(1, id).bind(2, d.day).bind(3, d.kept).bind(4, d.meanHeight);
        day.bind(5, d.p99Height).bind(6, d.hoursMowed);
        day.run();
    }
    return true;
}

// Answers in the order of `keys`, one entry each, duplicates included. The single transaction
// shows all lookups the same state of the database, even while another process adds runs.
std::vector<bool> ResultsDb::heldRuns(const std::vector<std::string>& keys) const
{
    // One read transaction for them all, one statement for each.
    exec("BEGIN");
    std::vector<bool> held;
    try {
        Statement s(db_, "SELECT 1 FROM runs WHERE key = ?1", [this](const std::string& w) { fail(w); });
        held.reserve(keys.size());
        for (const std::string& key : keys) {
            s.bind(1, key);
            held.push_back(s.step());
            // Without the reset the next bind would be refused, as the statement may still stand
            // on its row.
            s.reset();
        }
    } catch (...) {
        // Left open, the transaction would make the next BEGIN on this connection fail. The result
        // is ignored so that the first error is the one passed on.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec("COMMIT");
    return held;
}

std::int64_t ResultsDb::runsOfAnotherPicture(const std::string& lawn, const std::string& hash) const
{
    // The explicit set picks the other overload, which does the work.
    return runsOfAnotherPicture(lawn, std::set<std::string>{hash});
}

// Counts the stored runs under this lawn name whose picture hash is none of those given. Runs
// without a hash are not counted, since nothing tells which picture they had. With an empty set,
// each run of the lawn that has a hash counts, as SQLite accepts an empty NOT IN list and finds it
// true.
std::int64_t ResultsDb::runsOfAnotherPicture(const std::string& lawn,
                                             const std::set<std::string>& hashes) const
{
    const auto failer = [this](const std::string& w) { fail(w); };
    {
        // A database written before lawns had hashes has no such column.
        Statement s(db_, "SELECT count(*) FROM fields WHERE name = 'lawn_hash'", failer);
        s.step();
        if (s.integer(0) == 0)
            return 0;
    }
    std::string pictures;
    // ?1 is the lawn, so the hashes start at 2: two of them give "?2, ?3", and the binding loop
    // starts at 2 to match.
    for (std::size_t i = 0; i < hashes.size(); ++i)
        pictures += (i ? ", ?" : "?") + std::to_string(i + 2);
    Statement s(db_,
                "SELECT count(*) FROM runs WHERE lawn = ?1 AND lawn_hash IS NOT NULL AND lawn_hash NOT IN (" +
                    pictures + ")",
                failer);
    s.bind(1, lawn);
    int at = 2;
    for (const std::string& hash : hashes)
        s.bind(at++, hash);
    s.step();
    return s.integer(0);
}

// All or nothing: one run that conflicts takes back those added before it. Returns how many were
// new; a run that occurs twice in the list finds its first copy in the table and counts once.
std::uint64_t ResultsDb::addRuns(const std::vector<RunRecord>& runs)
{
    Transaction t(*this);
    std::uint64_t added = 0;
    for (const RunRecord& run : runs)
        added += insertRun(run, study_, "");
    t.commit();
    return added;
}

bool ResultsDb::addRun(const RunRecord& run)
{
    Transaction t(*this);
    const bool added = insertRun(run, study_, "");
    t.commit();
    return added;
}

// Copies the runs of all inputs in one transaction, so an error in the last input also takes back
// the first. A run that several inputs hold in equal form is added once, and one that differs
// raises an error naming the input. Returns the number of runs added.
std::int64_t ResultsDb::merge(const std::vector<std::string>& inputs)
{
    Transaction t(*this);
    std::int64_t added = 0;
    for (const std::string& input : inputs) {
        // Opened as a reader, an input of schema 1 is not upgraded; readRun hands over its runs
        // under the new names.
        const ResultsDb from(input, true);
        const auto failer = [&from](const std::string& what) { from.fail(what); };
        // Ids count separately in each file: study 1 of an input may be study 4 here, so each
        // run's study_id is translated through this map. An input's studies are all entered before
        // its runs, which refer to them.
        std::map<std::int64_t, std::int64_t> studies; // input's id to ours
        {
            Statement s(from.db_, "SELECT id, file_name, file_text, created FROM study ORDER BY id",
                        failer);
            while (s.step())
                studies[s.integer(0)] = studyId(s.text(1), s.text(2), s.text(3));
        }
        Statement runs(from.db_, "SELECT id, study_id FROM runs ORDER BY id", failer);
        while (runs.step()) {
            const std::optional<RunRecord> run = from.readRun(runs.integer(0));
            const FieldValue study = runs.value(1);
            std::optional<std::int64_t> ours;
            if (const auto* id = std::get_if<std::int64_t>(&study)) {
                // Foreign keys are off in SQLite unless asked for: another
                // tool may have deleted the row.
                const auto found = studies.find(*id);
                if (found == studies.end())
                    throw ResultsDbError(input + ": run " + run->key + " names study " +
                                         std::to_string(*id) + ", which is not in its table of studies");
                ours = found->second;
            }
            added += insertRun(*run, ours, input);
        }
    }
    t.commit();
    return added;
}

// Inputs that are the output itself are refused before anything is opened, by device and inode, so
// another spelling of the path or a link is caught too.
std::int64_t mergeResults(const std::string& out, const std::vector<std::string>& inputs)
{
    struct stat o {};
    // Noted before the database is opened, because opening creates the file, and afterwards nobody
    // could tell whether it had been there.
    const bool outExists = ::stat(out.c_str(), &o) == 0;
    for (const std::string& input : inputs) {
        struct stat i {};
        if (outExists && ::stat(input.c_str(), &i) == 0 && i.st_dev == o.st_dev &&
            i.st_ino == o.st_ino)
            throw ResultsDbError(input + ": is the merge's output " + out);
    }
    // A merge that fails leaves OUT as it was: a file it made is removed.
    try {
        // `db` lives inside the try block, so its connection is closed by the time the handler
        // removes the files.
        ResultsDb db(out);
        return db.merge(inputs);
    } catch (...) {
        if (!outExists) {
            ::unlink(out.c_str());
            ::unlink((out + "-journal").c_str());
        }
        throw;
    }
}
