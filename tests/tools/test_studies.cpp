// Studies through the program: a study's runs are the command line's runs,
// a study stopped at any moment goes on where it was, shards merged are the
// study run whole, reports agree with a plain computation, and bad input is
// refused before anything runs.

#include "tools/batchcommandline.h"
#include "tests/runs/batch_fixture.h"
#include "tests/runs/sqlite_query.h"
#include "tests/runs/run_line_reader.h"
#include "runs/batchreport.h"
#include "runs/resultsdb.h"
#include "runs/studyreport.h"
#include "runs/studyrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>

#include <QImage>

#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <cmath>
#include <csignal>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A garden of 24 x 16 pixels with a shed and a post: runs turn at edges
// and obstacles, and a lanes route has more than one region.
const std::vector<std::string> Garden = {
    "........................", "........................", "....####........#.......",
    "....####................", "....####................", "........................",
    "..........#.............", "........................", "........................",
    "...............######...", "........................", "........................",
    "..#.....................", "........................", "........................",
    "........................",
};

// Two strategies, two cutters, three seeds: 12 runs, random ones that stop
// at 95 % or at their 4000th step, so that some reach t99 and some do not.
const std::string GardenStudy = R"(lawns = "garden.png"
strategy = ["random", "lanes"]
cut_width = ["none", 0.3]
slope = false
seeds = { first = 7, count = 3 }
steps = 4000
until_coverage = 95
every = 500
)";

// Gives a test its own folder with the garden picture and a study that names it. Tests add further
// files with write(), name them by full path with file(), and start the program with run(). The
// databases, plots and copies a test makes go in the same folder, so tests do not see each other's
// files.
class StudyFolder {
public:
    // The picture is written along with the study because nearly all the studies here name
    // garden.png as their lawn. A test that needs other text for the same s.toml passes it here or
    // writes the file again later.
    explicit StudyFolder(const std::string& study = GardenStudy)
    {
        writeLawn(dir, "garden.png", Garden);
        write("s.toml", study);
    }
    void write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, so it is closed and its text flushed at the end of this
        // statement, before a program can be started on the file. Opening it this way empties an
        // existing file first: writing s.toml again replaces the study and does not add to it.
        std::ofstream(dir.file(name)) << text;
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    ProgramRun run(const std::vector<std::string>& args) const { return runProgram(args, dir); }
    TempDir dir;
};

bool exists(const std::string& path)
{
    // F_OK asks whether the name leads to anything at all, so a device, a folder or an empty file
    // counts as well. Links are followed: a link whose target is gone counts as missing.
    return ::access(path.c_str(), F_OK) == 0;
}

// Writes to a database as another tool would.
void change(const std::string& path, const std::string& sql)
{
    // ASSERT_EQ returns from this function alone, which is why it returns void. The calling test
    // goes on, so tests that depend on the change check its effect themselves where it matters.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec takes several statements separated by semicolons, runs them in order and stops
    // at the first that fails. The message is allocated by SQLite on failure and stays null
    // otherwise, and sqlite3_free accepts null, so one release serves both cases.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Everything a database holds of its runs, whatever order they were
// written in: every column but the row ids, by name, run by run in key
// order, then every sample.
std::string contents(const std::string& path)
{
    // Builds the select list from the table itself, so a new column is compared without a change
    // here. For columns b and a it becomes quote("a"), quote("b"). The row ids id and study_id are
    // left out, because they depend on the order of writing: two databases with the same runs may
    // number them differently.
    std::string columns;
    std::istringstream names(query(path, "SELECT name FROM pragma_table_info('runs') "
                                         "WHERE name NOT IN ('id', 'study_id') ORDER BY name"));
    for (std::string name; std::getline(names, name);)
        columns += (columns.empty() ? "" : ", ") + ("quote(\"" + name + "\")");
    // The column names come first in the text, so databases with different columns differ even if
    // no run is stored. quote() writes NULL, a number and a text differently, which keeps a null
    // apart from an empty text. Samples are joined by run id but listed by key, so ids that differ
    // do no harm.
    return columns + "\n" + query(path, "SELECT " + columns + " FROM runs ORDER BY key") +
           query(path, "SELECT r.key, s.steps, quote(s.time), quote(s.path), quote(s.coverage) "
                       "FROM samples s JOIN runs r ON r.id = s.run_id ORDER BY r.key, s.steps") +
           query(path, "SELECT file_name, file_text FROM study ORDER BY id");
}

// The runs a database holds; -1 while it has no table of runs.
int runCount(const std::string& path)
{
    // The answer to a count starts with a digit; an empty answer or any other text is taken as
    // having no table yet. The cast is needed because isdigit is undefined for negative values,
    // which a plain char may hold. std::stoi stops at the newline, so "12\n" gives 12.
    const std::string n = query(path, "SELECT count(*) FROM runs");
    return n.empty() || !std::isdigit(static_cast<unsigned char>(n[0])) ? -1 : std::stoi(n);
}

} // namespace

// Runs the study once, then makes the same runs from the command line in four calls, one for each
// strategy and cutter. Each printed run line is looked up in both databases, with its samples, so
// the two ways of starting a run are compared down to the stored text.
TEST(StudyRuns, EachRunIsTheCommandLinesRunWithTheSameSettings)
{
    StudyFolder folder;
    const ProgramRun study = folder.run({"--study", folder.file("s.toml"), "--db", folder.file("r.sqlite")});
    ASSERT_EQ(study.exitCode, 0) << study.err;
    EXPECT_EQ(jsonField(study.out, "runs"), "12");
    EXPECT_EQ(jsonField(study.out, "written"), "12");
    EXPECT_EQ(query(folder.file("r.sqlite"), "SELECT count(*) FROM runs"), "12\n");
    // Makes sure that the study has runs without t99. Without one, the comparison of t99 with the
    // run line at the end would not be tried on null.
    EXPECT_NE(query(folder.file("r.sqlite"), "SELECT count(*) FROM runs WHERE t99 IS NULL"), "0\n")
        << "some runs stop before 99 %";

    // The same runs from the command line, into a database of their own.
    for (const char* strategy : {"random", "lanes"})
        for (const char* cut : {"", "0.3"}) {
            // --seed 7 with --runs 3 stands for the study's seeds first = 7, count = 3, that is 7,
            // 8 and 9. The four calls share c.sqlite, which therefore grows to the same 12 runs.
            std::vector<std::string> args = {folder.file("garden.png"), "--no-slope", "--seed", "7",
                                             "--runs", "3", "--strategy", strategy, "--steps",
                                             "4000", "--until-coverage", "95", "--every", "500",
                                             "--db", folder.file("c.sqlite")};
            // An empty text means no cutter: the option is left off, as "none" does in the study,
            // and the column is then null.
            if (*cut)
                args.insert(args.end(), {"--cut-width", cut});
            const ProgramRun line = folder.run(args);
            ASSERT_EQ(line.exitCode, 0) << line.err;
            for (const std::string& l : line.lines()) {
                // jsonField gives an empty text for a field the line does not have, and the
                // summary has no seed.
                if (jsonField(l, "seed").empty())
                    continue; // the summary
                SCOPED_TRACE(l);
                // A comparison with = is never true for null in SQL, so runs without a cutter have
                // to be picked with IS NULL. Strategy, seed and cutter together name one of the 12
                // runs.
                const std::string where = " WHERE strategy = '" + std::string(strategy) +
                                          "' AND seed = " + jsonField(l, "seed") + " AND cut_width " +
                                          (*cut ? std::string("= ") + cut : "IS NULL");
                // The query's answer ends each row with a newline. Comparing the whole answer
                // therefore also proves that exactly one row matches: with two rows, or none, the
                // texts differ.
                EXPECT_EQ(query(folder.file("r.sqlite"), "SELECT line FROM runs" + where), l + "\n");
                EXPECT_EQ(query(folder.file("c.sqlite"), "SELECT line FROM runs" + where), l + "\n");
                // The condition is the same as for the run line, as its columns belong to the runs
                // table. quote() gives the numbers in a form that shows small differences the
                // usual printing may round away.
                const std::string samples =
                    "SELECT s.steps, quote(s.time), quote(s.coverage) FROM samples s JOIN runs r "
                    "ON r.id = s.run_id" + where + " ORDER BY s.steps";
                EXPECT_EQ(query(folder.file("r.sqlite"), samples),
                          query(folder.file("c.sqlite"), samples));
                // Two empty answers would be equal too, so the comparison above says nothing
                // unless there are samples.
                EXPECT_NE(query(folder.file("r.sqlite"), samples), "");
            }
        }
    // The figures are the run line's own, one column each.
    EXPECT_EQ(query(folder.file("r.sqlite"),
                    "SELECT count(*) FROM runs WHERE steps = json_extract(line, '$.steps') AND "
                    "coverage = json_extract(line, '$.coverage') AND "
                    "time_text = json_extract(line, '$.time_text') AND "
                    "stuck = json_extract(line, '$.stuck') AND t99 IS json_extract(line, '$.t99')"),
              "12\n");
}

