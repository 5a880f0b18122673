/*
 * Checks how the text of a study becomes an ordered list of runs, how that list is split into
 * shards, and how runKey() tells runs apart. Most tests pass TOML text through a StudyFolder,
 * whose temporary directory holds the lawn files the text names, and then compare the fields of
 * the runs or the start of the error message. Where whole runs are compared, their keys stand for
 * them, so those tests lean on what the last test shows about runKey(). Messages give line and
 * column counted from 1, which makes the spaces and line breaks in the texts part of what is
 * tested.
 */
#include "runs/study.h"

#include "tests/runs/batch_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// A study folder with two lawn files beside the study (their contents do
// not matter to the reader, only that they can be read).
class StudyFolder {
public:
    // The lawns directory has to exist before b.png is written, because an ofstream does not
    // create directories. Each stream is a temporary that closes at the end of its statement, so
    // the contents are on disk before a study is parsed.
    StudyFolder()
    {
        std::ofstream(dir.file("a.bmp")) << "lawn";
        std::filesystem::create_directory(dir.file("lawns"));
        std::ofstream(dir.file("lawns/b.png")) << "lawn";
    }
    // "s.toml" is only the name that messages begin with; no such file is written. Lawn names are
    // looked up from the directory given last.
    Study parse(const std::string& text) const { return parseStudy(text, "s.toml", dir.path()); }
    TempDir dir;
};

