#pragma once

#include "runs/runrecord.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
class SampleSpool;

// A results database that cannot be opened, read or written; the message
// names the file and SQLite's reason ("database or disk is full").
class ResultsDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A results database: a plain SQLite file that any SQLite tool reads.
//
//   study   (id, file_name, file_text, created)  the study files run into it
//   runs    (id, study_id, key, line, <inputs>, <figures>)  one row per run
//   fields  (name, role)   each input or figure column of runs: 'input' or 'figure'
//   samples (run_id, steps, time, path, coverage)  in the order taken
//   days    (run_id, day, kept, mean_height, p99_height, hours_mowed)
//           a lawn that grows: the run line's "grass" list; kept a share
//           0..1, heights in mm above the cutting height, hours of mowing
//
// `key` is the run's inputs in canonical text, unique; `line` its JSON line
// with exact floats. The input and figure columns are made the first time a
// run brings a field of that name, so a new setting or figure needs no
// change here; floats are stored as 64-bit REAL. PRAGMA user_version holds
// the schema's version.
//
// Each finished run is written in one transaction with its samples and
// days, so a process killed at any moment leaves the runs written before
// it whole and the file consistent. SQLite's own file locks let several
// processes write one file; a writer waits up to a minute for another's
// transaction. The rollback journal, not WAL: WAL needs shared memory,
// which the network file systems of clusters do not give.
class ResultsDb {
public:
    static constexpr int SchemaVersion = 2;

    // Opens `path`, creating an empty database when there is no file.
    // Refuses a file that is not a results database, or is one of a newer
    // schema. `readOnly` neither creates nor writes runs; it only rolls back
    // what a writer killed in the middle of a run left unfinished.
    explicit ResultsDb(const std::string& path, bool readOnly = false);
    ~ResultsDb();
    ResultsDb(const ResultsDb&) = delete;
    ResultsDb& operator=(const ResultsDb&) = delete;

    const std::string& path() const { return path_; }

    // The study the runs added from now on belong to: the row of this file
    // name and text, made when the database has none (a study run again
    // finds its own row). Returns its id.
    std::int64_t beginStudy(const std::string& fileName, const std::string& fileText);

    // Has a run of this key been written? A study run again skips those.
    bool hasRun(const std::string& key) const;

    // For each key, whether a run of it has been written; read in one
    // transaction.
    std::vector<bool> heldRuns(const std::vector<std::string>& keys) const;
    // The runs of the lawn named `lawn` written from a picture whose
    // lawnContentHash is not `hash` (runs written without one do not count).
    std::int64_t runsOfAnotherPicture(const std::string& lawn, const std::string& hash) const;
    // The same for a lawn drawn as several pictures (a plan at several
    // resolutions): the runs from none of them.
    std::int64_t runsOfAnotherPicture(const std::string& lawn, const std::set<std::string>& hashes) const;
    // Writes finished runs as addRun does, all in one transaction (all or
    // none of them). Returns the runs written: one already there with the
    // same figures is not.
    std::uint64_t addRuns(const std::vector<RunRecord>& runs);

    // Writes a finished run with its samples and days, in one transaction.
    // False when the database holds this key already with the same figures
    // (nothing is written). ResultsDbError when it holds the key with other
    // figures (naming the run and the first difference), or when the write
    // fails: the database is then as it was before the call.
    bool addRun(const RunRecord& run);

    // The run of this key as written (floats as the database holds them).
    std::optional<RunRecord> run(const std::string& key) const;
    // Every run's key, in the order written.
    std::vector<std::string> runKeys() const;
    std::int64_t runCount() const;

    // Copies every study and run of `inputs` into this database, in one
    // transaction: a run already here (or in an earlier input) must have the
    // same figures, else ResultsDbError names the run and the input, and
    // nothing of the merge is kept. Returns the runs added.
    std::int64_t merge(const std::vector<std::string>& inputs);

private:
    class Transaction;
    void exec(const char* sql) const;
    [[noreturn]] void fail(const std::string& what) const;
    void createOrCheckSchema(bool readOnly);
    std::int64_t version_ = SchemaVersion; // of the file, as opened
    std::optional<RunRecord> readRun(std::int64_t id, bool samples = true) const;
    // The first difference between the samples of run `id` and `spool`'s.
    std::string spooledDifference(std::int64_t id, SampleSpool& spool) const;
    std::optional<std::int64_t> runId(const std::string& key) const;
    std::int64_t studyId(const std::string& fileName, const std::string& fileText,
                         const std::string& created);
    // Within a transaction: writes `run` unless its key is there; the
    // difference from the run already there when its figures differ.
    bool insertRun(const RunRecord& run, std::optional<std::int64_t> study,
                   const std::string& source);
    void addColumns(const RunRecord& run);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::optional<std::int64_t> study_;
};

// Refuses, before SQLite sees it, a database path that cannot hold one:
// one that is not a plain file (a device, a FIFO), the file standard
// output goes to (for a writer), a missing file (for a reader), or for a
// writer a read-only file or folder, naming which. ResultsDbError.
void checkDatabaseFile(const std::string& path, bool readOnly);

// The folder a database's journal goes to: the one it is in.
std::string databaseFolder(const std::string& path);

// `path` as SQLite is to be given it: a file's name, never a URI.
std::string sqliteFileName(const std::string& path);

// SQLite's reason for the last failure on `db`, in words a user can act on.
std::string databaseReason(sqlite3* db);
// How a reader opens `path`: for writing where this process may write the
// file and its folder, else read only.
int readerOpenFlags(const std::string& path);

// Merges the shard databases `inputs` into `out` (made when missing). An
// input that is `out` itself is refused. See ResultsDb::merge.
std::int64_t mergeResults(const std::string& out, const std::vector<std::string>& inputs);
