/*
 * Drives the results database from outside and checks what it holds in two ways: through its own
 * calls, and with plain SQL sent to the file. A made-up run numbered `n` is written, read back and
 * compared after the expected values are rounded to 64-bit floats, since that is all the columns
 * hold. Later tests reopen, merge, share, kill or starve the file, and look for whole runs and a
 * consistent schema each time. Tests that need a second process fork a child which opens its own
 * connection, and the parent reads the file once that child has ended.
 */
#include "runs/resultsdb.h"

#include "tests/runs/batch_fixture.h"
#include "tests/runs/sqlite_query.h"
#include "runs/batchreport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A run with every kind of value, told apart by `n`: figures with more
// digits than a double holds, a null figure, samples and days.
RunRecord record(int n, std::size_t samples = 3)
{
    RunRecord r;
    // `cut_width` is null for even `n`, so a pair of neighbouring runs covers an input both with a
    // value and without.
    r.inputs = {{"lawn", std::string("a.bmp")},
                {"seed", std::int64_t{n}},
                {"cut_width", n % 2 ? std::optional(0.25L) : std::nullopt}};
    // The key spells out the inputs but leaves a null one out: run 1 ends in `seed=1
    // cut_width=0.25`, run 2 in `seed=2`. It does not depend on `samples`, so `record(n).key`
    // names the same run whatever its length.
    r.key = "lawn=\"a.bmp\" seed=" + std::to_string(n) + (n % 2 ? " cut_width=0.25" : "");
    // The thirds do not end in binary, so rounding to a double really loses digits: a comparison
    // that forgot the rounding would fail.
    const long double coverage = 0.1L + n / 3.0L;
    r.figures = {{"steps", std::int64_t{1000} * n},
                 {"coverage", coverage},
                 {"t99", std::optional<long double>()},
                 {"time_text", std::string("00:01:40")}};
    r.line = "{\"seed\":" + std::to_string(n) + ",\"coverage\":" + formatFloat(coverage) + "}";
    // Steps go 0, 10, 20 and so on, so the sample at index 1 is at step 10; a message checked
    // below relies on that.
    for (std::size_t i = 0; i < samples; ++i)
        r.samples.push_back({static_cast<std::int64_t>(i * 10), i * 0.1L, i * 0.05L, i / 7.0L});
    r.days = {{1, 0.5L, 0.04L, 0.07L, 2.5L}, {2, 0.75L, 0.035L, 0.06L, 3}};
    return r;
}

// What the database keeps of a value: floats in 64 bits; null is left out.
std::map<std::string, FieldValue> asKept(const std::vector<Field>& fields)
{
    // A map, so the order of the fields does not count. Leaving nulls out makes a field that is
    // null equal to one that is not listed at all, which matters once other runs have added
    // columns.
    std::map<std::string, FieldValue> kept;
    for (const Field& f : fields) {
        if (f.isNull())
            continue;
        if (const auto* x = std::get_if<long double>(&f.value))
            kept[f.name] = static_cast<long double>(static_cast<double>(*x));
        else
            kept[f.name] = f.value;
    }
    return kept;
}

// Only the written side is rounded; what is read must already be exactly a double. The line is
// compared as text, with no rounding.
void expectKept(const RunRecord& written, const RunRecord& read)
{
    EXPECT_EQ(read.key, written.key);
    EXPECT_EQ(read.line, written.line) << "the line keeps every digit";
    EXPECT_EQ(asKept(read.inputs), asKept(written.inputs));
    EXPECT_EQ(asKept(read.figures), asKept(written.figures));
    // The sizes are asserted before the loop so that it cannot index past the end of `written`. A
    // failed assertion leaves this helper only; the test that called it goes on.
    ASSERT_EQ(read.samples.size(), written.samples.size());
    for (std::size_t i = 0; i < read.samples.size(); ++i) {
        EXPECT_EQ(read.samples[i].steps, written.samples[i].steps);
        EXPECT_EQ(read.samples[i].coverage, static_cast<double>(written.samples[i].coverage));
    }
    ASSERT_EQ(read.days.size(), written.days.size());
    for (std::size_t i = 0; i < read.days.size(); ++i) {
        EXPECT_EQ(read.days[i].day, written.days[i].day);
        EXPECT_EQ(read.days[i].p99Height, static_cast<double>(written.days[i].p99Height));
    }
}