// Turns a refusal into its text so that a table of cases can compare it. Only StudyError is
// caught: an exception of another type escapes and fails the test. A study that is accepted gives
// "(no error)", which matches no expected message, as those start with the file's name.
std::string errorOf(const StudyFolder& folder, const std::string& text)
{
    try {
        folder.parse(text);
    } catch (const StudyError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// The expected values come from a default BatchOptions and not from numbers written here, so a
// default changed on one side alone fails the test.
TEST(StudyFile, AStudyOfOneLawnRepeatsTheBatchRunnersDefaults)
{
    StudyFolder folder;
    const Study study = folder.parse("lawns = \"a.bmp\"\n");
    // This has to be an ASSERT: with no runs, going on to runs[0] would read past the end.
    ASSERT_EQ(study.runs.size(), 1u);
    const RunSpec& run = study.runs[0];
    const BatchOptions batch;
    // The run keeps the lawn's name as the study wrote it, and the path joined to the study's
    // folder separately.
    EXPECT_EQ(run.lawn, "a.bmp");
    EXPECT_EQ(run.lawnPath, folder.dir.file("a.bmp"));
    EXPECT_EQ(run.mower.strategy, batch.strategies[0]);
    EXPECT_EQ(run.width, batch.width);
    EXPECT_EQ(run.speed, batch.speed);
    EXPECT_EQ(run.slope, batch.slope);
    EXPECT_EQ(run.seed, batch.seed);
    EXPECT_EQ(run.steps, batch.steps);
    EXPECT_EQ(run.mower.laneAngleDegrees, batch.mower.laneAngleDegrees);
    EXPECT_EQ(run.atX, batch.atX);
    EXPECT_EQ(run.atY, batch.atY);
    EXPECT_FALSE(run.mower.cutWidth || run.mower.battery || run.untilCoverage || run.untilTime || run.every);
    EXPECT_EQ(study.text, "lawns = \"a.bmp\"\n");
}

TEST(StudyFile, ReadsEverySettingItKnows)
{
    StudyFolder folder;
    // No key here holds a list of alternatives, so the product is a single run: at = [-3, 7] and
    // dock = [115, 192] are one place each, not two values. The numbers try TOML's spellings, as
    // in 1_2.5, which is 12.5, and +0.3. Seed 4294967295 is the largest that 32 bits hold, so a
    // count of 1 just fits.
    const Study study = folder.parse(R"(
lawns = ["lawns/b.png"]
strategy = "lanes"
cut_width = 0.1
lane_angle = -22.5
battery = { run = 30, charge = 62.5 }
width = 1_2.5
speed = +0.3
slope = false
at = [-3, 7]
seeds = { first = 4294967295, count = 1 }
steps = 0
until_coverage = 99.5
until_time = 2
every = 500
dock = [115, 192]
hours = "09:00-12:00,14:00-18:00"
)");
    ASSERT_EQ(study.runs.size(), 1u);
    const RunSpec& run = study.runs[0];
    EXPECT_EQ(run.lawn, "lawns/b.png");
    // The key dock fills the same field as station, the name that the list of known keys gives.
    EXPECT_EQ(run.mower.station, (PicturePixel{115, 192}));
    EXPECT_EQ(run.mower.hours, WorkingHours::parse("09:00-12:00,14:00-18:00"));
    EXPECT_TRUE(run.atGiven);
    EXPECT_EQ(run.mower.strategy, Strategy::Lanes);
    // Floats are the file's digits in 80 bits, as the command line reads
    // them, not the nearest double.
    EXPECT_EQ(run.mower.cutWidth, 0.1L);
    // The nearest double to 0.1 is about 5.6e-18 too large, which an 80-bit long double can tell
    // from 0.1L. The check needs a long double wider than a double.
    EXPECT_NE(run.mower.cutWidth, static_cast<long double>(0.1));
    EXPECT_EQ(run.mower.laneAngleDegrees, -22.5L);
    ASSERT_TRUE(run.mower.battery);
    EXPECT_EQ(run.mower.battery->run, 30);
    EXPECT_EQ(run.mower.battery->charge, 62.5L);
    EXPECT_EQ(run.width, 12.5L);
    EXPECT_EQ(run.speed, 0.3L);
    EXPECT_FALSE(run.slope);
    EXPECT_EQ(run.atX, -3);
    EXPECT_EQ(run.atY, 7);
    EXPECT_EQ(run.seed, 4294967295u);
    EXPECT_EQ(run.steps, 0u);
    EXPECT_EQ(run.untilCoverage, 99.5L);
    EXPECT_EQ(run.untilTime, 2.0L);
    EXPECT_EQ(run.every, 500u);
}

// A run has a cap of 1000000 steps unless the study says otherwise. Giving until_days with a
// station, or a growth above 0, lifts that cap so that the days end the run, while a cap written
// in the study stays: steps = 50 remains 50 in both situations. Growth "none" and growth 0 both
// mean a lawn that does not grow, and so keep the ordinary cap.
TEST(StudyFile, DaysEndTheRunsOfAStationOrAGrowingLawnAsOnTheCommandLine)
{
    StudyFolder folder;
    // The largest 64-bit count stands for no cap on the steps.
    constexpr std::uint64_t NoCap = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* settings;
        std::uint64_t steps;
        std::optional<std::uint64_t> untilDays;
        long double growth, tolerance, keep;
        std::uint64_t days;
    } cases[] = {
        {"", 1000000, {}, 0, 10, 95, 7},
        {"dock = [1, 2]\nuntil_days = 3\n", NoCap, 3, 0, 10, 95, 7},
        {"dock = [1, 2]\nuntil_days = 3\nsteps = 50\n", 50, 3, 0, 10, 95, 7},
        {"growth = 0.1\ntolerance = 12.5\nkeep = 90\ndays = 3\n", NoCap, {}, 0.1L, 12.5L, 90, 3},
        {"growth = 4\nsteps = 50\n", 50, {}, 4, 10, 95, 7},
        {"growth = \"none\"\n", 1000000, {}, 0, 10, 95, 7},
        {"growth = 0\n", 1000000, {}, 0, 10, 95, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const Study study = folder.parse(std::string("lawns = \"a.bmp\"\n") + c.settings);
        ASSERT_EQ(study.runs.size(), 1u);
        const RunSpec& run = study.runs[0];
        EXPECT_EQ(run.steps, c.steps);
        EXPECT_EQ(run.untilDays, c.untilDays);
        // A lawn without growth still carries the defaults of 10, 95 and 7 for tolerance, keep and
        // days; the key of a run leaves them out.
        EXPECT_EQ(run.mower.growth, c.growth);
        EXPECT_EQ(run.mower.tolerance, c.tolerance);
        EXPECT_EQ(run.mower.keepPercent, c.keep);
        EXPECT_EQ(run.days, c.days);
        // None of these texts writes a placement, and a station alone must not count as one.
        EXPECT_FALSE(run.atGiven);
    }
}

// Each run remembers which item of a list it came from. In the second line the outer bracket
// stands at column 8 and the first station at 9; in the third, "none" starts at column 3 after two
// spaces, and [3, 4] at column 11. A key that was not written has no position, so only the file's
// name is left.
TEST(StudyFile, TellsWhereEachValueOfARunWasWritten)
{
    StudyFolder folder;
    const Study study = folder.parse("lawns = \"a.bmp\"\ndock = [[1, 2],\n  \"none\", [3, 4]]\n");
    ASSERT_EQ(study.runs.size(), 3u);
    EXPECT_EQ(study.where("dock", study.runs[0]), "s.toml:2:9: ");
    EXPECT_EQ(study.where("dock", study.runs[1]), "s.toml:3:3: ");
    EXPECT_EQ(study.where("dock", study.runs[2]), "s.toml:3:11: ");
    EXPECT_EQ(study.where("width", study.runs[0]), "s.toml: ") << "a key not written";
}

// The table names charge before run, so its fields are read by name, while the text takes them by
// place: run first, then charge. The last check makes sure that the text form also keeps the
// 80-bit digits.
TEST(StudyFile, ABatteryAsTextEqualsTheSameBatteryAsATable)
{
    StudyFolder folder;
    const Study text = folder.parse("lawns = \"a.bmp\"\nbattery = \"30,0.1\"\n");
    const Study table = folder.parse("lawns = \"a.bmp\"\nbattery = {charge = 0.1, run = 30}\n");
    EXPECT_EQ(runKey(text.runs[0]), runKey(table.runs[0]));
    EXPECT_EQ(text.runs[0].mower.battery->charge, 0.1L);
}

TEST(StudyFile, ListsAreDimensionsAndTheStudyIsEveryCombinationInOrder)
{
    StudyFolder folder;
    // The seeds come first and the lawns second in this text, so a reader that followed the order
    // of the file would fail the loops below.
    const Study study = folder.parse(R"(
seeds = {first = 10, count = 3}
lawns = ["a.bmp", "lawns/b.png"]
cut_width = ["none", 0.25]
at = [[0, 0], [5, 5]]
strategy = "random"
)");
    // Lawns slowest, then the settings in their own order (cut width before
    // placement), seeds fastest, whatever the order in the file.
    ASSERT_EQ(study.runs.size(), 2u * 2u * 2u * 3u);
    // The loops nest as the runs must be ordered, the outermost changing slowest. With 3 seeds, 2
    // placements and 2 cut widths, a lawn takes 12 runs: run 3 is the first with placement 5, run
    // 6 the first with the 0.25 cut, and run 12 the first on the second lawn.
    std::size_t i = 0;
    for (const std::string lawn : {"a.bmp", "lawns/b.png"})
        for (const std::optional<long double> cut : {std::optional<long double>(), std::optional(0.25L)})
            for (const int at : {0, 5})
                for (const std::uint32_t seed : {10u, 11u, 12u}) {
                    SCOPED_TRACE(i);
                    const RunSpec& run = study.runs[i++];
                    EXPECT_EQ(run.lawn, lawn);
                    EXPECT_EQ(run.mower.cutWidth, cut);
                    EXPECT_EQ(run.atX, at);
                    EXPECT_EQ(run.atY, at);
                    EXPECT_EQ(run.seed, seed);
                }
    // A set drops repeats, so its size equals the number of runs only if no two keys are the same.
    std::set<std::string> keys;
    for (const RunSpec& run : study.runs)
        keys.insert(runKey(run));
    EXPECT_EQ(keys.size(), study.runs.size()) << "every run has a key of its own";
}

TEST(StudyFile, ASeedListIsADimensionLikeARange)
{
    StudyFolder folder;
    const Study list = folder.parse("lawns = \"a.bmp\"\nseeds = [7, 8, 9]\n");
    const Study range = folder.parse("lawns = \"a.bmp\"\nseeds = {first = 7, count = 3}\n");
    ASSERT_EQ(list.runs.size(), 3u);
    ASSERT_EQ(range.runs.size(), 3u);
    // Comparing index by index checks the order of the seeds as well as which ones there are:
    // first 7 and count 3 give 7, 8 and 9.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(runKey(list.runs[i]), runKey(range.runs[i]));
}

// A message points at the value at fault, or at the key itself if the key is unknown. Inside a
// list or a table it points at the item: in strategy = ["random", "lanes", "random"] the repeated
// text starts at column 32. Something that is absent, such as the lawns, has no place of its own
// and gives the file's name alone.
TEST(StudyFile, RefusesUnknownKeysAndBadValuesWithFileLineAndKey)
{
    StudyFolder folder;
    // Some cases are refused for how values combine. A seed range counts as its single seeds, so
    // first 4 and count 3 cover 4, 5 and 6, and a further 6 is a repeat. One combination that does
    // not fit refuses the whole study: a "none" among the stations is enough to refuse until_days,
    // and a "none" among the growths to refuse tolerance. Changing a text shifts the columns
    // expected beside it.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"lawns = \"a.bmp\"\ncut_widht = 0.3\n",
         "s.toml:2:1: cut_widht: unknown key (known: lawns, strategy, cut_width, body, lane_angle, "
         "lane_angles, lane_overlap, battery, turn_time, edge_pass, slope_drift, width, resolution, speed, "
         "slope, at, steps, until_coverage, until_time, until_mowed, every, station, hours, "
         "start_day, way_home, boundary_direction, guide, guide_corridor, start_points, "
         "until_days, growth, tolerance, keep, "
         "days, seeds)"},
        {"lawns = \"a.bmp\"\n[mower]\nspeed = 1\n", "s.toml:2:2: mower: unknown key"},
        {"strategy = \"random\"\n", "s.toml: lawns: missing"},
        {"lawns = \"nothere.bmp\"\n", "s.toml:1:9: lawns: 'nothere.bmp' cannot be read"},
        {"lawns = [\"a.bmp\",\n  \"lawns\"]\n", "s.toml:2:3: lawns: 'lawns' cannot be read"},
        {"lawns = []\n", "s.toml:1:9: lawns: an empty list gives no runs"},
        {"lawns = 3\n", "s.toml:1:9: lawns: 3 is not a lawn picture's file name"},
        {"lawns = \"a.bmp\\u0000.png\"\n",
         "s.toml:1:9: lawns: the name holds a NUL byte (after 'a.bmp'), which no file name can hold"},
        {"lawns = [\"a.bmp\", \"a.bmp\\u0000\"]\n",
         "s.toml:1:19: lawns: the name holds a NUL byte (after 'a.bmp'), which no file name can hold"},
        {"lawns = \"a.bmp\"\nstrategy = [\"random\", \"spiral\"]\n",
         "s.toml:2:23: strategy: \"spiral\" is not a strategy (\"random\", \"lanes\")"},
        {"lawns = \"a.bmp\"\nstrategy = [\"random\", \"lanes\", \"random\"]\n",
         "s.toml:2:32: strategy: \"random\" repeats the value at line 2"},
        {"lawns = \"a.bmp\"\n\ncut_width = -0.5\n",
         "s.toml:3:13: cut_width: -0.5 is not a width above 0 metres, or \"none\" for the two "
         "stamps"},
        {"lawns = \"a.bmp\"\ncut_width = \"wide\"\n",
         "s.toml:2:13: cut_width: \"wide\" is not a width above 0 metres"},
        {"lawns = \"a.bmp\"\ncut_width = inf\n",
         "s.toml:2:13: cut_width: inf is not a finite number"},
        {"lawns = \"a.bmp\"\nbody = 0\n",
         "s.toml:2:8: body: 0 is not a width above 0 metres, or \"none\" for a mower that is a "
         "point"},
        {"lawns = \"a.bmp\"\nbattery = \"30\"\n",
         "s.toml:2:11: battery: \"30\" is not a battery: \"RUN,CHARGE\""},
        {"lawns = \"a.bmp\"\nbattery = \"0,10\"\n",
         "s.toml:2:11: battery: \"0,10\": the run time is not above 0 minutes"},
        {"lawns = \"a.bmp\"\nbattery = {run = 30, charge = -1}\n",
         "s.toml:2:31: battery.charge: -1 is not a charge time of 0 minutes or more"},
        {"lawns = \"a.bmp\"\nbattery = {run = 30, charging = 1}\n",
         "s.toml:2:33: battery.charging: unknown key (known: run, charge)"},
        {"lawns = \"a.bmp\"\nbattery = {run = 30}\n",
         "s.toml:2:11: battery: {run = 30} lacks charge (minutes)"},
        {"lawns = \"a.bmp\"\nwidth = 0\n", "s.toml:2:9: width: 0 is not a lawn width above 0 metres"},
        {"lawns = \"a.bmp\"\nspeed = -1.5\n",
         "s.toml:2:9: speed: -1.5 is not a speed above 0 metres per second"},
        {"lawns = \"a.bmp\"\nslope = \"yes\"\n", "s.toml:2:9: slope: \"yes\" is not true or false"},
        // A bare word is no TOML value; the message says what the key takes.
        {"lawns = \"a.bmp\"\nslope = no\n", "s.toml:2:9: slope: no is not true or false"},
        {"lawns = \"a.bmp\"\nstrategy = lanes # planned\n",
         "s.toml:2:12: strategy: lanes is not a strategy (\"random\", \"lanes\") (a bare word; a text goes in quotes)"},
        {"lawns = \"a.bmp\"\nspeed = fast\n", "s.toml:2:9: speed: fast is not a speed above 0 metres per second"},
        {"lawns = \"a.bmp\"\nat = [1]\n", "s.toml:2:6: at: [1] is not a placement [X, Y]"},
        {"lawns = \"a.bmp\"\nat = [[0, 0], [1, 2.5]]\n",
         "s.toml:2:19: at: 2.5 is not a placement [X, Y] in whole pixels"},
        {"lawns = \"a.bmp\"\nat = [0, 3000000000]\n",
         "s.toml:2:10: at: 3000000000 is outside -2147483648..2147483647"},
        {"lawns = \"a.bmp\"\nsteps = -1\n",
         "s.toml:2:9: steps: -1 is not a number of steps of 0 or more"},
        {"lawns = \"a.bmp\"\nsteps = 1e6\n", "s.toml:2:9: steps: 1e6 is not a whole number of steps"},
        {"lawns = \"a.bmp\"\nuntil_coverage = 100.5\n",
         "s.toml:2:18: until_coverage: 100.5 is not a percentage above 0 and at most 100"},
        {"lawns = \"a.bmp\"\nuntil_time = 0\n", "s.toml:2:14: until_time: 0 is not a time above 0 hours"},
        {"lawns = \"a.bmp\"\nevery = 0\n",
         "s.toml:2:9: every: 0 is not a sampling interval of 1 step or more"},
        {"lawns = \"a.bmp\"\nseeds = {first = 1}\n",
         "s.toml:2:9: seeds: {first = 1} lacks count (how many seeds)"},
        {"lawns = \"a.bmp\"\nseeds = {first = 4294967295, count = 2}\n",
         "s.toml:2:9: seeds: {first = 4294967295, count = 2} goes past seed 4294967295"},
        {"lawns = \"a.bmp\"\nseeds = {first = -1, count = 2}\n",
         "s.toml:2:18: seeds.first: -1 is not a seed 0..4294967295"},
        {"lawns = \"a.bmp\"\nseeds = [1, {first = 0, count = 3}]\n",
         "s.toml:2:13: seeds: {first = 0, count = 3} repeats the value at line 2"},
        {"lawns = \"a.bmp\"\nseeds = [{first = 4, count = 3}, 6]\n",
         "s.toml:2:34: seeds: 6 repeats the value at line 2"},
        {"lawns = \"a.bmp\"\nseeds = {first = 0, count = 1000000000}\n",
         "s.toml:2:9: seeds: {first = 0, count = 1000000000} is more than 100000000 runs"},
        {"lawns = \"a.bmp\"\ndock = [1, \"2\"]\n",
         "s.toml:2:12: dock: \"2\" is not a charging station [X, Y] in whole pixels"},
        {"lawns = \"a.bmp\"\ndock = [[1, 2], \"off\"]\n",
         "s.toml:2:17: dock: \"off\" is not a charging station [X, Y]"},
        {"lawns = \"a.bmp\"\ndock = [1, 2]\nhours = \"17:00-09:00\"\n",
         "s.toml:3:9: hours: \"17:00-09:00\" is not working hours HH:MM-HH:MM"},
        {"lawns = \"a.bmp\"\nhours = \"09:00-17:00\"\n",
         "s.toml:2:9: hours: working hours need a charging station (station = [X, Y])"},
        {"lawns = \"a.bmp\"\ndock = [[1, 2], \"none\"]\nuntil_days = 3\n",
         "s.toml:3:14: until_days: calendar days need a charging station (station = [X, Y])"},
        {"lawns = \"a.bmp\"\ndock = [1, 2]\nuntil_days = 0\n",
         "s.toml:3:14: until_days: 0 is not a number of days 1..365000"},
        {"lawns = \"a.bmp\"\ngrowth = 0.0001\n",
         "s.toml:2:10: growth: 0.0001 is not a growth of 0 (none) or from 0.001 up to 10000 mm a day"},
        {"lawns = \"a.bmp\"\ngrowth = 4\ntolerance = 0\n",
         "s.toml:3:13: tolerance: 0 is not a tolerance above 0 and up to 10000 mm"},
        {"lawns = \"a.bmp\"\ngrowth = 4\nkeep = 101\n",
         "s.toml:3:8: keep: 101 is not a share from 0 to 100 %"},
        {"lawns = \"a.bmp\"\ngrowth = 4\ndays = 2.5\n",
         "s.toml:3:8: days: 2.5 is not a number of days 1..365000"},
        {"lawns = \"a.bmp\"\ngrowth = [4, \"none\"]\ntolerance = 5\n",
         "s.toml:3:13: tolerance: the lawn does not grow: give growth (mm a day)"},
        {"lawns = \"a.bmp\"\ndays = 3\n",
         "s.toml:2:8: days: the lawn does not grow: give growth"},
        {"lawns = \"a.bmp\"\ngrowth = 4\nuntil_time = 2\n",
         "s.toml:3:14: until_time: a lawn that grows runs `days` days (default 7)"},
        {"lawns = \"a.bmp\"\ndock = [1, 2]\ngrowth = 4\nuntil_days = [\"none\", 3]\n",
         "s.toml:4:14: until_days: a lawn that grows runs `days` days"},
        // Syntax errors carry toml++'s own description.
        {"lawns = \"a.bmp\"\nwidth = = 3\n", "s.toml:2:9: Error while parsing"},
        {"lawns = \"a.bmp\"\nwidth = 3\nwidth = 4\n", "s.toml:3:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = errorOf(folder, c.text);
        // Only the beginning is compared, so a case may stop early, as the syntax errors do where
        // the parser's own wording follows. A message shorter than the expected text still fails,
        // because substr() then returns just what there is.
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message)
            << "whole message: " << message;
    }
}