// Compares four study runs with four single runs of the command line. The slope stays on here,
// unlike in the garden study, because a drift is refused without it.
TEST(StudyRuns, TheMowersTurnsEdgePassDriftAndSessionsAreTheCommandLines)
{
    const std::string study = R"(lawns = "garden.png"
strategy = ["random", "lanes"]
turn_time = 2
edge_pass = true
slope_drift = [0.5, "none"]
lane_angles = [0, 90]
seeds = 3
steps = 3000
)";
    StudyFolder folder(study);
    const ProgramRun run = folder.run({"--study", folder.file("s.toml"), "--db", folder.file("r.sqlite")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two strategies times two drifts make 4. lane_angles = [0, 90] is one setting of two angles,
    // not two values to combine, and seeds = 3 is the single seed 3, not three seeds; either one
    // read the other way would give more runs.
    EXPECT_EQ(jsonField(run.out, "written"), "4");
    for (const char* strategy : {"random", "lanes"})
        for (const char* drift : {"0.5", ""}) {
            // No --runs is given, so the output is expected to be the run's line alone. That is
            // why line.out can be compared whole further down, with no summary to skip.
            std::vector<std::string> args = {folder.file("garden.png"), "--seed", "3", "--steps", "3000",
                                             "--strategy", strategy, "--turn-time", "2",
                                             "--edge-pass", "--lane-angle", "0,90"};
            if (*drift)
                args.insert(args.end(), {"--slope-drift", drift});
            const ProgramRun line = folder.run(args);
            ASSERT_EQ(line.exitCode, 0) << line.err;
            SCOPED_TRACE(line.out);
            // Turns must take place, or turn_time would have no effect on the run and the
            // comparison would not test it.
            EXPECT_NE(jsonField(line.out, "turns"), "0");
            // The input turn_time is stored as half_turn_time, and the time the run spent turning
            // is the separate figure turning_time. The list of angles is kept as one text, '0,90'.
            EXPECT_EQ(query(folder.file("r.sqlite"),
                            "SELECT line FROM runs WHERE strategy = '" + std::string(strategy) +
                                "' AND half_turn_time = 2 AND edge_pass = 1 AND lane_angles = '0,90' "
                                "AND slope_drift " + (*drift ? "= 0.5" : "IS NULL")),
                      line.out);
        }
    // A time that happens to be whole must still be stored as a real, and a count as an integer.
    // SQLite decides the type value by value, so typeof is asked of a stored row.
    EXPECT_EQ(query(folder.file("r.sqlite"), "SELECT typeof(turns), typeof(turning_time) FROM runs LIMIT 1"),
              "integer|real\n");
}

// A body is a setting of the study like --body is of the command line: its
// runs are the command line's, and its reach columns of their own.
TEST(StudyRuns, ABodyIsTheCommandLines)
{
    // The start is given because a body of 2 m does not fit at the default start, pixel [0, 0]: it
    // would stick out over the picture's edge. The cutter is 1 m wide, as it may not be wider than
    // the body.
    const std::string study = R"(lawns = "garden.png"
strategy = ["random", "lanes"]
body = ["none", 2]
cut_width = 1
at = [12, 7]
seeds = 3
steps = 3000
)";
    StudyFolder folder(study);
    const ProgramRun run = folder.run({"--study", folder.file("s.toml"), "--db", folder.file("r.sqlite")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(jsonField(run.out, "written"), "4");
    for (const char* strategy : {"random", "lanes"})
        for (const char* body : {"2", ""}) {
            std::vector<std::string> args = {folder.file("garden.png"), "--seed", "3", "--steps", "3000",
                                             "--strategy", strategy, "--cut-width", "1", "--at", "12,7"};
            if (*body)
                args.insert(args.end(), {"--body", body});
            const ProgramRun line = folder.run(args);
            ASSERT_EQ(line.exitCode, 0) << line.err;
            SCOPED_TRACE(line.out);
            // The reach figures belong to runs with a body alone. The two sides are compared as
            // truths, so the field must be there with --body and must be missing without it.
            EXPECT_EQ(line.out.find("reachable_m2") != std::string::npos, *body != '\0');
            EXPECT_EQ(query(folder.file("r.sqlite"),
                            "SELECT line FROM runs WHERE strategy = '" + std::string(strategy) +
                                "' AND body " + (*body ? "= 2" : "IS NULL")),
                      line.out);
        }
    // Two of the 4 runs have a body, one for each strategy. The query after this one expects the
    // other two to have null in the reach columns, which separates "no body" from "nothing
    // reachable".
    EXPECT_EQ(query(folder.file("r.sqlite"),
                    "SELECT count(*) FROM runs WHERE body = 2 AND shares_of = 'reachable' AND "
                    "reachable_m2 = json_extract(line, '$.reachable_m2') AND "
                    "out_of_reach_pieces = json_extract(line, '$.out_of_reach_pieces') AND "
                    "edge_length_m = json_extract(line, '$.edge_length_m')"),
              "2\n");
    EXPECT_EQ(query(folder.file("r.sqlite"), "SELECT count(*) FROM runs WHERE body IS NULL AND "
                                             "reachable_m2 IS NULL AND shares_of IS NULL"),
              "2\n");
}

// Runs three kinds of station study beside the matching options: a growing lawn with working
// hours, a way home along a guide wire, and a start away from the station. After the checks shared
// by them, the branches at the end look at the columns particular to each kind.
TEST(StudyRuns, AStationHoursAndAGrowingLawnAreTheCommandLines)
{
    // Each study against the command line's options; its runs are
    // random and lanes over seeds 3 and 4.
    const struct {
        // These lines are put after a common head that names the lawn, the strategies and the
        // seeds, so they must not set those keys again.
        const char* study;
        std::vector<std::string> options;
        // Zero means that the lawn does not grow and the days table stays empty. The number also
        // chooses the checks at the end of the loop, so a new growing case comes under the 20 mm
        // and 2 day figures checked there.
        std::size_t days; // a day each in the days table
    } cases[] = {
        // From the station, mowing ten minutes an evening, too little to
        // keep up with a lawn that grows 20 mm a day, for 2 days.
        {"dock = [12, 12]\nbattery = \"30,30\"\nhours = \"20:00-20:10\"\ngrowth = 20\ndays = 2\n",
         {"--dock", "12,12", "--battery", "30,30", "--hours", "20:00-20:10", "--growth", "20",
          "--days", "2"},
         2},
        // Home along a guide wire, half the sessions from a point along
        // it, on Saturdays only, day 1 a Saturday.
        {"dock = [12, 12]\nbattery = \"30,30\"\nway_home = \"guide\"\nguide = \"12,12;20,12\"\n"
         "start_points = \"0.5:50\"\nguide_corridor = 0.2\nstart_day = \"Sat\"\n"
         "hours = \"Sat 08:00-09:00\"\nuntil_days = 2\n",
         {"--dock", "12,12", "--battery", "30,30", "--way-home", "guide", "--guide", "12,12;20,12",
          "--start-points", "0.5:50", "--guide-corridor", "0.2", "--start-day", "Sat", "--hours",
          "Sat 08:00-09:00", "--until-days", "2"},
         0},
        // Placed elsewhere, round the clock, for a day: no grass.
        {"dock = [12, 12]\nat = [20, 3]\nhours = \"always\"\nuntil_days = 1\ngrowth = \"none\"\n",
         {"--dock", "12,12", "--at", "20,3", "--until-days", "1"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.study);
        // A new folder for each case keeps the databases apart: the keys of an earlier case cannot
        // be found and skipped here.
        StudyFolder folder(std::string("lawns = \"garden.png\"\nstrategy = [\"random\", \"lanes\"]\n"
                                       "seeds = [3, 4]\n") + c.study);
        const std::string db = folder.file("r.sqlite");
        const std::string cdb = folder.file("c.sqlite");
        const ProgramRun run = folder.run({"--study", folder.file("s.toml"), "--db", db});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(jsonField(run.out, "written"), "4");
        // One call makes all four runs: both strategies, with --seed 3 --runs 2 for the seeds 3
        // and 4. The study's hours = "always" and growth = "none" have no option in the last case,
        // which tests that those words mean the same as leaving the setting out.
        std::vector<std::string> args = {folder.file("garden.png"), "--strategy", "random,lanes",
                                         "--seed", "3", "--runs", "2", "--db", cdb};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun line = folder.run(args);
        ASSERT_EQ(line.exitCode, 0) << line.err;
        std::size_t lines = 0;
        for (const std::string& l : line.lines()) {
            if (jsonField(l, "seed").empty())
                continue; // a summary
            SCOPED_TRACE(l);
            ++lines;
            const std::string strategy = jsonField(l, "strategy");
            // jsonField returns a text with its JSON quotes, so the first and last characters are
            // cut off before it goes into SQL: "lanes" is 7 characters long with its quotes and 5
            // without them.
            const std::string where = " WHERE strategy = '" +
                                      strategy.substr(1, strategy.size() - 2) +
                                      "' AND seed = " + jsonField(l, "seed");
            EXPECT_EQ(query(db, "SELECT line FROM runs" + where), l + "\n");
            EXPECT_EQ(query(cdb, "SELECT line FROM runs" + where), l + "\n");
            EXPECT_EQ(jsonField(l, "state").empty(), false) << "a run with a station";
            // The days are the line's own list, read by SQLite's JSON.
            const std::string days = "SELECT d.day, d.kept, d.mean_height, d.p99_height, d.hours_mowed "
                                     "FROM days d JOIN runs r ON r.id = d.run_id" + where + " ORDER BY d.day";
            // Adding 0.0 turns a whole JSON number into a real, so that a share of 1 prints as
            // 1.0, as it does from a real column. The day is a count and is left an integer. g.key
            // is the position in the list, so the order is that of the line.
            const std::string listed =
                "SELECT json_extract(g.value, '$.day'), json_extract(g.value, '$.kept') + 0.0, "
                "json_extract(g.value, '$.mean_height') + 0.0, json_extract(g.value, '$.p99_height') + 0.0, "
                "json_extract(g.value, '$.hours_mowed') + 0.0 FROM runs r, json_each(r.line, '$.grass') g" +
                where + " ORDER BY g.key";
            // A lawn that does not grow has no grass list; json_each then gives no rows and both
            // answers are empty. The count below tells that case from one where the days were
            // lost.
            EXPECT_EQ(query(db, days), query(db, listed));
            EXPECT_EQ(query(cdb, days), query(db, days));
            EXPECT_EQ(query(db, "SELECT count(*) FROM days d JOIN runs r ON r.id = d.run_id" + where),
                      std::to_string(c.days) + "\n");
        }
        // Two strategies times two seeds. The checks in the loop would pass unseen if no run line
        // had been printed.
        EXPECT_EQ(lines, 4u);
        // Every figure of the line is a column of its own, of its kind.
        EXPECT_EQ(query(db, "SELECT count(*) FROM runs WHERE "
                            "travel_time = json_extract(line, '$.travel_time') AND "
                            "calendar_time = json_extract(line, '$.calendar_time') AND "
                            "trips_home = json_extract(line, '$.trips_home') AND "
                            "typeof(trips_home) = 'integer' AND typeof(state) = 'text' AND "
                            "calendar_text = json_extract(line, '$.calendar_text')"),
                  "4\n");
        if (c.days > 0) {
            // days is the figure read from the run line, while growth_days is the study's input
            // days. They are different columns, so both are checked here.
            EXPECT_EQ(query(db, "SELECT count(*) FROM runs WHERE typeof(days) = 'integer' AND "
                                "days = json_extract(line, '$.days') AND keeps = json_extract(line, "
                                "'$.keeps') AND kept = json_extract(line, '$.kept') AND growth = 20 AND "
                                "growth_days = 2 AND battery_left = json_extract(line, '$.battery_left')"),
                      "4\n");
            // The fields table must not list grass: the list of days goes to a table of its own
            // and is no figure of the run.
            EXPECT_EQ(query(db, "SELECT count(*) FROM fields WHERE name = 'grass'"), "0\n");
            // The report's kept share over the seeds, against the runs' own.
            const ProgramRun report = folder.run({"--report", db});
            ASSERT_EQ(report.exitCode, 0) << report.err;
            // One line for each strategy, the only input besides the seed that differs between
            // these runs.
            ASSERT_EQ(report.lines().size(), 2u);
            for (const std::string& r : report.lines()) {
                SCOPED_TRACE(r);
                const std::string strategy = jsonField(r, "strategy");
                // The quotes JSON puts round the strategy are replaced by the single quotes of an
                // SQL text.
                const std::string named = "strategy = '" + strategy.substr(1, strategy.size() - 2) + "'";
                EXPECT_EQ(jsonField(r, "kept_runs"), "2");
                // SQLite computes the average on its own from the stored values. The tolerance
                // leaves room for the last digits, where two ways of adding may differ. keeps is
                // true or false, so its mean over the seeds is the share of runs for which it is
                // true.
                EXPECT_NEAR(jsonNumber(r, "kept_mean"),
                            std::stold(query(db, "SELECT avg(kept) FROM runs WHERE " + named)), 1e-15);
                EXPECT_NEAR(jsonNumber(r, "keeps_mean"),
                            std::stold(query(db, "SELECT avg(keeps) FROM runs WHERE " + named)), 1e-15);
            }
        } else if (std::find(c.options.begin(), c.options.end(), "--at") != c.options.end()) {
            // dock in the study fills the column station_x. The words "always" and "none" are
            // stored as null, like settings that were not given, so such a run has the same inputs
            // as one from the command line without them.
            EXPECT_EQ(query(db, "SELECT count(*) FROM runs WHERE at_x = 20 AND until_days = 1 AND "
                                "station_x = 12 AND hours IS NULL AND growth IS NULL"),
                      "4\n");
        } else {
            // The wires' inputs and figures are columns too.
            EXPECT_EQ(query(db, "SELECT count(*) FROM runs WHERE way_home = 'guide' AND "
                                "start_day = 'Sat' AND guide = '12,12;20,12' AND "
                                "remote_starts = json_extract(line, '$.remote_starts') AND "
                                "wire_time = json_extract(line, '$.wire_time') AND "
                                "typeof(metres_home) = 'real'"),
                      "4\n");
        }
    }
}

// A garden plan as a study's lawn, at two resolutions: each run is the
// command line's run of the plan at that resolution, the plan's width,
// station, start, zones and guide wire included, and the lawn's hash is of
// the picture drawn. Run again, the study finds every run done.
TEST(StudyRuns, APlanAtEachResolutionIsTheCommandLinesPlan)
{
    // Two strategies, two resolutions and two seeds make the 8 runs expected below. No width is
    // set, as the plan gives the lawn's size.
    StudyFolder folder("lawns = \"garden.geojson\"\nstrategy = [\"random\", \"lanes\"]\n"
                       "resolution = [0.05, 0.1]\nseeds = { first = 3, count = 2 }\nsteps = 3000\n");
    std::filesystem::copy_file(std::string(VERDANO_SOURCE_DIR) + "/examples/garden.geojson",
                               folder.file("garden.geojson"));
    const std::string db = folder.file("r.sqlite");
    const std::string cdb = folder.file("c.sqlite");
    const ProgramRun study = folder.run({"--study", folder.file("s.toml"), "--db", db});
    ASSERT_EQ(study.exitCode, 0) << study.err;
    EXPECT_EQ(jsonField(study.out, "written"), "8");
    std::set<std::string> hashes;
    for (const char* resolution : {"0.05", "0.1"}) {
        SCOPED_TRACE(resolution);
        // Both resolutions are written to the same database, with runs that are otherwise alike.
        // The condition on the resolution is therefore needed to find one run for each line.
        const ProgramRun line =
            folder.run({folder.file("garden.geojson"), "--resolution", resolution, "--strategy",
                        "random,lanes", "--seed", "3", "--runs", "2", "--steps", "3000", "--db", cdb});
        ASSERT_EQ(line.exitCode, 0) << line.err;
        // At the default the input is null, as in the runs made before it was one.
        const std::string where = std::string(" AND resolution ") +
                                  (std::string(resolution) == "0.05" ? "IS NULL" : "= 0.1");
        std::size_t lines = 0;
        for (const std::string& l : line.lines()) {
            if (jsonField(l, "seed").empty())
                continue; // a summary
            SCOPED_TRACE(l);
            ++lines;
            const std::string strategy = jsonField(l, "strategy");
            const std::string run = " WHERE strategy = '" + strategy.substr(1, strategy.size() - 2) +
                                    "' AND seed = " + jsonField(l, "seed") + where;
            EXPECT_EQ(query(db, "SELECT line FROM runs" + run), l + "\n");
            const std::string inputs = "SELECT lawn_hash, width, station_x, station_y, at_x, guide FROM runs";
            // The plan's own inputs are compared between the two databases rather than with
            // numbers written here, so the example plan can be changed without breaking this
            // check.
            EXPECT_EQ(query(db, inputs + run), query(cdb, inputs + run));
        }
        EXPECT_EQ(lines, 4u);
        // WHERE 1 is true for all rows; it is there so that the condition, which starts with AND,
        // can be put after it as it is.
        hashes.insert(query(db, "SELECT DISTINCT lawn_hash FROM runs WHERE 1" + where));
    }
    EXPECT_EQ(hashes.size(), 2u) << "a picture a resolution";
    // The width is one value for all 8 runs: the resolution changes the number of pixels, not the
    // size of the garden. A real prints with its point, hence 20.0.
    EXPECT_EQ(query(db, "SELECT DISTINCT width FROM runs"), "20.0\n") << "the plan's width";
    const ProgramRun again = folder.run({"--study", folder.file("s.toml"), "--db", db});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // A second start draws the pictures again and must come to the same hashes and keys; otherwise
    // the runs would be refused or made a second time.
    EXPECT_EQ(jsonField(again.out, "skipped"), "8");
}

// What a plan refuses in a study, at the key's value, as the command line
// refuses --width with a plan; and a plan that cannot be used is a lawn
// that cannot be read.
TEST(StudyCommands, APlanRefusesWidthAndAPictureResolution)
{
    StudyFolder folder;
    std::filesystem::copy_file(std::string(VERDANO_SOURCE_DIR) + "/examples/garden.geojson",
                               folder.file("garden.geojson"));
    folder.write("broken.geojson", "{\"type\": \"FeatureCollection\", \"features\": [}");
    // A message starts with the file, the line and the column of the value at fault. In
    // "resolution  =  0.1" the name takes columns 1 to 10, the equals sign is at 13 and the value
    // at 16, hence 2:16. The last case has no position, since the wire comes from the plan and no
    // key of the study holds it.
    const struct {
        const char* study;
        int status;
        const char* message;
    } cases[] = {
        {"lawns = \"garden.geojson\"\nseeds = 2\nwidth = 30\n", 2,
         "s.toml:3:9: width: the plan 'garden.geojson' gives the lawn's size; resolution sets its "
         "metres a pixel"},
        {"lawns = [\"garden.geojson\", \"garden.png\"]\nresolution  =  0.1\n", 2,
         "s.toml:2:16: resolution: only for a plan (a lawn ending .geojson or .json), and "
         "'garden.png' is a picture"},
        {"lawns = \"garden.geojson\"\nresolution = [0.1, 0]\n", 2,
         "s.toml:2:20: resolution: 0 is not above 0 and at most 100 metres a pixel"},
        {"lawns = \"garden.geojson\"\nresolution = 100.5\n", 2,
         "s.toml:2:14: resolution: 100.5 is not above 0 and at most 100 metres a pixel"},
        {"lawns = \"garden.geojson\"\nresolution = 0.001\n", 1,
         "s.toml:1:9: lawns: "},
        {"lawns = \"broken.geojson\"\n", 1, "s.toml:1:9: lawns: "},
        {"lawns = \"garden.geojson\"\nstation = [28, 30]\n", 2,
         "s.toml:2:11: station: [28, 30] is not on lawn: that pixel is black"},
        // The plan's guide wire, from a station given elsewhere.
        {"lawns = \"garden.geojson\"\nstation = [0, 0]\n", 2,
         "s.toml: guide: '0,0;284,308;284,342;383,466' is not a guide wire on lawn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.study);
        // Each case replaces s.toml, so the messages can all name the same file.
        folder.write("s.toml", c.study);
        const std::string db = folder.file("r.sqlite");
        const ProgramRun run = folder.run({"--study", folder.file("s.toml"), "--db", db});
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The refusal has to come before the database is opened for writing, since opening it
        // would create the file. The file is removed afterwards so that one failing case does not
        // make the following ones fail too.
        EXPECT_FALSE(exists(db)) << "the database was made";
        std::filesystem::remove(db);
    }
}

// Runs the study three times: whole, after some runs were taken out, and with nothing missing. The
// contents are compared each time, as the program's own counts do not show whether a run was
// stored correctly.
TEST(StudyRuns, ARunAgainDoesOnlyWhatIsMissing)
{
    StudyFolder folder;
    const std::string db = folder.file("r.sqlite");
    ASSERT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", db}).exitCode, 0);
    const std::string whole = contents(db);

    // The samples go first, because the condition that finds them reads the run rows deleted next.
    // Seed 8 belongs to 2 strategies times 2 cutters, so 4 of the 12 runs go and 8 stay.
    change(db, "DELETE FROM samples WHERE run_id IN (SELECT id FROM runs WHERE seed = 8);"
               "DELETE FROM runs WHERE seed = 8;");
    EXPECT_EQ(query(db, "SELECT count(*) FROM runs"), "8\n");
    const ProgramRun again = folder.run({"--study", folder.file("s.toml"), "--db", db});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(jsonField(again.out, "skipped"), "8");
    EXPECT_EQ(jsonField(again.out, "written"), "4");
    // The runs made again are written last and may get other row ids. contents() orders by key and
    // leaves the ids out, so the order of writing does not show.
    EXPECT_EQ(contents(db), whole);

    const ProgramRun done = folder.run({"--study", folder.file("s.toml"), "--db", db});
    // With all 12 runs present the program has nothing to do, and this is no error: it reports
    // them as skipped and leaves the database as it is.
    EXPECT_EQ(jsonField(done.out, "skipped"), "12");
    EXPECT_EQ(jsonField(done.out, "written"), "0");
    EXPECT_EQ(contents(db), whole);
}

// Starts the study as a separate process, kills it once three runs are stored, checks what is
// left, lets the study finish, and compares the result with a study that was never stopped.
TEST(StudyRuns, AStudyKilledKeepsEveryRunThatEndedAndGoesOnFromThere)
{
    // Forty runs long enough that the kill comes in the middle.
    const std::string study = R"(lawns = "garden.png"
cut_width = [0.1, 0.2]
seeds = { first = 1, count = 20 }
steps = 300000
every = 100000
)";
    StudyFolder folder(study);
    const std::string db = folder.file("r.sqlite");
    // The program is started by fork and exec, not by run(), because the test needs the process id
    // to kill it while it works.
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        // The child's output and messages are sent to /dev/null so that they do not mix with the
        // test's own output.
        dup2(null, 1);
        dup2(null, 2);
        // The list of arguments must end with a null pointer of type char*. A bare nullptr is cast
        // because a function with a variable number of arguments does not convert it.
        execl(VERDANO_BATCH_PROGRAM, VERDANO_BATCH_PROGRAM, "--study", folder.file("s.toml").c_str(),
              "--db", db.c_str(), static_cast<char*>(nullptr));
        // Reached only if the program could not be started. _exit leaves at once; a return would
        // let the child go on as a second copy of the test program.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Looks every 20 ms until three runs are stored. runCount gives -1 while the table is not
    // there yet, which is also below 3. The time limit keeps the test from waiting for ever if the
    // program writes nothing.
    while (std::chrono::steady_clock::now() < deadline && (!exists(db) || runCount(db) < 3))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // SIGKILL cannot be caught, so the program gets no chance to finish a write or tidy up.
    // Whatever is in the database then is what a sudden end leaves.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the process is gone before the database is read: until then a last run might
    // still arrive, and the count taken below would be out of date.
    waitpid(child, &status, 0);
    // If the study had ended by itself, the checks below would say nothing about being killed. On
    // a much faster machine the study needs more steps or more seeds.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the study ended before it was killed";

    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
    // More than three runs may have been stored between the last look and the kill, so the number
    // is read again here and used in the later checks. The study has 2 cutters times 20 seeds, 40
    // runs.
    const int kept = runCount(db);
    EXPECT_GE(kept, 3);
    EXPECT_LT(kept, 40);
    // Each run kept is whole: its three samples and its last.
    EXPECT_EQ(query(db, "SELECT count(*) FROM runs r WHERE (SELECT count(*) FROM samples "
                        "WHERE run_id = r.id) != 4"),
              "0\n");

    const ProgramRun rest = folder.run({"--study", folder.file("s.toml"), "--db", db});
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_EQ(jsonField(rest.out, "skipped"), std::to_string(kept));
    EXPECT_EQ(jsonField(rest.out, "written"), std::to_string(40 - kept));

    // The same study without a stop, into another database. Equal contents show that stopping and
    // going on left no run out, changed none and stored none in part.
    const ProgramRun whole =
        folder.run({"--study", folder.file("s.toml"), "--db", folder.file("whole.sqlite")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(contents(db), contents(folder.file("whole.sqlite")));
}

// Runs the study whole and in five shares, merges the shares and expects the same contents. It
// then uses the merged database again for a merge that adds nothing and one that must be refused.
TEST(StudyShards, MergedTheyAreTheStudyRunWhole)
{
    StudyFolder folder;
    ASSERT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", folder.file("whole.sqlite")}).exitCode, 0);
    // The first name after --merge is the output and the names after it are inputs, so the shares
    // are added at the end as they are made.
    std::vector<std::string> merge = {"--merge", folder.file("merged.sqlite")};
    std::set<std::string> keys;
    for (int i = 1; i <= 5; ++i) {
        const std::string shard = folder.file("shard" + std::to_string(i) + ".sqlite");
        const ProgramRun run = folder.run({"--study", folder.file("s.toml"), "--db", shard,
                                           "--shard", std::to_string(i) + "/5"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(jsonField(run.out, "shard"), "\"" + std::to_string(i) + "/5\"");
        // 12 = 5 * 2 + 2, so the first two shares take one run more: 3 + 3 + 2 + 2 + 2.
        EXPECT_EQ(jsonField(run.out, "runs"), i <= 2 ? "3" : "2") << "12 runs in five shares";
        std::istringstream in(query(shard, "SELECT key FROM runs"));
        // insert() reports false in second when the key was there already, that is, when an
        // earlier share holds the same run. With the count of 12 below this shows that the shares
        // do not overlap and leave nothing out.
        for (std::string key; std::getline(in, key);)
            EXPECT_TRUE(keys.insert(key).second) << key << " is in two shards";
        merge.push_back(shard);
    }
    EXPECT_EQ(keys.size(), 12u);
    const ProgramRun merged = folder.run(merge);
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(jsonField(merged.out, "runs_added"), "12");
    EXPECT_EQ(contents(folder.file("merged.sqlite")), contents(folder.file("whole.sqlite")));

    // Merging a shard again adds nothing; a shard whose run has other
    // figures is refused, and the output stays as it was.
    merge.resize(3);
    // What remains is --merge, the output and the first share. Its runs are there already with
    // equal figures, so the merge succeeds and adds none.
    EXPECT_EQ(jsonField(folder.run(merge).out, "runs_added"), "0");
    // merge[2] is the first share. One figure is changed and the key is not, so the share now
    // claims another result for a run the output already holds.
    change(merge[2], "UPDATE runs SET coverage = 0.5 WHERE id = 1");
    const ProgramRun refused = folder.run(merge);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("other figures"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("shard1.sqlite"), std::string::npos) << refused.err;
    // A refused merge must not replace the figures already there, so the output is compared with
    // the whole study once more.
    EXPECT_EQ(contents(folder.file("merged.sqlite")), contents(folder.file("whole.sqlite")));
}

// Shares near the limits of their numbers hold the runs the plain rule
// gives: run k (from 0) is in share k mod N + 1.
TEST(StudyShards, ShareNumbersNearTheirLimitsKeepTheRule)
{
    StudyFolder folder;
    const std::string top = "18446744073709551615"; // 2^64 - 1
    const struct {
        std::string shard;
        std::string runs; // of the 12
    } cases[] = {
        {"6/" + top, "1"},
        {"12/" + top, "1"},
        {"13/" + top, "0"},
        {top + "/" + top, "0"},
        {"1/18446744073709551614", "1"},
        {"1/11", "2"},
        {"3/11", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shard);
        const std::string db = folder.file("r.sqlite");
        // The cases use the same name. Without the removal, runs of an earlier share would be
        // found and skipped, and written would be too low.
        std::filesystem::remove(db);
        const ProgramRun run = folder.run({"--study", folder.file("s.toml"), "--db", db, "--shard", c.shard});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(jsonField(run.out, "runs"), c.runs);
        EXPECT_EQ(jsonField(run.out, "written"), c.runs);
        // A share without runs still makes a database with its table, so the count is 0 here and
        // not the -1 that stands for a missing table.
        EXPECT_EQ(std::to_string(runCount(db)), c.runs);
    }
    // 2^64 is one more than an unsigned 64-bit number holds. It has to be refused with status 2;
    // wrapped round, it would be 0 shares.
    EXPECT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", folder.file("r.sqlite"), "--shard",
                          "1/18446744073709551616"}).exitCode,
              2)
        << "past 2^64 - 1";
}

// Writes one study file for each mistake, then starts the program with each and checks the status,
// the message, the empty output and that no file was made. The later cases do the same for wrong
// options and for merges and reports.
TEST(StudyCommands, BadInputIsRefusedBeforeAnythingRuns)
{
    StudyFolder folder;
    // The file has the name of a picture but not the content. It is expected to end with status 1,
    // while a lawn that is not there at all ends with 2 and the position of its name.
    folder.write("broken.png", "not a picture");
    folder.write("broken.toml", "lawns = \"broken.png\"\n");
    folder.write("missing.toml", "lawns = \"missing.png\"\n");
    folder.write("colour.toml", "lawns = \"garden.png\"\n\ncolour = \"green\"\n");
    folder.write("wide.toml", "lawns = \"garden.png\"\ncut_width = [0.5, 30]\n");
    // One of the two slopes in the list would go with the drift. The combination with slope =
    // false is enough to refuse the whole study before its valid half is run.
    folder.write("drift.toml", "lawns = \"garden.png\"\nslope = [true, false]\nslope_drift = 1\n");
    folder.write("angles.toml", "lawns = \"garden.png\"\nlane_angle = 5\nlane_angles = [0, 90]\n");
    folder.write("turn.toml", "lawns = \"garden.png\"\nturn_time = -1\n");
    // The first station is on lawn and the second is on the shed, so the position must point at
    // the second entry of the list. The key dock is reported under the name station.
    folder.write("black.toml", "lawns = \"garden.png\"\ndock = [[12, 12], [4, 2]]\n");
    // The picture is 24 pixels wide, so x goes from 0 to 23 and 24 is the first value outside.
    folder.write("off.toml", "lawns = \"garden.png\"\ndock = [24, 3]\n");
    folder.write("hours.toml", "lawns = \"garden.png\"\nhours = \"09:00-17:00\"\n");
    folder.write("grows.toml", "lawns = \"garden.png\"\ngrowth = 4\nuntil_coverage = 99\n");
    // A body of 2 m is 2.4 pixels across here: it fits at [12, 7], not at
    // the picture's edge.
    folder.write("bodywide.toml", "lawns = \"garden.png\"\nbody = [0.5, 30]\n");
    folder.write("cutbody.toml", "lawns = \"garden.png\"\nbody = 0.3\ncut_width = 0.5\n");
    // The study gives no start, so the default [0, 0] is tried with the body and does not fit. No
    // key can be pointed at, and the message expected below has no line and column.
    folder.write("bodyat.toml", "lawns = \"garden.png\"\nbody = 2\n");
    // The start [12, 7] fits the body, so the station is the only thing wrong. [0, 8] is on lawn,
    // but a body of 2 m there reaches over the left edge.
    folder.write("bodystation.toml",
                 "lawns = \"garden.png\"\nbody = 2\nat = [12, 7]\nstation = [0, 8]\n");
    // A finished database, needed by the merge and report cases below. It has to be there so that
    // these are refused for their own mistake and not for a missing file.
    ASSERT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", folder.file("done.sqlite")}).exitCode, 0);
    // A link that ends in .png but leads to the database. It passes the check of the ending, so
    // the plot is refused only if the program compares the files behind the names.
    std::filesystem::create_symlink(folder.file("done.sqlite"), folder.file("done.png"));
    // The object is made and destroyed in this statement, which leaves a closed database with its
    // tables and no runs.
    ResultsDb(folder.file("empty.sqlite"));
    const std::string s = folder.file("s.toml");
    const std::string db = folder.file("r.sqlite");
    // Some of the cases name a file by another spelling, such as ./garden.png for garden.png. A
    // plain comparison of the texts would let the program write over its own input.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--study", folder.file("broken.toml"), "--db", db}, 1, "broken.png"},
        {{"--study", folder.file("missing.toml"), "--db", db}, 2, "missing.toml:1:9: lawns: 'missing.png' cannot be read"},
        {{"--study", folder.file("colour.toml"), "--db", db}, 2, "colour.toml:3:1: colour: unknown key"},
        {{"--study", folder.file("wide.toml"), "--db", db}, 2,
         "wide.toml:2:19: cut_width: 30 is not a width no wider than the lawn (20 m) (lawn 'garden.png')"},
        {{"--study", folder.file("drift.toml"), "--db", db}, 2,
         "drift.toml:3:15: slope_drift: a drift needs the slope on, and slope is false"},
        {{"--study", folder.file("angles.toml"), "--db", db}, 2,
         "angles.toml:3:15: lane_angles: give lane_angle or lane_angles, not both"},
        {{"--study", folder.file("turn.toml"), "--db", db}, 2,
         "turn.toml:2:13: turn_time: -1 is not a turn time of 0 seconds or more"},
        {{"--study", folder.file("black.toml"), "--db", db}, 2,
         "black.toml:2:19: station: [4, 2] is not on lawn: that pixel is black (lawn 'garden.png')"},
        {{"--study", folder.file("off.toml"), "--db", db}, 2,
         "off.toml:2:8: station: [24, 3] is not a pixel of the 24 x 16 picture (lawn 'garden.png')"},
        {{"--study", folder.file("hours.toml"), "--db", db}, 2,
         "hours.toml:2:9: hours: working hours need a charging station (station = [X, Y])"},
        {{"--study", folder.file("grows.toml"), "--db", db}, 2,
         "grows.toml:3:18: until_coverage: a lawn that grows runs `days` days (default 7)"},
        {{"--study", folder.file("bodywide.toml"), "--db", db}, 2,
         "bodywide.toml:2:14: body: 30 is not a width no wider than the lawn (20 m) (lawn 'garden.png')"},
        {{"--study", folder.file("cutbody.toml"), "--db", db}, 2,
         "cutbody.toml:3:13: cut_width: 0.5 is not a cut no wider than the body (0.3 m) (lawn 'garden.png')"},
        {{"--study", folder.file("bodyat.toml"), "--db", db}, 2,
         "at: [0, 0] is not where the body fits: a 2 m body there is not all on lawn and on the "
         "picture (lawn 'garden.png')"},
        {{"--study", folder.file("bodystation.toml"), "--db", db}, 2,
         "bodystation.toml:4:11: station: [0, 8] is not where the body fits"},
        {{"--study", s}, 2, "--study needs --db"},
        {{"--study", s, "--db", s}, 2, "is the study file"},
        {{"--study", s, "--db", folder.file("./garden.png")}, 2, "is the lawn picture"},
        {{"--study", s, "--db", db, "--shard", "0/4"}, 2, "I must be 1..4"},
        {{"--study", s, "--db", db, "--shard", "5/4"}, 2, "I must be 1..4"},
        {{"--study", s, "--db", db, "--shard", "1/0"}, 2, "no shares"},
        {{"--study", s, "--db", db, "--shard", "1-4"}, 2, "is not I/N"},
        {{"--study", s, "--db", db, "--runs", "3"}, 2, "unknown option '--runs'"},
        {{"--study", s, "--dbb", db}, 2, "unknown option '--dbb' (did you mean --db?)"},
        {{"--study", s, "--db="}, 2, "option '--db' needs a value"},
        {{"--study", s, "--db", db, "--report", db}, 2, "two commands"},
        {{"--study", s, "--db", db, "garden.png"}, 2, "names its lawns itself"},
        {{"--merge", db}, 2, "needs OUT and at least one"},
        {{"--merge", folder.file("done.sqlite"), folder.file("./done.sqlite")}, 2, "is the output"},
        {{"--merge", db, folder.file("none.sqlite")}, 1, "none.sqlite: no such file"},
        {{"--merge", db, s}, 1, "s.toml"},
        {{"--report", folder.file("none.sqlite")}, 1, "no such file"},
        {{"--report", folder.file("done.sqlite"), "--figure", "t99"}, 2, "go with --plot"},
        {{"--report", folder.file("done.sqlite"), "--plot", folder.file("p.gif")}, 2, "must end in .png or .bmp"},
        {{"--report", folder.file("done.sqlite"), "--plot", folder.file("p.png"), "--figure", "t98"}, 2,
         "'t98' is not a figure"},
        {{"--report", folder.file("done.sqlite"), "--plot", folder.file("p.png"), "--against", "colour"}, 2,
         "'colour' is not an input"},
        {{"--report", folder.file("done.sqlite"), "--plot", folder.file("done.png")}, 2, "is the database"},
        {{"--report", folder.file("empty.sqlite"), "--plot", folder.file("p.png")}, 1, "holds no runs to plot"},
    };
    for (const Case& c : cases) {
        // The arguments are put together as text so that a failure in the loop shows which command
        // it belongs to.
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = folder.run(c.args);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Standard output is for results, so a refused command must leave it empty and give its
        // reason on the error output.
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(exists(db)) << "the database was made";
        EXPECT_FALSE(exists(folder.file("p.png")));
        // Removes what a failing case may have left, so that the next case starts without a
        // database and is judged by itself.
        std::filesystem::remove(db);
    }
    EXPECT_NE(folder.run({"--help"}).out.find("--study FILE --db DB [--shard I/N]"), std::string::npos);
}

// A database is a file SQLite writes in place, with its journal beside it:
// a target that cannot be one is refused before any run, naming why, and is
// left as it was (no header overwritten, no side file beside a device).
TEST(StudyCommands, ADatabaseThatCannotBeWrittenIsRefusedBeforeAnyRun)
{
    StudyFolder folder;
    const std::string s = folder.file("s.toml");
    const std::string done = folder.file("done.sqlite");
    ASSERT_EQ(folder.run({"--study", s, "--db", done}).exitCode, 0);
    // The bytes of the file, not its runs, because the test wants it untouched: a new header or a
    // changed page would show even if the runs read the same.
    const std::string before = readText(done);
    const std::string locked = folder.file("locked.sqlite");
    std::filesystem::copy_file(done, locked);
    ::chmod(locked.c_str(), 0444);
    // The folder is filled before it is made read-only, since nothing can be created in it
    // afterwards. It becomes writable again at the end of the test, so that its files can be
    // deleted. SQLite needs to create a journal beside the database, so a writable file alone
    // would not do.
    const std::string shut = folder.file("shut");
    std::filesystem::create_directory(shut);
    writeLawn(folder.dir, "shut/garden.png", Garden);
    folder.write("shut/s.toml", GardenStudy);
    ::chmod(shut.c_str(), 0555);
    // Opening a pipe to read or to write normally waits until the other end is opened. A program
    // that opened it before looking at its kind could hang here instead of refusing it.
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The file the program's standard output is sent to.
    const std::string out = folder.file("stdout.txt");
    const std::string lawn = folder.file("garden.png");
    // The same targets are tried with --study, with a single command line run and with --merge, as
    // each of these can write a database. All of them end with status 1.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--study", s, "--db", "/dev/stdout"}, "/dev/stdout: is where standard output goes"},
        {{"--study", s, "--db", out}, "stdout.txt: is where standard output goes"},
        {{lawn, "--steps", "10", "--db", "/dev/stdout"}, "/dev/stdout: is where standard output goes"},
        {{"--merge", "/dev/stdout", done}, "/dev/stdout: is where standard output goes"},
        {{"--merge", out, done}, "stdout.txt: is where standard output goes"},
        {{"--study", s, "--db", "/dev/null"}, "/dev/null: not a plain file"},
        {{"--study", s, "--db", fifo}, "fifo: not a plain file"},
        {{"--report", "/dev/null"}, "/dev/null: not a plain file"},
        {{"--merge", folder.file("m.sqlite"), "/dev/zero"}, "/dev/zero: not a plain file"},
        {{"--study", s, "--db", locked}, "locked.sqlite: the database is read-only"},
        {{lawn, "--steps", "10", "--db", locked}, "locked.sqlite: the database is read-only"},
        {{"--merge", locked, done}, "locked.sqlite: the database is read-only"},
        {{"--study", shut + "/s.toml", "--db", shut + "/r.sqlite"},
         "r.sqlite: its folder " + shut + " is read-only"},
        {{lawn, "--steps", "10", "--db", shut + "/r.sqlite"}, "r.sqlite: its folder " + shut + " is read-only"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = folder.run(c.args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The run from the command line would print its line if it were made first and stored
        // afterwards, so the empty output shows that the target is checked before the run.
        EXPECT_EQ(run.out, "") << "a run was made or reported";
        EXPECT_FALSE(exists(folder.file("m.sqlite")));
        EXPECT_FALSE(exists(shut + "/r.sqlite"));
        // Checked after each case, not once at the end, so that a change to the read-only copy is
        // reported with the command that made it.
        EXPECT_EQ(readText(locked), before);
    }
    // SQLite names its journal by adding -journal to the name of the database. For a device this
    // would be a new file in /dev.
    for (const char* side : {"/dev/null-journal", "/dev/stdout-journal", "/dev/zero-journal"})
        EXPECT_FALSE(exists(side)) << side;
    ::chmod(shut.c_str(), 0755);
}

// A database's name is a file's name, whatever it looks like: SQLite would
// read one that starts with "file:" as a URI, and this one as a database in
// memory, gone at the end.
TEST(StudyCommands, ADatabaseNamedLikeAURIIsTheFileOfThatName)
{
    StudyFolder folder;
    const std::string name = "file:r.sqlite?mode=memory";
    // The program is started inside the folder so that the name can be given without a path. A
    // full path begins with a slash, would not look like a URI, and would not test anything.
    const std::string shell = "cd '" + folder.dir.path() + "' && CMD >OUT 2>ERR </dev/null";
    const ProgramRun study = runProgram({"--study", "s.toml", "--db", name}, folder.dir, shell);
    ASSERT_EQ(study.exitCode, 0) << study.err;
    EXPECT_EQ(jsonField(study.out, "written"), "12");
    // The whole name, with the question mark and what follows it, must be the name of the file. If
    // it were read as a URI, the runs would be reported as written and no such file would exist.
    ASSERT_TRUE(exists(folder.file(name)));
    EXPECT_EQ(runCount(folder.file(name)), 12);
    const ProgramRun report = runProgram({"--report", name}, folder.dir, shell);
    EXPECT_EQ(report.exitCode, 0) << report.err;
    // The 12 runs are 4 combinations of strategy and cutter over 3 seeds. The report has to find
    // them through the same name.
    EXPECT_EQ(report.lines().size(), 4u);
    const std::string merged = "file:m.sqlite";
    const ProgramRun merge = runProgram({"--merge", merged, name}, folder.dir, shell);
    EXPECT_EQ(merge.exitCode, 0) << merge.err;
    EXPECT_EQ(runCount(folder.file(merged)), 12);
}

// A merge that fails leaves its output as it was, whatever failed: a run
// naming a study row another tool deleted, or a run of other figures.
TEST(StudyShards, AMergeThatFailsLeavesItsOutputAsItWas)
{
    StudyFolder folder;
    const std::string s = folder.file("s.toml");
    const std::string a = folder.file("a.sqlite");
    ASSERT_EQ(folder.run({"--study", s, "--db", a, "--shard", "1/2"}).exitCode, 0);
    // The runs of this copy still hold the id of a study row that is no longer there, so the merge
    // cannot tell which study they belong to.
    const std::string orphan = folder.file("orphan.sqlite");
    std::filesystem::copy_file(a, orphan);
    change(orphan, "DELETE FROM study");
    const std::string other = folder.file("other.sqlite");
    std::filesystem::copy_file(a, other);
    // The keys stay and all the coverages change, so the copy conflicts with the database it was
    // made from.
    change(other, "UPDATE runs SET coverage = coverage / 2");
    // Holds the other half of the study, so none of its runs are in the inputs. Merging a.sqlite
    // into it would add runs, and a failure that did not take them back would show in its
    // contents.
    const std::string kept = folder.file("kept.sqlite");
    ASSERT_EQ(folder.run({"--study", s, "--db", kept, "--shard", "2/2"}).exitCode, 0);
    const std::string keptBefore = contents(kept);
    struct Case {
        std::vector<std::string> inputs;
        std::string message;
    } cases[] = {
        {{orphan}, "which is not in its table of studies"},
        {{a, other}, "is already there with other figures"},
    };
    for (const Case& c : cases)
        for (const std::string& out : {folder.file("new.sqlite"), kept}) {
            SCOPED_TRACE(c.message + " into " + out);
            std::vector<std::string> args = {"--merge", out};
            args.insert(args.end(), c.inputs.begin(), c.inputs.end());
            const ProgramRun run = folder.run(args);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            // An output that the failed merge created itself must be gone again, with its journal;
            // an empty database left behind would look like a result.
            EXPECT_FALSE(exists(folder.file("new.sqlite")));
            EXPECT_FALSE(exists(folder.file("new.sqlite-journal")));
            EXPECT_EQ(contents(kept), keptBefore);
        }
}

// A writer killed in the middle of a write leaves a journal that only a
// process that may write the database can roll back: a reader that may
// not is told so, and one that may reads the runs as they were.
TEST(StudyReport, AReaderThatMayNotWriteIsToldTheDatabaseNeedsRecovery)
{
    StudyFolder folder;
    const std::string db = folder.file("r.sqlite");
    ASSERT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", db}).exitCode, 0);
    // Kept to compare with the report after the recovery: the two must be equal to the last
    // character.
    const std::string report = folder.run({"--report", db}).out;
    // A transaction too large for its page cache: pages reach the file and
    // the journal that undoes them is hot when the writer dies.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* c = nullptr;
        sqlite3_open(db.c_str(), &c);
        // A cache of one page forces SQLite to write changed pages to the file before the
        // transaction ends. The table takes 200 rows of 3000 bytes, about 600 KB, and the old
        // pages are saved in the journal first. There is no COMMIT, so these changes must not
        // count.
        sqlite3_exec(c,
                     "PRAGMA cache_size = 1; BEGIN IMMEDIATE; CREATE TABLE junk (x);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                     " INSERT INTO junk SELECT randomblob(3000) FROM n;",
                     nullptr, nullptr, nullptr);
        // Ends the process without closing the database. sqlite3_close would roll the transaction
        // back and delete the journal, and the state this test needs would be gone.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Proves that the unfinished write left its journal behind. Without it there would be nothing
    // to recover and the checks below would not mean anything.
    ASSERT_TRUE(exists(db + "-journal"));
    ::chmod(db.c_str(), 0444);
    const ProgramRun reader = folder.run({"--report", db});
    // The runs cannot be shown as they were without changing the file, so the reader must fail and
    // say why, not report pages of a half-done write.
    EXPECT_EQ(reader.exitCode, 1);
    EXPECT_NE(reader.err.find("needs recovery by a process that may write it"), std::string::npos)
        << reader.err;
    ::chmod(db.c_str(), 0644);
    const ProgramRun writer = folder.run({"--report", db});
    EXPECT_EQ(writer.exitCode, 0) << writer.err;
    // With write permission back, opening the database rolls the unfinished transaction back. The
    // report is the one from before, and the journal is used up and deleted.
    EXPECT_EQ(writer.out, report);
    EXPECT_FALSE(exists(db + "-journal"));
}

namespace {

// A database of runs whose figures the test chooses: two strategies, two
// cutters, three seeds; t99 reached by some runs only, and days of grass.
struct ChosenRun {
    std::string strategy;
    // No value means no cutter; it is stored as null and shown as null in the report.
    std::optional<long double> cut;
    std::int64_t seed;
    // No value means that the run stopped before it reached 99 %. Such a run counts for its other
    // figures but not for t99.
    std::optional<long double> t99;
    long double coverage;
    std::vector<long double> kept; // a day each
};

// Makes the 12 runs by formula, the same at each call. writeChosen() stores them and the report
// test calls this again to work out what to expect, so the values must not depend on anything
// outside.
std::vector<ChosenRun> chosenRuns()
{
    std::vector<ChosenRun> runs;
    for (const char* strategy : {"random", "lanes"})
        for (const std::optional<long double> cut : {std::optional<long double>(), std::optional(0.3L)})
            for (std::int64_t seed = 1; seed <= 3; ++seed) {
                // Gives each combination its own level, so that runs put into the wrong group
                // change the mean: 1250 for random without a cutter, 1000 for random with one, 650
                // and 400 for lanes.
                const long double base = (strategy[0] == 'r' ? 1000 : 400) + (cut ? 0 : 250);
                ChosenRun r{strategy, cut, seed, std::nullopt, 0.9L + seed / 100.0L, {}};
                // Random runs with seed 2 get no t99, which leaves 2 of 3 values in the two random
                // groups. The squares make the steps uneven: random with the cutter has 1037.5 for
                // seed 1 and 1337.5 for seed 3.
                if (strategy[0] == 'l' || seed != 2)
                    r.t99 = base + seed * seed * 37.5L;
                // Three days for each run, different from day to day and from seed to seed. Seed 1
                // gives 0.52, 0.62 and 0.72, whose mean 0.62 is the run's kept share.
                for (int day = 0; day < 3; ++day)
                    r.kept.push_back(0.5L + day / 10.0L + seed / 50.0L);
                runs.push_back(r);
            }
    return runs;
}

// Stores the chosen runs through ResultsDb, without running a mower. The database object ends with
// the function, so the file is closed before a program reads it.
void writeChosen(const std::string& path)
{
    ResultsDb db(path);
    for (const ChosenRun& c : chosenRuns()) {
        RunRecord r;
        r.inputs = {{"lawn", "garden.png"},
                    {"strategy", c.strategy},
                    {"cut_width", c.cut},
                    {"seed", c.seed}};
        // The key has to differ from run to run, since it is what tells runs apart. It is built
        // from the three inputs that vary, for example "random none 1" or "lanes 0.3 3".
        r.key = c.strategy + (c.cut ? " 0.3 " : " none ") + std::to_string(c.seed);
        r.figures = {{"steps", std::int64_t{100}}, {"t99", c.t99}, {"coverage", c.coverage}};
        // The report takes its figures from the columns, so the line may be an empty object here.
        r.line = "{}";
        // Days are counted from 1. Only the kept share changes; the heights and the hours mowed
        // are fixed, as the report tests do not compare them.
        for (std::size_t d = 0; d < c.kept.size(); ++d)
            r.days.push_back({static_cast<std::int64_t>(d + 1), c.kept[d], 0.05L, 0.08L, 2});
        db.addRun(r);
    }
}

// The plain way: every value, its mean, then the squares about it.
struct Plain {
    std::size_t n = 0;
    double mean = 0, sd = 0, min = 0, max = 0;
};
// Works out in the simplest way what the report should say. It needs all values at once and goes
// through them twice, which is fine for three numbers and leaves little room for a mistake shared
// with the program.
Plain plain(const std::vector<long double>& xs)
{
    Plain p;
    p.n = xs.size();
    // Without values there is no mean, and min_element would return the end of the list, which
    // must not be read. The count stays 0.
    if (xs.empty())
        return p;
    long double sum = 0;
    for (long double x : xs)
        sum += x;
    const long double mean = sum / xs.size();
    long double squares = 0;
    for (long double x : xs)
        squares += (x - mean) * (x - mean);
    p.mean = static_cast<double>(mean);
    // The spread is that of a sample, so the squares are divided by n - 1: for 0.91, 0.92 and 0.93
    // they sum to 0.0002, halved 0.0001, and the root is 0.01. A single value would mean dividing
    // by 0 and gets 0 instead.
    p.sd = xs.size() > 1 ? static_cast<double>(std::sqrt(squares / (xs.size() - 1))) : 0;
    p.min = static_cast<double>(*std::min_element(xs.begin(), xs.end()));
    p.max = static_cast<double>(*std::max_element(xs.begin(), xs.end()));
    return p;
}

} // namespace

TEST(StudyReport, GivesEachCombinationsMeanAndSpreadOverItsSeeds)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    writeChosen(path);
    const ProgramRun report = runProgram({"--report", path}, dir);
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const std::vector<std::string> lines = report.lines();
    // Two strategies times two cutters; the three seeds of each are taken together in one line.
    ASSERT_EQ(lines.size(), 4u);
    // Null first, numbers before texts: lanes before random, no cutter first.
    EXPECT_EQ(jsonField(lines[0], "strategy"), "\"lanes\"");
    EXPECT_EQ(jsonField(lines[0], "cut_width"), "null");
    EXPECT_EQ(jsonField(lines[1], "cut_width"), "0.3");
    EXPECT_EQ(jsonField(lines[3], "strategy"), "\"random\"");
    EXPECT_EQ(jsonField(lines[0], "lawn"), "") << "an input that does not vary is left out";
    // The seed varies, but it is what the report averages over, so it must not appear as an input
    // of the line.
    EXPECT_EQ(jsonField(lines[0], "seed"), "");

    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(jsonField(line, "runs"), "3");
        std::vector<long double> t99, coverage, kept;
        for (const ChosenRun& c : chosenRuns()) {
            // Finds the runs of this line by comparing the JSON texts: a strategy has its quotes,
            // the cutter is 0.3 or null.
            const bool same = "\"" + c.strategy + "\"" == jsonField(line, "strategy") &&
                              (c.cut ? "0.3" : "null") == jsonField(line, "cut_width");
            if (!same)
                continue;
            // SQLite stores a real in 64 bits, so the expected value is rounded to double first.
            // With the longer original, the smallest and largest values below could not be
            // compared exactly.
            if (c.t99)
                t99.push_back(static_cast<double>(*c.t99));
            coverage.push_back(static_cast<double>(c.coverage));
            long double days = 0;
            for (long double k : c.kept)
                days += static_cast<double>(k);
            // The report's kept value is first averaged over a run's days and then over the seeds,
            // so the same is done here before the values go to plain().
            kept.push_back(days / c.kept.size());
        }
        for (const auto& [name, values] : std::map<std::string, std::vector<long double>>{
                 {"t99", t99}, {"coverage", coverage}, {"kept", kept}}) {
            const Plain p = plain(values);
            EXPECT_EQ(jsonField(line, name + "_runs"), std::to_string(p.n)) << name;
            // The mean and the spread come from sums, whose last digits depend on how they are
            // added, so a small difference in proportion to the mean is allowed. The smallest and
            // largest are stored values passed through, and must be equal.
            EXPECT_NEAR(jsonNumber(line, name + "_mean"), p.mean, 1e-12 * std::fabs(p.mean)) << name;
            EXPECT_NEAR(jsonNumber(line, name + "_sd"), p.sd, 1e-9 * std::fabs(p.mean)) << name;
            EXPECT_EQ(static_cast<double>(jsonNumber(line, name + "_min")), p.min) << name;
            EXPECT_EQ(static_cast<double>(jsonNumber(line, name + "_max")), p.max) << name;
        }
    }
    // The last line is random with the 0.3 cutter, where seed 2 has no t99.
    EXPECT_EQ(jsonField(lines[3], "t99_runs"), "2") << "a run that stopped before 99 % does not count";
}

// The report read a run at a time is the report of the whole table, line
// for line and to the last digit.
TEST(StudyReport, ReadARunAtATimeItIsTheWholeTablesReport)
{
    TempDir dir;
    const std::string chosen = dir.file("chosen.sqlite");
    writeChosen(chosen);
    StudyFolder folder;
    const std::string studied = folder.file("r.sqlite");
    ASSERT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", studied}).exitCode, 0);
    const std::string empty = dir.file("empty.sqlite");
    // The braces matter: with round brackets the statement would be read as a declaration of a
    // variable called empty, not as an object made from the path.
    ResultsDb{empty};
    for (const std::string& path : {chosen, studied, empty}) {
        SCOPED_TRACE(path);
        // The left side reads the runs one after another, the right side loads the table first.
        // The three databases cover chosen figures with nulls, runs really made, and no runs at
        // all.
        EXPECT_EQ(reportLinesOf(path), reportLines(readResults(path)));
    }
    // The comparison above would also hold if both ways gave nothing, so the number of lines is
    // checked once.
    EXPECT_EQ(reportLinesOf(chosen).size(), 4u);
}

TEST(StudyReport, PlotsAFigureAgainstAnInputWithALinePerCombination)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    writeChosen(path);
    for (const char* against : {"cut_width", "strategy"}) {
        SCOPED_TRACE(against);
        const std::string png = dir.file(std::string(against) + ".png");
        const ProgramRun run =
            runProgram({"--report", path, "--plot", png, "--figure", "coverage", "--against", against}, dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.lines().size(), 4u) << "the report is printed as well";
        const QImage image(QString::fromStdString(png));
        EXPECT_EQ(image.size(), QSize(960, 600));
        // Two lines in the palette's first two colours.
        std::set<QRgb> colours;
        // Collects the colours in the left 740 of the 960 columns, so a colour that appears
        // further right alone does not count. The exact values can be looked for because the
        // middle of a drawn line has its full colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 740; ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_TRUE(colours.count(qRgb(0x1f, 0x77, 0xb4)) && colours.count(qRgb(0xff, 0x7f, 0x0e)));
    }
    // Without --against: the first input that varies besides the strategy.
    const ProgramRun byDefault = runProgram({"--report", path, "--plot", dir.file("d.png")}, dir);
    // Neither the figure nor the input is named here, so both defaults have to work on a table
    // with these columns.
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_TRUE(exists(dir.file("d.png")));
}

TEST(StudyReport, ReadsTheTableAsTheDatabaseHoldsIt)
{
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    writeChosen(path);
    const ResultsTable table = readResults(path);
    // The names come back in the order in which the runs gave them, which the report's columns
    // follow.
    EXPECT_EQ(table.inputs, (std::vector<std::string>{"lawn", "strategy", "cut_width", "seed"}));
    // kept was not among the figures stored with the runs: it is worked out from their days and
    // comes after the others.
    EXPECT_EQ(table.figures, (std::vector<std::string>{"steps", "t99", "coverage", "kept"}));
    // The lawn is the same in all 12 runs and is left out. The seed differs but is not counted as
    // varying, since runs are grouped over it.
    EXPECT_EQ(table.varying(), (std::vector<std::string>{"strategy", "cut_width"}));
    EXPECT_EQ(table.runs.size(), 12u);
    EXPECT_EQ(combinations(table).size(), 4u);
    // Grouped by the cutter alone there are two groups, none and 0.3, each with both strategies
    // and all seeds.
    EXPECT_EQ(combinations(table, {"cut_width"}).size(), 2u);
    // 0.3 has no exact binary form, so the text must be the short one a user wrote and not its
    // many digits. A whole number is shown without a point, and null as none.
    EXPECT_EQ(valueText(FieldValue(0.3L)), "0.3");
    EXPECT_EQ(valueText(FieldValue(30.0L)), "30");
    EXPECT_EQ(valueText(FieldValue()), "none");
}

// A run's key names its lawn's file; the database keeps the picture's
// content beside it. The same picture written again is the same lawn; a
// picture changed under the database is named, and no run of it is taken
// for the old one's.
TEST(StudyRuns, ALawnChangedUnderItsDatabaseIsNamed)
{
    StudyFolder folder;
    const std::string s = folder.file("s.toml");
    const std::string db = folder.file("r.sqlite");
    ASSERT_EQ(folder.run({"--study", s, "--db", db}).exitCode, 0);
    const std::string report = folder.run({"--report", db}).out;
    // Runs written before there were hashes have none: they are taken as
    // they are, and reported with the others.
    change(db, "UPDATE runs SET lawn_hash = NULL WHERE id % 2 = 0");
    // With every second id changed, 6 of the 12 runs have no hash now. The report must not change,
    // so the hash cannot be an input that splits the groups.
    EXPECT_EQ(folder.run({"--report", db}).out, report);
    EXPECT_EQ(jsonField(folder.run({"--study", s, "--db", db}).out, "skipped"), "12");
    // Taken after the hashes were removed, so that the comparison at the end shows what the
    // refused study did and nothing else.
    const std::string before = contents(db);
    const std::string lawn = folder.file("garden.png");
    // The same pixels in other bytes.
    ASSERT_TRUE(QImage(QString::fromStdString(lawn)).save(QString::fromStdString(lawn), "PNG", 0));
    // The file's bytes differ but the picture does not, so the hash has to be made from the
    // pixels. Otherwise saving a picture again would make its database useless.
    const ProgramRun same = folder.run({"--study", s, "--db", db});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(jsonField(same.out, "skipped"), "12");
    // One white pixel becomes black in the corner. The file keeps its name, so the keys of the
    // runs are the same as before and the hash alone tells the pictures apart.
    std::vector<std::string> changed = Garden;
    changed[0][0] = '#';
    writeLawn(folder.dir, "garden.png", changed);
    const ProgramRun run = folder.run({"--study", s, "--db", db});
    EXPECT_EQ(run.exitCode, 1);
    // Only the 6 runs that still have a hash can be compared with the new picture; the others are
    // not counted in the message.
    EXPECT_NE(run.err.find("6 runs of lawn 'garden.png' were made on another picture"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents(db), before);
    // Its runs go to a database of their own, with the new lawn's pixels.
    const std::string fresh = folder.file("fresh.sqlite");
    ASSERT_EQ(folder.run({"--study", s, "--db", fresh}).exitCode, 0);
    // The changed picture has one lawn pixel less. DISTINCT also shows that the runs of each
    // database agree on the number, because a second row would change the text.
    EXPECT_EQ(query(fresh, "SELECT DISTINCT lawn_pixels FROM runs"),
              std::to_string(std::stoi(query(db, "SELECT DISTINCT lawn_pixels FROM runs")) - 1) + "\n");
}

// Two processes run one study into one database at once: each run is
// written once, and each process counts as written only what it wrote.
TEST(StudyRuns, TwoWritersAtOnceCountOnlyTheirOwnRuns)
{
    // Runs long enough that both processes make them at once.
    StudyFolder folder("lawns = \"garden.png\"\nslope = false\nseeds = { first = 1, count = 12 }\n"
                       "steps = 3000000\n");
    const std::string db = folder.file("r.sqlite");
    // Single quotes keep the shell from splitting a path or reading signs in it. This holds as
    // long as the path has no single quote itself.
    const auto quote = [](const std::string& s) { return "'" + s + "'"; };
    const std::string one = quote(VERDANO_BATCH_PROGRAM) + " --study " + quote(folder.file("s.toml")) +
                            " --db " + quote(db);
    // The first process goes to the background and the second runs beside it; wait then holds the
    // shell until both have ended. Without it the output of the first might be read too early. Its
    // messages go to the same file as its output, so a failure shows in the texts printed below.
    const std::string command = one + " >" + quote(folder.file("a.txt")) + " 2>&1 & " + one + " >" +
                                quote(folder.file("b.txt")) + " 2>&1; wait";
    // Which process is first differs from time to time, so the test is repeated to meet more than
    // one order of events. The database is removed each time, or later rounds would find all runs
    // done.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(db);
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string a = readText(folder.file("a.txt"));
        const std::string b = readText(folder.file("b.txt"));
        EXPECT_EQ(runCount(db), 12);
        // A run that both processes made must be counted by one of them. If each counted its own
        // attempt, the sum would be above 12 although the table holds 12.
        EXPECT_EQ(std::stoi(jsonField(a, "written")) + std::stoi(jsonField(b, "written")), 12) << a << b;
        // A run the other process stored first counts as skipped, whether it was found before the
        // start or only when writing. So each process still accounts for the whole study.
        for (const std::string& out : {a, b})
            EXPECT_EQ(std::stoi(jsonField(out, "written")) + std::stoi(jsonField(out, "skipped")), 12) << out;
    }
}

TEST(StudyRuns, AFullDiskIsReportedAndTheRunsWrittenStay)
{
    // Every step sampled: each run is about 200 KB of samples, and the
    // database may grow to 1 MB (a file size limit stands for the disk).
    const std::string study = R"(lawns = "garden.png"
seeds = { first = 1, count = 12 }
steps = 5000
every = 1
)";
    // The 12 runs need about 2.4 MB, more than twice the limit, so the study is sure to meet it,
    // while a few runs fit before that.
    StudyFolder folder(study);
    const std::string db = folder.file("r.sqlite");
    const auto quote = [](const std::string& s) { return "'" + s + "'"; };
    // A write past the limit fails with EFBIG rather than ending the program.
    const std::string command = "trap '' XFSZ; ulimit -f 2048; exec " +
                                quote(VERDANO_BATCH_PROGRAM) + " --study " +
                                quote(folder.file("s.toml")) + " --db " + quote(db) + " >" +
                                quote(folder.file("out.txt")) + " 2>" + quote(folder.file("err.txt"));
    const int status = std::system(command.c_str());
    // exec puts the program in the shell's place, so this status is the program's own. The ignored
    // signal and the size limit stay in force across exec.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string out = readText(folder.file("out.txt"));
    const std::string err = readText(folder.file("err.txt"));
    // SQLite says so of a file past its size limit (a full file system is
    // "database or disk is full").
    EXPECT_NE(err.find(db + ": disk I/O error"), std::string::npos) << err;
    // The summary is printed even though the study failed, and it must count the runs that were
    // stored and not the one that hit the limit.
    const int written = std::stoi(jsonField(out, "written"));
    EXPECT_GE(written, 1);
    EXPECT_LT(written, 12);
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(runCount(db), written) << "every run reported written is there, whole";
    // Steps 0 to 5000 make 5001 samples a run. A total that is an exact multiple shows that the
    // run that failed left no samples behind.
    EXPECT_EQ(query(db, "SELECT count(*) FROM samples"), std::to_string(written * 5001) + "\n");

    // With room again the study goes on from there.
    const ProgramRun rest = folder.run({"--study", folder.file("s.toml"), "--db", db});
    // Started without the limit. The runs already stored are skipped and the missing ones are
    // made, including the one that failed.
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_EQ(jsonField(rest.out, "written"), std::to_string(12 - written));
    EXPECT_EQ(runCount(db), 12);
}