// The file is whole, and no sample or day lacks its run.
void expectConsistent(const std::string& path)
{
    EXPECT_EQ(query(path, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(query(path, "PRAGMA foreign_key_check"), "");
}

// Catches the database's own error type alone, so any other exception still fails the test.
// Without an error it returns a text that none of the expected messages occur in, and the failed
// check then prints it.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ResultsDbError& e) {
        return e.what();
    }
    return "(no error)";
}

// Runs `f` in a child process; its exit status (1 on an exception).
pid_t spawn(const std::function<void()>& f)
{
    // The child starts with a copy of the parent's memory. An SQLite connection must not be
    // carried across a fork, so the callers open their `ResultsDb` inside `f`.
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 0;
        try {
            f();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            status = 1;
        }
        // `_exit` ends the child here: it neither returns into the test that called `spawn` nor
        // runs the destructors of that test's locals, such as its `TempDir`. Objects local to `f`
        // are already gone by now, so a database it opened has been closed.
        _exit(status);
    }
    return pid;
}

// Waits for the child and reaps it. A death by signal is told as a shell does, 128 plus the
// signal's number: SIGKILL is 9 and gives 137.
int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(ResultsDb, WritesARunAndReadsItBackAsAnySqliteToolSeesIt)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    {
        // The inner scope closes this connection, so the checks after it see what reached the file
        // and not what an open object remembers.
        ResultsDb db(path);
        db.beginStudy("s.toml", "lawns = \"a.bmp\"\n");
        EXPECT_TRUE(db.addRun(record(1)));
        EXPECT_TRUE(db.addRun(record(2)));
        expectKept(record(1), *db.run(record(1).key));
        // A lookup needs the whole key; a part of one that names no stored run gives an empty
        // result.
        EXPECT_FALSE(db.run("seed=3"));
    }
    ResultsDb again(path);
    expectKept(record(2), *again.run(record(2).key));
    EXPECT_EQ(again.runKeys(), (std::vector<std::string>{record(1).key, record(2).key}));

    EXPECT_EQ(query(path, "PRAGMA user_version"), "2\n");
    EXPECT_EQ(query(path, "SELECT seed, cut_width, steps, t99, time_text FROM runs ORDER BY seed"),
              "1|0.25|1000|NULL|00:01:40\n2|NULL|2000|NULL|00:01:40\n");
    EXPECT_EQ(query(path, "SELECT name, role FROM fields ORDER BY name"),
              "coverage|figure\ncut_width|input\nlawn|input\nseed|input\nsteps|figure\n"
              "t99|figure\ntime_text|figure\n");
    // A figure no run has reached yet has its column, of its type.
    EXPECT_EQ(query(path, "SELECT type FROM pragma_table_info('runs') WHERE name = 't99'"),
              "REAL\n");
    EXPECT_EQ(query(path, "SELECT count(*) FROM samples JOIN runs ON runs.id = run_id WHERE seed = 2"),
              "3\n");
    // The study's text ends in a newline of its own and the query helper ends each row with
    // another, hence the two at the end of the expected text.
    EXPECT_EQ(query(path, "SELECT file_name, file_text FROM study JOIN runs ON study.id = study_id "
                          "WHERE seed = 1"),
              "s.toml|lawns = \"a.bmp\"\n\n");
    expectConsistent(path);
}

TEST(ResultsDb, ASecondRunOfAStudySkipsWhatIsDone)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    std::int64_t study = 0;
    {
        ResultsDb db(path);
        study = db.beginStudy("s.toml", "text");
        db.addRun(record(1));
    }
    ResultsDb db(path);
    EXPECT_EQ(db.beginStudy("s.toml", "text"), study) << "the same study finds its row";
    // A study is told by its text as well as its file name: the same name with other text gets a
    // new row.
    EXPECT_NE(db.beginStudy("s.toml", "other text"), study);
    EXPECT_TRUE(db.hasRun(record(1).key));
    EXPECT_FALSE(db.hasRun(record(2).key));
    // Writing a run that is there with the same figures changes nothing.
    EXPECT_FALSE(db.addRun(record(1)));
    EXPECT_EQ(db.runCount(), 1);
    EXPECT_EQ(query(path, "SELECT count(*) FROM samples"), "3\n");
}