// The study lies in lawns/ and names plain b.png, so the lawn must be looked up from the study
// file's own folder and not from the working directory. A study file that does not exist is
// reported with the same exception type as a bad one.
TEST(StudyFile, ReadsFromAFileWithLawnsBesideIt)
{
    StudyFolder folder;
    const std::string file = folder.dir.file("lawns/study.toml");
    std::ofstream(file) << "lawns = \"b.png\"\n";
    const Study study = readStudy(file);
    EXPECT_EQ(study.fileName, file);
    ASSERT_EQ(study.runs.size(), 1u);
    EXPECT_EQ(study.runs[0].lawnPath, folder.dir.file("lawns/b.png"));
    EXPECT_THROW(readStudy(folder.dir.file("none.toml")), StudyError);
}

TEST(StudyFile, TheExampleStudiesRead)
{
    for (const char* file : {"study.toml", "grass-study.toml"}) {
        SCOPED_TRACE(file);
        // VERDANO_SOURCE_DIR has to be defined as a quoted string, since it is joined to
        // "/examples/" as neighbouring literals.
        const Study study = readStudy(std::string(VERDANO_SOURCE_DIR "/examples/") + file);
        // More than one run means that at least one key of the example lists several values.
        EXPECT_GT(study.runs.size(), 1u);
    }
}