TEST(StudyRunRecord, AStudyRunAndTheCommandLinesRunAreOneRun)
{
    // Each setting away from its default, one at a time and all at once.
    std::vector<RunSpec> runs(12);
    runs[1].mower.strategy = Strategy::Lanes;
    runs[2].mower.cutWidth = 0.3L;
    // The angle is negative and not whole, so the key has to carry the sign and the fraction.
    runs[3].mower.laneAngleDegrees = -22.5L;
    runs[3].mower.battery = Battery{30, 60};
    runs[4].width = 7.25L;
    runs[4].speed = 0.1L;
    runs[4].slope = false;
    runs[5].atX = -3;
    runs[5].atY = 9;
    // The largest 32-bit number, to show that the seed survives being written as text and read
    // again at the top of that range.
    runs[5].seed = 4294967295u;
    runs[5].steps = 17;
    // Starts from the run before, so that the stop rules and the sampling are tried together with
    // a start, a seed and a number of steps away from the defaults.
    runs[6] = runs[5];
    runs[6].untilCoverage = 99.5L;
    runs[6].untilTime = 0.1L;
    runs[6].every = 3;
    runs[7].mower.turnTime = 1.5L;
    runs[7].mower.edgePass = true;
    runs[7].mower.slopeDrift = 0.25L;
    runs[8] = runs[7];
    runs[8].mower.laneAnglesDegrees = {30, -60};
    // The single angle is set to the first of the list, 30, so that the two fields agree.
    runs[8].mower.laneAngleDegrees = 30;
    // A station: a run starts there, or at `at` when given.
    runs[9].mower.station = PicturePixel{12, 12};
    runs[9].mower.battery = Battery{30, 60};
    // parse() gives no value for a text it cannot read; this one is valid, so it can be taken
    // directly.
    runs[9].mower.hours = *WorkingHours::parse("09:00-12:00,14:00-18:00");
    runs[9].untilDays = 3;
    // This run is ended by its days, so the limit on steps is set to the largest number and does
    // not come first.
    runs[9].steps = std::numeric_limits<std::uint64_t>::max();
    runs[10] = runs[9];
    runs[10].atX = 20;
    runs[10].atY = 3;
    // The coordinates alone do not tell whether a start was given, since a run with a station
    // starts at the station by default. The flag is what makes [20, 3] count.
    runs[10].atGiven = true;
    // A lawn that grows, with and without a station.
    runs[11].mower.growth = 0.5L;
    runs[11].mower.tolerance = 7.5L;
    runs[11].mower.keepPercent = 80;
    runs[11].days = 30;
    runs[11].steps = std::numeric_limits<std::uint64_t>::max();
    for (RunSpec& run : runs)
        run.lawn = run.lawnPath = "lawns/garden.png";
    for (const RunSpec& run : runs) {
        SCOPED_TRACE(runKey(run));
        // The command line's options hold the run as they are.
        BatchOptions options;
        // Assigning through the base class copies the settings of the run and leaves the other
        // options, such as the list of strategies, as they are. These are set in the next line
        // because runFor() is asked for one of them.
        static_cast<RunSpec&>(options) = run;
        options.strategies = {run.mower.strategy};
        EXPECT_EQ(runKey(options.runFor(run.mower.strategy, run.seed)), runKey(run));
        // The command line's own reading of the same settings.
        std::vector<std::string> args = {run.lawnPath, "--seed", std::to_string(run.seed)};
        if (run.mower.station)
            args.insert(args.end(), {"--dock", std::to_string(run.mower.station->x) + "," +
                                                   std::to_string(run.mower.station->y)});
        // With a station, --at is passed only if a start was really given. Passing the unused
        // coordinates would turn the run into one that starts somewhere else.
        if (run.atGiven || !run.mower.station)
            args.insert(args.end(), {"--at", std::to_string(run.atX) + "," + std::to_string(run.atY)});
        if (!run.mower.hours.always())
            args.insert(args.end(), {"--hours", run.mower.hours.text()});
        if (run.untilDays)
            args.insert(args.end(), {"--until-days", std::to_string(*run.untilDays)});
        // The numbers are written with formatFloat, and the parser has to read back the same
        // values; a digit lost on the way would give another key.
        if (run.mower.growth > 0)
            args.insert(args.end(), {"--growth", formatFloat(run.mower.growth), "--tolerance",
                                     formatFloat(run.mower.tolerance), "--keep", formatFloat(run.mower.keepPercent),
                                     "--days", std::to_string(run.days)});
        if (run.mower.battery)
            args.insert(args.end(), {"--battery", formatFloat(run.mower.battery->run) + "," +
                                                      formatFloat(run.mower.battery->charge)});
        // Only the runs with a station or with growth go through the parser here, which are the
        // last three. Their settings are the ones turned into options above.
        if (run.mower.station || run.mower.growth > 0) {
            RunSpec mine = run;
            // The options built above do not name these settings, so they are put to the plain
            // values the parser is expected to use. A setting added to one of these runs needs
            // either an option above or a line here.
            mine.mower.strategy = Strategy::Random;
            mine.mower.laneAngleDegrees = 0;
            mine.mower.laneAnglesDegrees.clear();
            mine.mower.cutWidth.reset();
            mine.mower.turnTime = 0;
            mine.mower.edgePass = false;
            mine.mower.slopeDrift.reset();
            const BatchOptions parsed = parseBatchOptions(args);
            RunSpec got = parsed.runFor(Strategy::Random, run.seed);
            got.every.reset(); // the study's runs keep no samples
            EXPECT_EQ(runKey(got), runKey(mine));
        }
    }
}