TEST(ResultsDb, RefusesARunThatIsThereWithOtherFigures)
{
    TempDir dir;
    ResultsDb db(dir.file("r.sqlite"));
    db.addRun(record(1));
    // Each entry pairs a part of the expected message with one change to a copy of run 1. Messages
    // put the stored value first and the new one second, so `null against 7` means that the file
    // has null. Samples are counted from 1: index 1 is sample 2, at step 10.
    const std::vector<std::pair<std::string, std::function<void(RunRecord&)>>> changes = {
        {"figure coverage: ", [](RunRecord& r) { r.figures[1].value = 0.5L; }},
        {"figure t99: null against 7", [](RunRecord& r) { r.figures[2].value = 7.0L; }},
        {"figure extra: null against 1", [](RunRecord& r) { r.figures.push_back({"extra", std::int64_t{1}}); }},
        {"the run line", [](RunRecord& r) { r.line += " "; }},
        {"the samples: 3 against 4", [](RunRecord& r) { r.samples.push_back({}); }},
        {"sample 2 (step 10)", [](RunRecord& r) { r.samples[1].coverage += 1e-12L; }},
        {"day 2", [](RunRecord& r) { r.days[1].kept = 0; }},
    };
    for (const auto& [message, change] : changes) {
        SCOPED_TRACE(message);
        // A fresh copy for each case, so that one difference is tested at a time and an earlier
        // change cannot cause the error.
        RunRecord other = record(1);
        change(other);
        const std::string error = errorOf([&] { db.addRun(other); });
        EXPECT_NE(error.find("run " + record(1).key + " is already there with other figures"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    // A difference a 64-bit float cannot hold is no difference.
    RunRecord same = record(1);
    // The factor moves only digits beyond the 53 bits of a double, so both values round to the
    // same stored figure. The line keeps its old text on purpose, since it is compared character
    // by character and would count as a difference.
    same.figures[1].value = std::get<long double>(same.figures[1].value) * (1 + 1e-19L);
    EXPECT_FALSE(db.addRun(same));
    expectKept(record(1), *db.run(record(1).key));
    EXPECT_EQ(query(dir.file("r.sqlite"), "SELECT name FROM fields WHERE name = 'extra'"), "")
        << "a refused run adds no column";
}

TEST(ResultsDb, NewFieldsBecomeColumnsAndOldRunsReadNull)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    ResultsDb db(path);
    // Written before the other two fields exist, so that its row has to gain their columns
    // afterwards.
    db.addRun(record(1));
    RunRecord lanes = record(2);
    lanes.figures.push_back({"finished", std::int64_t{1}});
    lanes.inputs.push_back({"dock_x", std::int64_t{4}});
    db.addRun(lanes);
    // The run written first reads NULL in both new columns, and the one that brought them has its
    // values.
    EXPECT_EQ(query(path, "SELECT seed, finished, dock_x FROM runs ORDER BY seed"),
              "1|NULL|NULL\n2|1|4\n");

    // Each case adds one bad field to run 3, which is not in the file. The first needs `dock_x` to
    // be known as an input already, which the run above saw to. `Seed` is refused because SQLite
    // ignores case in column names, so it would be the same column as `seed`.
    const struct {
        const char* name;
        Field field;
        bool input;
        const char* message;
    } bad[] = {
        {"a figure named as an input", {"dock_x", std::int64_t{1}}, false,
         "seed=3 cut_width=0.25 gives dock_x as a figure; it is an input here"},
        {"a fixed column", {"line", std::string("x")}, false, "'line' cannot name a column"},
        {"not an identifier", {"t99; DROP TABLE runs", std::int64_t{1}}, false, "cannot name a column"},
        {"upper case", {"Seed", std::int64_t{1}}, true, "cannot name a column"},
        {"twice", {"lawn", std::string("b.bmp")}, true, "has two fields named lawn"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        RunRecord r = record(3);
        (c.input ? r.inputs : r.figures).push_back(c.field);
        const std::string error = errorOf([&] { db.addRun(r); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The run must be absent after each refusal; if one case had stored it, the later ones
        // would meet an existing run.
        EXPECT_FALSE(db.hasRun(r.key));
    }
    expectConsistent(path);
}

TEST(ResultsDb, RefusesFilesThatAreNotItsOwn)
{
    TempDir dir;
    std::ofstream(dir.file("text.sqlite")) << "not a database, just some text that is long enough";
    {
        // These files are made with the bare SQLite interface so that they are valid databases of
        // someone else's. The first never sets `user_version`, which then reads as 0; the second
        // claims a schema far above the known one.
        sqlite3* db = nullptr;
        sqlite3_open(dir.file("other.sqlite").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        sqlite3_open(dir.file("newer.sqlite").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x); PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The two missing files fail for different reasons. SQLite creates a file but not the folder
    // it should be in, and a read-only open must not create anything.
    const struct {
        std::string file;
        bool readOnly;
        const char* message;
    } cases[] = {
        {"text.sqlite", false, "file is not a database"},
        {"other.sqlite", false, "not a results database (no schema version)"},
        {"newer.sqlite", false, "a results database of schema 99, newer than this program's 2"},
        {"missing/r.sqlite", false, "unable to open database file"},
        {"missing.sqlite", true, "missing.sqlite: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string error = errorOf([&] { ResultsDb db(dir.file(c.file), c.readOnly); });
        // `rfind` from position 0 finds a match only at the very start, so the message has to
        // begin with the file's path.
        EXPECT_EQ(error.rfind(dir.file(c.file) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sqlite")));
}

TEST(ResultsMerge, RunsInSeveralShardsMergeOnce)
{
    TempDir dir;
    {
        // The shards overlap: one holds runs 0 to 5, the other 4 to 9. That is 12 rows but 10
        // different runs, and the merge counts the runs it adds, so 10 is expected.
        ResultsDb a(dir.file("a.sqlite"));
        a.beginStudy("s.toml", "text");
        for (int n = 0; n < 6; ++n)
            a.addRun(record(n));
        ResultsDb b(dir.file("b.sqlite"));
        b.beginStudy("s.toml", "text");
        for (int n = 4; n < 10; ++n)
            b.addRun(record(n));
    }
    const std::string out = dir.file("out.sqlite");
    EXPECT_EQ(mergeResults(out, {dir.file("a.sqlite"), dir.file("b.sqlite")}), 10);
    ResultsDb db(out);
    EXPECT_EQ(db.runCount(), 10);
    for (int n = 0; n < 10; ++n)
        expectKept(record(n), *db.run(record(n).key));
    EXPECT_EQ(query(out, "SELECT count(*) FROM study"), "1\n") << "the shards' study is one";
    EXPECT_EQ(query(out, "SELECT count(*) FROM runs WHERE study_id IS NULL"), "0\n");
    // Merging again adds nothing: every run is there with its figures.
    EXPECT_EQ(mergeResults(out, {dir.file("b.sqlite")}), 0);
    expectConsistent(out);
}

TEST(ResultsMerge, AConflictNamesTheRunAndKeepsTheOutputAsItWas)
{
    TempDir dir;
    RunRecord other = record(4);
    // The key stays that of run 4 while the coverage changes from about 1.433 to 0.5, which makes
    // it the same run with another result.
    other.figures[1].value = 0.5L;
    {
        ResultsDb a(dir.file("a.sqlite"));
        for (int n = 0; n < 6; ++n)
            a.addRun(record(n));
        ResultsDb b(dir.file("b.sqlite"));
        // Run 9 goes in ahead of the conflicting one, so this shard also has a run that is fine on
        // its own.
        b.addRun(record(9));
        b.addRun(other);
        ResultsDb out(dir.file("out.sqlite"));
        out.addRun(record(20));
    }
    const std::string error = errorOf([&] {
        mergeResults(dir.file("out.sqlite"), {dir.file("a.sqlite"), dir.file("b.sqlite")});
    });
    EXPECT_NE(error.find("run " + record(4).key), std::string::npos) << error;
    EXPECT_NE(error.find("than in " + dir.file("b.sqlite")), std::string::npos) << error;
    EXPECT_NE(error.find("figure coverage"), std::string::npos) << error;
    ResultsDb out(dir.file("out.sqlite"));
    // Only the run that was there before is left. The runs of the first shard had no conflict, yet
    // none of them stay: a merge is kept whole or not at all.
    EXPECT_EQ(out.runKeys(), std::vector<std::string>{record(20).key});

    // The output is listed among the inputs under another spelling, `./a.sqlite`, and must still
    // be recognised as the same file.
    EXPECT_NE(errorOf([&] { mergeResults(dir.file("a.sqlite"), {dir.file("b.sqlite"), dir.file("./a.sqlite")}); })
                  .find("is the merge's output"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { mergeResults(dir.file("out.sqlite"), {dir.file("none.sqlite")}); })
                  .find("none.sqlite: no such file"),
              std::string::npos);
}

TEST(ResultsDbProcesses, TwoWritersShareOneFileWithoutHarm)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    // Both open a file that is not there yet, write runs of their own and
    // the same shared runs, as two processes of one study would.
    const auto writer = [&](int first) {
        // `first` is captured by value and the rest by reference; the fork happens inside this
        // call, so the child's copy of the stack still holds everything referred to.
        return spawn([&, first] {
            ResultsDb db(path);
            db.beginStudy("s.toml", "text");
            for (int n = 0; n < 30; ++n) {
                db.addRun(record(first + n, 200));
                db.addRun(record(1000 + n, 200));
            }
        });
    };
    const pid_t a = writer(0);
    const pid_t b = writer(100);
    // Status 0 means that no write threw: waiting for the other process and finding a shared run
    // already there are both normal outcomes.
    EXPECT_EQ(exitStatus(a), 0);
    EXPECT_EQ(exitStatus(b), 0);
    expectConsistent(path);
    ResultsDb db(path);
    // Runs 0 to 29 from one writer, 100 to 129 from the other, and 1000 to 1029 from both, stored
    // once: 30 + 30 + 30 = 90.
    EXPECT_EQ(db.runCount(), 90);
    EXPECT_EQ(query(path, "SELECT count(*) FROM study"), "1\n");
    // A single row of 200 means that the runs agree on their number of samples; one half written
    // or written twice would add a second row.
    EXPECT_EQ(query(path, "SELECT DISTINCT count(*) FROM samples GROUP BY run_id"), "200\n");
}

TEST(ResultsDbProcesses, AWriterKilledAtAnyMomentLeavesTheFinishedRunsWhole)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    const std::size_t samples = 20000; // so that most of the time goes to writing
    // How many runs the last round left in the file. Each round must find at least two more.
    int before = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Each round goes on where the last left off, as a study run again.
        const pid_t child = spawn([&] {
            // The loop has no end; the child is stopped by the signal. If it threw instead, it
            // would exit with status 1 and the check on 137 would fail.
            ResultsDb db(path);
            for (int n = 0;; ++n)
                if (!db.hasRun(record(n).key))
                    db.addRun(record(n, samples));
        });
        // A deadline, so that a child which died early makes the checks fail instead of leaving
        // the test waiting for ever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The leading 0 turns an empty answer into no runs, while an answer of 3 becomes `03` and
        // still reads as 3.
        while (std::stoi("0" + query(path, "SELECT count(*) FROM runs")) < before + 2 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Shifts the kill by 0, 7, 14 and 21 ms over the rounds, so that it lands at different
        // points of a write.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * round));
        kill(child, SIGKILL);
        EXPECT_EQ(exitStatus(child), 128 + SIGKILL);
        // A journal left behind: the kill came in the middle of a run's write.
        std::error_code none;
        // For a missing file `file_size` returns the largest value, not 0, so the error code has
        // to be looked at too, and after the call. This is only printed: either moment is a valid
        // one for the kill.
        std::printf("round %d: %s\n", round,
                    std::filesystem::file_size(path + "-journal", none) > 0 && !none
                        ? "killed while writing"
                        : "killed between writes");

        // A reader comes first, as --report or --merge after a killed study:
        // it rolls the journal back itself.
        const std::vector<std::string> keys = ResultsDb(path, true).runKeys();
        expectConsistent(path);
        // The parent saw this many runs before the kill, so they were committed and have to
        // survive it.
        ASSERT_GE(keys.size(), static_cast<std::size_t>(before + 2));
        for (std::size_t n = 0; n < keys.size(); ++n)
            ASSERT_EQ(keys[n], record(static_cast<int>(n)).key) << "runs 0.. in order, none lost";
        EXPECT_EQ(query(path, "SELECT DISTINCT count(*) FROM samples GROUP BY run_id"),
                  std::to_string(samples) + "\n");
        before = static_cast<int>(keys.size());
    }
}

namespace {

// A folder on a small file system of its own, so that the disk really
// fills; unmounted when it goes.
class SmallDisk {
public:
    explicit SmallDisk(const TempDir& dir) : path_(dir.file("disk"))
    {
        std::filesystem::create_directory(path_);
        // Mounting usually needs privileges, so a failure is only remembered and the test asks
        // `mounted()`. Without the mount, `file()` would name a path in an ordinary folder with no
        // limit of 256 KiB.
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk()
    {
        // The lazy unmount takes the folder out of the tree even if something in it is still open.
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace

TEST(ResultsDbProcesses, AFullDiskIsReportedAndTheFinishedRunsStay)
{
    TempDir dir;
    // Declared after `dir` and so destroyed before it: the file system is unmounted before the
    // folder that holds it goes.
    SmallDisk disk(dir);
    // Two ways to run out of room: a file system that is full, and a limit
    // on the size of a file (for machines where no file system can be
    // mounted).
    for (const bool limit : {false, true}) {
        SCOPED_TRACE(limit ? "file size limit" : "full file system");
        if (!limit && !disk.mounted()) {
            std::printf("no tmpfs could be mounted: the full file system is left out\n");
            continue;
        }
        const std::string path = limit ? dir.file("limit.sqlite") : disk.file("r.sqlite");
        // Made before the fork so that both processes have it. The child reports through it
        // because its variables are copies the parent cannot see.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = spawn([&] {
            // Opened before the limit is set, so the tables already exist and it is a run's write
            // that fails.
            ResultsDb db(path);
            if (limit) {
                signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
                rlimit r{};
                getrlimit(RLIMIT_FSIZE, &r);
                // Only the soft limit is lowered, to 262144 bytes, and only in the child; the
                // parent can still write its own files.
                r.rlim_cur = 256 * 1024;
                setrlimit(RLIMIT_FSIZE, &r);
            }
            std::string message = "(no error)";
            // Declared outside the `try` so that it outlives the exception. It goes up only after
            // a run is written: a failure at `n` = 7 means that runs 0 to 6 are in, which is 7
            // runs.
            int n = 0;
            try {
                for (; n < 10000; ++n)
                    db.addRun(record(n, 1000));
            } catch (const ResultsDbError& e) {
                message = e.what();
            }
            message += "\n" + std::to_string(n);
            if (write(pipeFds[1], message.data(), message.size()) < 0)
                throw std::runtime_error("cannot report");
        });
        // The parent has to close its own writing end, or the read loop below would never see the
        // end of the data once the child exits.
        close(pipeFds[1]);
        std::string report;
        char buffer[512];
        for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(got));
        close(pipeFds[0]);
        EXPECT_EQ(exitStatus(child), 0);

        // The report is the message, a newline and the count, so the first newline parts them.
        const std::string message = report.substr(0, report.find('\n'));
        const int written = std::stoi(report.substr(report.find('\n') + 1));
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        // SQLite reports a lack of space as a full disk, but a write refused for the file's size
        // as a general I/O error, hence the two texts.
        EXPECT_NE(message.find(limit ? "disk I/O error" : "database or disk is full"),
                  std::string::npos)
            << message;
        // With no run written before the failure, the checks that finished runs stay would prove
        // nothing.
        EXPECT_GT(written, 0);
        std::printf("%d runs written, then: %s\n", written, message.c_str());
        expectConsistent(path);
        ResultsDb db(path, true);
        EXPECT_EQ(db.runCount(), written) << "every run before the failure stays";
        // The run that failed must have left no samples behind; a part of it would show as a
        // second count beside 1000.
        EXPECT_EQ(query(path, "SELECT DISTINCT count(*) FROM samples GROUP BY run_id"), "1000\n");
    }
}