TEST(StudyShards, TogetherHoldEveryRunOnceInBalancedShares)
{
    StudyFolder folder;
    // Two strategies times 11 seeds give 22 runs. The seed range may leave out first, though not
    // count.
    const Study study =
        folder.parse("lawns = \"a.bmp\"\nstrategy = [\"random\", \"lanes\"]\nseeds = {count = 11}\n");
    ASSERT_EQ(study.runs.size(), 22u);
    // The counts include some that divide 22 and some that do not: 4 shares hold 5 or 6 runs each,
    // and 5 shares hold 4 or 5. With 30 shares, 22 hold one run and 8 are empty, which must work
    // too.
    for (const std::size_t count : {1u, 2u, 4u, 5u, 22u, 30u}) {
        SCOPED_TRACE(count);
        // A multiset keeps repeats, so a run handed to two shares makes the comparison below fail;
        // a set would hide it.
        std::multiset<std::string> all;
        // Starting from the opposite extremes lets the first share replace both. After that
        // largest is never below smallest, so the unsigned difference checked below cannot wrap.
        std::size_t smallest = study.runs.size(), largest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const StudyRuns share = shard(study.runs, i, count);
            // The same share twice: the split depends on nothing else.
            const StudyRuns again = shard(study.runs, i, count);
            ASSERT_EQ(share.size(), again.size());
            for (std::size_t j = 0; j < share.size(); ++j)
                EXPECT_EQ(runKey(share[j]), runKey(again[j]));
            smallest = std::min(smallest, share.size());
            largest = std::max(largest, share.size());
            for (const RunSpec& run : share)
                all.insert(runKey(run));
        }
        std::multiset<std::string> expected;
        for (const RunSpec& run : study.runs)
            expected.insert(runKey(run));
        EXPECT_EQ(all, expected);
        EXPECT_LE(largest - smallest, 1u);
    }
    // Shares are numbered from 0, so 4 is one past the last of four. A count of 0 has no valid
    // index at all.
    EXPECT_THROW(shard(study.runs, 4, 4), std::invalid_argument);
    EXPECT_THROW(shard(study.runs, 0, 0), std::invalid_argument);
}