// Fills a result by hand, turns it into a record and checks the names, types and values of the
// columns. Then it adds days of grass and looks at what changes, and at the end it gives the
// readers broken lines.
TEST(StudyRunRecord, EveryFigureOfTheRunLineIsAColumnOfItsType)
{
    RunResult result;
    result.strategy = Strategy::Lanes;
    result.seed = 9;
    result.steps = 1234;
    result.finished = true;
    // A third has no exact binary or decimal form, so it shows a loss of digits that a value like
    // 0.5 would hide.
    result.time = 1.0L / 3;
    result.battery = true;
    result.charges = 2;
    result.calendarTime = 7200 + 1.0L / 3;
    result.path = 2.5L;
    result.lawnPixels = 35;
    result.mowedPixels = 34;
    result.coverage = 34.0L / 35;
    result.t50 = 0.125L;
    result.t90 = 0.25L;
    // The first sample is the start at step 0 and the last has the same steps, time, path and
    // coverage as the run's end.
    result.samples = {{0, 0, 0, 0.1L}, {1234, 1.0L / 3, 2.5L, 34.0L / 35}};
    RunSpec run;
    run.lawn = run.lawnPath = "garden.png";
    run.mower.strategy = Strategy::Lanes;
    run.seed = 9;
    run.every = 1000;
    const RunRecord record = runRecord(run, result);
    EXPECT_EQ(record.key, runKey(run));
    EXPECT_EQ(record.line, runJson(result));
    // The figures are kept twice: in a map to look them up by name, and as one text that shows
    // their order and would show a name that came twice.
    std::map<std::string, Field> figures;
    std::string names;
    for (const Field& f : record.figures) {
        figures.emplace(f.name, f);
        names += f.name + " ";
    }
    // The line's fields in its order, but the inputs seed and strategy.
    EXPECT_EQ(names, "steps stuck finished time charges calendar_time path turns turning_time x y angle "
                     "lawn_pixels mowed_pixels coverage t50 t90 t99 time_text path_text angle_text ");
    EXPECT_EQ(figures.at("turns").type, FieldType::Integer);
    EXPECT_EQ(figures.at("steps").value, FieldValue(std::int64_t{1234}));
    // SQLite has no type for true and false, so they are stored as the integers 1 and 0.
    EXPECT_EQ(figures.at("finished").value, FieldValue(std::int64_t{1}));
    EXPECT_EQ(figures.at("stuck").value, FieldValue(std::int64_t{0}));
    EXPECT_EQ(figures.at("charges").type, FieldType::Integer);
    EXPECT_EQ(figures.at("time").value, FieldValue(1.0L / 3)) << "all 80 bits, from the line's digits";
    EXPECT_EQ(figures.at("x").type, FieldType::Real) << "a whole number that is a float stays REAL";
    EXPECT_TRUE(figures.at("t99").isNull());
    // The figure is null but its type is known, so the column can be made as REAL even when the
    // first run stored never reached 99 %.
    EXPECT_EQ(figures.at("t99").type, FieldType::Real);
    EXPECT_EQ(figures.at("time_text").type, FieldType::Text);
    ASSERT_EQ(record.samples.size(), 2u);
    EXPECT_EQ(record.samples[1].steps, 1234);
    EXPECT_EQ(record.samples[1].coverage, 34.0L / 35);
    // The figures are read out of the line's text, so a line that is not valid JSON has to raise
    // an error and not give part of the figures.
    EXPECT_THROW(runFigures("{\"steps\":}", {}), std::invalid_argument);

    // A lawn that grows: its list of days is no figure, but the days.
    result.keeps = false;
    // The first day is all kept and the second is not. The uneven fractions and the third check
    // that the days come through the line's text with all their digits.
    result.grassDays = {{1, 1, 2.5L, 10, 1.0L / 3}, {2, 0.875L, 12.25L, 20.5L, 0.5L}};
    const RunRecord grass = runRecord(run, result);
    ASSERT_EQ(grass.days.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const RunDay& d = result.grassDays[i];
        EXPECT_EQ(grass.days[i], (RunDay{static_cast<std::int64_t>(d.day), d.kept, d.meanHeight,
                                         d.p99Height, d.hoursMowed}));
    }
    std::map<std::string, FieldType> types;
    for (const Field& f : grass.figures)
        types.emplace(f.name, f.type);
    EXPECT_EQ(types.count("grass"), 0u);
    EXPECT_EQ(types.at("days"), FieldType::Integer);
    EXPECT_EQ(types.at("keeps"), FieldType::Integer);
    EXPECT_EQ(types.at("kept"), FieldType::Real);
    // Growth adds three figures to those of the first record: days, keeps and kept. The list
    // itself is not among them.
    EXPECT_EQ(types.size(), record.figures.size() + 3);
    // The three lines have a stray quote where the list should end, a comma with nothing after it,
    // and a list where a day's object should be. Each must be refused, not read up to the mistake.
    for (const char* broken : {"{\"grass\":[{\"day\":1}\"}", "{\"grass\":[{\"day\":1},]}",
                               "{\"grass\":[[1]]}"})
        EXPECT_THROW(runDays(broken), std::invalid_argument) << broken;
    // An empty list is valid and means no days, and the fields after it do not disturb the
    // reading.
    EXPECT_TRUE(runDays("{\"grass\":[],\"steps\":3}").empty());
}

// A database of schema 1, whose run lines and columns named the time spent
// turning turn_time, still resumes and merges: opened to write, it becomes
// schema 2 with the figure renamed; read only, it reads as schema 2 does.
TEST(ResultsDbSchema, ADatabaseOfSchemaOneResumesAndMerges)
{
    // Runs with a station (dock_x, dock_y in schema 1) and without.
    StudyFolder folder("lawns = \"garden.png\"\nsteps = 3000\nseeds = {first = 1, count = 2}\n"
                       "dock = [[12, 12], \"none\"]\n");
    const std::string fresh = folder.file("fresh.sqlite");
    ASSERT_EQ(folder.run({"--study", folder.file("s.toml"), "--db", fresh}).exitCode, 0);
    // The keys and lines as schema 2 has them. After the report, the merge and the resumed study
    // these are the texts the old database must lead to.
    const std::string lines = query(fresh, "SELECT key, line FROM runs ORDER BY key");
    // Both names must occur in the fresh database, or the replacements below would change nothing
    // and the test would pass on a database that is not old at all.
    ASSERT_NE(lines.find(",\"turning_time\":"), std::string::npos) << lines;
    ASSERT_NE(lines.find(" station_x=12 station_y=12 "), std::string::npos) << lines;
    const auto toSchemaOne = [&](const std::string& path) {
        std::filesystem::copy_file(fresh, path);
        // Turns a copy back into schema 1 by undoing each rename: in the columns, in the fields
        // table, in the keys and in the run lines. 'station_' has 8 characters, so substr from 9
        // leaves x or y. The names in the keys are replaced with the space before them and the
        // equals sign after, so only whole names match. The version number is set last.
        change(path, "ALTER TABLE runs RENAME COLUMN turning_time TO turn_time; "
                     "UPDATE fields SET name = 'turn_time' WHERE name = 'turning_time'; "
                     "ALTER TABLE runs RENAME COLUMN station_x TO dock_x; "
                     "ALTER TABLE runs RENAME COLUMN station_y TO dock_y; "
                     "UPDATE fields SET name = 'dock_' || substr(name, 9) WHERE name LIKE 'station_%'; "
                     "UPDATE runs SET key = replace(replace(key, ' station_x=', ' dock_x='), "
                     "' station_y=', ' dock_y='); "
                     "UPDATE runs SET line = replace(line, ',\"turning_time\":', ',\"turn_time\":'); "
                     "PRAGMA user_version = 1");
        ASSERT_EQ(query(path, "PRAGMA user_version"), "1\n");
    };

    // Read only: the report is the fresh database's.
    const std::string old = folder.file("old.sqlite");
    toSchemaOne(old);
    // The report and the merge come before the study is resumed, because resuming changes
    // old.sqlite to schema 2. After that there would be no old database left to read.
    const ProgramRun report = folder.run({"--report", old});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(report.out, folder.run({"--report", fresh}).out);

    // Merged into a new database, its runs are the fresh ones.
    const std::string merged = folder.file("merged.sqlite");
    const ProgramRun merge = folder.run({"--merge", merged, old});
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    // The merged database is new and has schema 2, so the old names must be translated in the keys
    // and lines as they are read, not copied.
    EXPECT_EQ(query(merged, "SELECT key, line FROM runs ORDER BY key"), lines);

    // Resumed: nothing to run again, and the file is schema 2 now.
    const ProgramRun resumed = folder.run({"--study", folder.file("s.toml"), "--db", old});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // The 4 runs, two seeds with and without a station, must be recognised although their stored
    // keys had the old names. If the keys were not renamed first, all of them would be made again.
    EXPECT_EQ(jsonField(resumed.out, "written"), "0");
    EXPECT_EQ(query(old, "PRAGMA user_version"), "2\n");
    EXPECT_EQ(query(old, "SELECT key, line FROM runs ORDER BY key"), lines);
    // The column must have been renamed. If a new one had been added beside it, the old figures
    // would still be under turn_time.
    EXPECT_EQ(query(old, "SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'turn_time'"),
              "0\n");
    // Renaming must keep the values: the time spent turning and the station of each run, null
    // where there is none, are compared with the fresh database in the same order.
    EXPECT_EQ(query(old, "SELECT turning_time, station_x, station_y FROM runs ORDER BY key"),
              query(fresh, "SELECT turning_time, station_x, station_y FROM runs ORDER BY key"));
}