TEST(RunKey, NamesEveryInputThatIsOnAndTellsRunsApart)
{
    RunSpec run;
    run.lawn = "my \"garden\".bmp";
    // Quotes inside the lawn's name are escaped, so that the name cannot be taken for the end of
    // the field. Inputs that are off, such as the battery, the cut width or the station, do not
    // appear in the key.
    EXPECT_EQ(runKey(run),
              "lawn=\"my \\\"garden\\\".bmp\" strategy=\"random\" lane_angle=0 width=20 speed=0.5 "
              "slope=1 at_x=0 at_y=0 max_steps=1000000 seed=5489");
    // Each input, changed alone, changes the key.
    const std::string plain = runKey(run);
    // Inputs that matter only beside another are set together with it: hours, until_days and the
    // placement's flag with a station, and tolerance, keep and days with growth. The tiny changes
    // test the digits of the key. Just above 20 the 80-bit values lie about 1.7e-18 apart, so
    // 20.000000000000000001 rounds to the next one up, whereas in a double it would be 20 again.
    const std::vector<std::function<void(RunSpec&)>> changes = {
        [](RunSpec& r) { r.lawn = "other.bmp"; },
        [](RunSpec& r) { r.mower.strategy = Strategy::Lanes; },
        [](RunSpec& r) { r.mower.cutWidth = 0.3L; },
        [](RunSpec& r) { r.mower.laneAngleDegrees = 1e-30L; },
        [](RunSpec& r) { r.mower.battery = Battery{30, 0}; },
        [](RunSpec& r) { r.width = 20.000000000000000001L; },
        [](RunSpec& r) { r.speed = 0.6L; },
        [](RunSpec& r) { r.slope = false; },
        [](RunSpec& r) { r.atX = 1; },
        [](RunSpec& r) { r.atY = -1; },
        [](RunSpec& r) { r.steps = 999999; },
        [](RunSpec& r) { r.untilCoverage = 90; },
        [](RunSpec& r) { r.untilTime = 1; },
        [](RunSpec& r) { r.every = 100; },
        [](RunSpec& r) { r.seed = 0; },
        [](RunSpec& r) { r.mower.station = PicturePixel{0, 0}; },
        [](RunSpec& r) { r.mower.station = PicturePixel{0, 0}, r.atGiven = true; },
        [](RunSpec& r) { r.mower.station = PicturePixel{0, 0}, r.mower.hours = *WorkingHours::parse("09:00-17:00"); },
        [](RunSpec& r) { r.mower.station = PicturePixel{0, 0}, r.untilDays = 7; },
        [](RunSpec& r) { r.mower.growth = 4; },
        [](RunSpec& r) { r.mower.growth = 4, r.mower.tolerance = 5; },
        [](RunSpec& r) { r.mower.growth = 4, r.mower.keepPercent = 90; },
        [](RunSpec& r) { r.mower.growth = 4, r.days = 14; },
    };
    // Starting with the plain key means that each change has to differ from the unchanged run and
    // also from the changes before it. The station alone and the growth alone come before their
    // combinations, so the second input of a pair must show in the key by itself.
    std::set<std::string> keys{plain};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Each change works on a fresh copy, so that changes do not pile up and hide one that has
        // no effect.
        RunSpec changed = run;
        changes[i](changed);
        EXPECT_TRUE(keys.insert(runKey(changed)).second) << "change " << i;
    }
    // Settings that do nothing alone leave the key as it was: the grass's
    // without growth, the placement's flag without a station.
    for (const auto& change : std::vector<std::function<void(RunSpec&)>>{
             [](RunSpec& r) { r.mower.tolerance = 5, r.mower.keepPercent = 90, r.days = 14; },
             [](RunSpec& r) { r.atGiven = true; }}) {
        RunSpec changed = run;
        change(changed);
        EXPECT_EQ(runKey(changed), plain);
    }
}
