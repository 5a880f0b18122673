/*
 * Carries out three commands around results databases: running a study into one, merging several,
 * and reporting on one with an optional plot. isStudyCommand recognises such a command line;
 * studyCommand has it parsed into a StudyArgs and passes that to study, merge or report. The
 * parser throws its usage errors for studyCommand to print, while the commands print their own
 * messages and return an exit code. Each command makes its checks before the costly or lasting
 * step: a study looks at all its lawns before the first run, a report at the plot's figure and
 * input before it prints a line.
 */
#include "tools/batchcommandline.h"
#include "tools/studycommand.h"

#include "core/clearancemap.h"
#include "core/errors.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnpictures.h"
#include "runs/planlawn.h"
#include "runs/settings.h"
#include "runs/batchoptions.h"
#include "runs/batchoutputs.h"
#include "runs/batchreport.h"
#include "runs/figureplot.h"
#include "runs/resultsdb.h"
#include "runs/study.h"
#include "runs/studyreport.h"
#include "runs/studyrun.h"
#include "runs/studyrunner.h"

#include <CLI/CLI.hpp>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// For a command that was understood but could not be carried out: a lawn or database that cannot
// be used, failed runs, output that cannot be written.
constexpr int ExitFailed = 1;
// For a request that has to be changed first: wrong options, a bad study file, or settings that do
// not suit their lawn.
constexpr int ExitUsage = 2;

// Thrown while the arguments are parsed and caught in studyCommand, which adds the usage hint to
// the message. The commands themselves do not throw it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string inQuotes(const std::string& text)
{
    return "'" + text + "'";
}

// What the command line asks for.
struct StudyArgs {
    // Stays empty until parseArgs meets a command, which is how it notices a second, different
    // one.
    std::string mode; // "--study", "--merge" or "--report"
    std::string study;
    std::string db;
    std::optional<std::pair<std::size_t, std::size_t>> shard; // I (from 1) of N
    std::int64_t maxPixels = DefaultMaxPixels;
    std::vector<std::string> merged; // --merge: OUT, then the inputs
    std::string report;
    std::string plot;
    std::string figure;
    std::string against;
    bool help = false;
};

std::pair<std::size_t, std::size_t> shardValue(const std::string& text)
{
    const auto slash = text.find('/');
    std::size_t parts[2] = {0, 0};
    // Without a slash the first piece is the whole text and the second is empty, so a plain "3"
    // fails the check for empty pieces below.
    const std::string pieces[2] = {text.substr(0, slash),
                                   slash == std::string::npos ? "" : text.substr(slash + 1)};
    for (int i = 0; i < 2; ++i) {
        const std::string& s = pieces[i];
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parts[i]);
        // The number must fill its piece: "1/2/3" fails because its second piece is "2/3", and a
        // number too large for std::size_t fails through ec.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() ||
            !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw UsageError("--shard: " + inQuotes(text) + " is not I/N, two whole numbers");
    }
    // Tested before the range of I, whose message would otherwise offer the range 1..0.
    if (parts[1] == 0)
        throw UsageError("--shard: " + inQuotes(text) + " has no shares (N must be 1 or more)");
    if (parts[0] < 1 || parts[0] > parts[1])
        throw UsageError("--shard: " + inQuotes(text) + " is out of range: I must be 1.." +
                         std::to_string(parts[1]));
    return {parts[0], parts[1]};
}

// Parses in three passes: CLI11 sorts the words into options and positional arguments, the loop
// over parse_order moves the values into StudyArgs and checks each, and the last part checks that
// the options suit the command. Throws UsageError at the first thing that does not fit.
StudyArgs parseArgs(const std::vector<std::string>& args)
{
    StudyArgs a;
    const std::vector<std::string> valued = {"--study", "--db",   "--shard",  "--max-pixels",
                                             "--report", "--plot", "--figure", "--against"};
    std::vector<std::string> known = valued;
    known.insert(known.end(), {"--merge", "--help"});
    CLI::App app("verdano-batch");
    // Called without a name this removes CLI11's own help flag, which would end the parse with an
    // exception. The --help added below is an ordinary flag that only sets a.help.
    app.set_help_flag();
    // Unknown options are collected in app.remaining() instead of raising an error, so that they
    // can be reported below in this program's own words.
    app.allow_extras();
    std::map<std::string, std::string> values;
    // CLI11 keeps a reference to each values[name]. The references hold while further names are
    // added because a std::map does not move its elements.
    for (const std::string& name : valued)
        app.add_option(name, values[name])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Only gives the flag somewhere to write: the mode is set from parse_order below, where the
    // conflict with another command is also seen.
    bool merge = false;
    app.add_flag("--merge", merge);
    app.add_flag("-h,--help", a.help);
    std::vector<std::string> positional;
    app.add_option("ARGS", positional);
    try {
        const std::vector<std::string> split = splitInlineValues(args, valued);
        // CLI11 takes a vector of arguments from the back, so it has to be given in reverse order.
        std::vector<std::string> reversed(split.rbegin(), split.rend());
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11's message starts with the option's name and a colon; the part before the colon is
        // all that is kept.
        const std::string what = e.what();
        throw UsageError("option " + inQuotes(what.substr(0, what.find(':'))) + " needs a value");
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            throw UsageError(unknownOption(extra, known) +
                             " for a study, a merge or a report (see --help)");

    // Each option in the order given; the last of one given twice.
    const std::vector<CLI::Option*> order = app.parse_order();
    for (std::size_t at = 0; at < order.size(); ++at) {
        // An option that occurs again later is skipped here. With "--study a --db d --study b",
        // --db is handled first and --study once, with the value b that TakeLast kept.
        if (std::find(order.begin() + static_cast<std::ptrdiff_t>(at) + 1, order.end(),
                      order[at]) != order.end())
            continue;
        const std::string name = order[at]->get_name();
        if (name == "--merge") {
            if (!a.mode.empty() && a.mode != name)
                throw UsageError(a.mode + " and --merge are two commands: give one");
            a.mode = name;
            continue;
        }
        const auto found = values.find(name);
        if (found == values.end())
            continue; // --help, or the positional arguments
        const std::optional<std::string> value = found->second;
        // Refusing empty values lets an empty string in StudyArgs mean "not given", which the
        // checks further down and the commands rely on.
        if (value->empty())
            throw UsageError("option " + inQuotes(name) + " needs a value");
        if (name == "--study" || name == "--report") {
            // Giving the same command twice is no conflict; the last value counts. Only a
            // different command is refused.
            if (!a.mode.empty() && a.mode != name)
                throw UsageError(a.mode + " and " + name + " are two commands: give one");
            a.mode = name;
            (name == "--study" ? a.study : a.report) = *value;
        } else if (name == "--db") {
            a.db = *value;
        } else if (name == "--shard") {
            a.shard = shardValue(*value);
        } else if (name == "--max-pixels") {
            std::int64_t n = 0;
            const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
            // from_chars accepts a minus sign for a signed number, so n < 1 is tested first; the
            // cast to unsigned for the upper limit then sees positive numbers only.
            if (ec != std::errc() || end != value->data() + value->size() || n < 1 ||
                static_cast<std::uint64_t>(n) > MaxPixelsLimit)
                throw UsageError("--max-pixels: " + inQuotes(*value) + " is not a whole number 1.." +
                                 std::to_string(MaxPixelsLimit));
            a.maxPixels = n;
        } else if (name == "--plot") {
            a.plot = *value;
        } else if (name == "--figure") {
            a.figure = *value;
        } else {
            // The one valued option left: the branches above have dealt with the other seven.
            a.against = *value;
        }
    }
    // Help comes before the checks of what a command needs, so "--study FILE --help" shows it even
    // without --db. A malformed value has been refused by now all the same.
    if (a.help)
        return a;

    // Each command takes its own options only.
    const auto refuse = [&](bool given, const char* option) {
        if (given)
            throw UsageError(std::string(option) + " does not go with " + a.mode);
    };
    if (a.mode == "--merge") {
        refuse(!a.db.empty(), "--db");
        refuse(a.shard.has_value(), "--shard");
        refuse(!a.plot.empty() || !a.figure.empty() || !a.against.empty(), "--plot");
        // The first positional argument is OUT and the rest are inputs; merge relies on there
        // being at least two.
        if (positional.size() < 2)
            throw UsageError("--merge needs OUT and at least one database to merge into it");
        a.merged = positional;
    } else if (a.mode == "--study") {
        refuse(!a.plot.empty() || !a.figure.empty() || !a.against.empty(), "--plot");
        if (!positional.empty())
            throw UsageError("a study names its lawns itself: " + inQuotes(positional[0]) +
                             " is not an option");
        if (a.db.empty())
            throw UsageError("--study needs --db FILE, the results database its runs go to");
    } else {
        refuse(!a.db.empty(), "--db");
        refuse(a.shard.has_value(), "--shard");
        if (!positional.empty())
            throw UsageError(inQuotes(positional[0]) + " is not an option of --report");
        // Without a plot these two would have no effect, so they are refused rather than ignored.
        if (a.plot.empty() && (!a.figure.empty() || !a.against.empty()))
            throw UsageError("--figure and --against go with --plot FILE");
        // The format comes from the file's ending. Checking it here spares reading the whole
        // database for a plot that could not be written.
        if (!a.plot.empty() && !pictureFormat(QFile::decodeName(a.plot.c_str())))
            throw UsageError("--plot: " + inQuotes(a.plot) + " must end in .png or .bmp (the format)");
    }
    return a;
}

// Is `a` the file `b`, by what they are rather than how they are named?
bool sameFile(const std::string& a, const std::string& b)
{
    // When both files exist, device and inode decide, so a symbolic or hard link to a file counts
    // as that file.
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // For a file that does not exist yet, such as a new database: resolves its folder and appends
    // the last part of the name. "db" and "./db" both become the current folder's path followed by
    // "/db".
    const auto where = [](const std::string& name) -> std::string {
        const auto slash = name.rfind('/');
        // Keeps the slash at the end, so that "/db" gives the folder "/" and not an empty name.
        const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
        // With a null buffer realpath allocates the result, which has to be freed here once it is
        // copied.
        char* real = ::realpath(folder.c_str(), nullptr);
        if (!real)
            return {};
        std::string path = std::string(real) + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1);
        std::free(real);
        return path;
    };
    const std::string pa = where(a);
    // An empty path means that the folder could not be resolved. Two of those are not taken for
    // the same file.
    return !pa.empty() && pa == where(b);
}

// Are the runs `db` holds of each lawn of the study made from the picture
// the lawn is now? Their keys name the lawn's file only: the study would
// take them for its own. False, with a message for each lawn that changed.
bool lawnsUnchanged(const ResultsDb& db, const std::map<std::string, std::set<std::string>>& hashes)
{
    // The loop goes on after a mismatch, so that one attempt names all the lawns that have to be
    // put back.
    bool same = true;
    for (const auto& [lawn, pictures] : hashes)
        if (const std::int64_t runs = db.runsOfAnotherPicture(lawn, pictures); runs > 0) {
            printBatchError(db.path() + ": " + std::to_string(runs) + " runs of lawn " + inQuotes(lawn) +
                            " were made on another picture: the lawn changed since (put it back, "
                            "or give the study a database of its own)");
            same = false;
        }
    return same;
}

// Reads the study, checks every lawn against every combination of settings that uses it, opens the
// database and makes the runs it is asked for, then prints one JSON line with the counts. Nothing
// is written to the database before all the lawn checks have passed.
int study(const StudyArgs& a)
{
    Study study;
    StudyRuns runs;
    try {
        study = readStudy(a.study, a.maxPixels);
        // Only the runs are cut down to the share. The checks below go through
        // study.settingCombinations, the whole study, so a fault in another shard's lawn stops
        // this one too.
        runs = a.shard ? shard(study.runs, a.shard->first - 1, a.shard->second) : study.runs;
    } catch (const StudyLawnError& e) {
        printBatchError(e.what());
        return ExitFailed;
    } catch (const StudyError& e) {
        printBatchError(e.what());
        return ExitUsage;
    }
    // Each lawn file, and a plan at each resolution it is drawn at.
    using LawnAt = std::pair<std::string, long double>;
    // A picture gets resolution 0, so that all its runs share one entry, while a plan drawn at 0.1
    // and at 0.05 gets two. The search keeps the lawns in the order of the study.
    std::vector<LawnAt> lawns;
    for (const RunSpec& run : study.settingCombinations)
        if (const LawnAt at{run.lawnPath, runLawnIsPlan(run) ? run.resolution : 0};
            std::find(lawns.begin(), lawns.end(), at) == lawns.end())
            lawns.push_back(at);
    // Compared before ResultsDb opens the file, so that a slip in the command line does not hand
    // it the user's study or lawn as a database.
    if (sameFile(a.db, a.study)) {
        printBatchError("--db " + inQuotes(a.db) + " is the study file " + inQuotes(a.study));
        return ExitUsage;
    }
    for (const auto& [lawn, resolution] : lawns)
        if (sameFile(a.db, lawn)) {
            printBatchError("--db " + inQuotes(a.db) + " is the lawn picture " + inQuotes(lawn));
            return ExitUsage;
        }
    // Every lawn of the study, read once before any run: a picture that
    // cannot be used, a station off its lawn or a cutter wider than a lawn
    // stops every shard alike.
    quietQt();
    // By lawn as the study names it: a plan has one picture a resolution.
    std::map<std::string, std::set<std::string>> hashes;
    for (const LawnAt& at : lawns) {
        const std::string& lawn = at.first;
        // Must build the same key as the list above, or a run would belong to no entry and go
        // unchecked.
        const auto ofLawn = [&at](const RunSpec& run) {
            return LawnAt{run.lawnPath, runLawnIsPlan(run) ? run.resolution : 0} == at;
        };
        try {
            // There is always a run to find, since each entry of lawns was made from one. Any run
            // of the entry will do for loading: they share the path and, for a plan, the
            // resolution.
            RunSpec first;
            for (const RunSpec& run : study.settingCombinations)
                if (ofLawn(run)) {
                    first = run;
                    break;
                }
            const LawnPicture picture = loadRunLawn(first, a.maxPixels);
            const std::string hash = lawnContentHash(picture);
            // Where a body fits on it, once for each size of body in pixels.
            std::map<long double, ClearanceMap> bodies;
            for (const RunSpec& run : study.settingCombinations) {
                if (!ofLawn(run))
                    continue;
                // Filed under the name the study uses, not the path, because that is the name the
                // runs in the database are looked up by in lawnsUnchanged.
                hashes[run.lawn].insert(hash);
                const MowerSetup& mower = run.mower;
                // Comes before the body check below, which asks about the same placement when it
                // applies.
                if (const std::string off = placementOffPicture(run, picture); !off.empty()) {
                    printBatchError(study.where("at", run) + "at: [" + std::to_string(run.atX) +
                                    ", " + std::to_string(run.atY) + "] " + off + " (lawn " +
                                    inQuotes(run.lawn) + ")");
                    return ExitUsage;
                }
                try {
                    checkStationOnLawn(mower, picture);
                } catch (const ESetupError& e) {
                    // The guide wire, the study's or its plan's from the station.
                    if (e.field == ESetupError::Field::Guide) {
                        printBatchError(study.where("guide", run) + "guide: " +
                                        inQuotes(guideText(run.mower.guide)) + " is not " +
                                        e.requirement + " (lawn " + inQuotes(run.lawn) + ")");
                        return ExitUsage;
                    }
                    printBatchError(study.where("station", run) + "station: [" +
                                    std::to_string(run.mower.station->x) + ", " +
                                    std::to_string(run.mower.station->y) + "] is not " + e.requirement +
                                    " (lawn " + inQuotes(run.lawn) + ")");
                    return ExitUsage;
                }
                try {
                    // Needs the picture's width as well as the lawn's, so it has to wait until the
                    // lawn is loaded: the same mower can suit one lawn and not another.
                    checkMowerSetupFor(mower, run.width, picture.width());
                } catch (const ESetupError& e) {
                    using F = ESetupError::Field;
                    // Translates the field into the key the user wrote in the study file. Both
                    // battery fields end in the last case, as they share one key.
                    const std::string key = e.field == F::CutWidth     ? "cut_width"
                                            : e.field == F::BodyWidth  ? "body"
                                            : e.field == F::LaneAngle  ? "lane_angle"
                                            : e.field == F::TurnTime   ? "turn_time"
                                            : e.field == F::SlopeDrift ? "slope_drift"
                                                                       : "battery";
                    // Picks the offending number for the message. Here the two battery fields are
                    // told apart: the run time for BatteryRun, the charging time for what remains.
                    // A new field needs a case in both chains, or it would be reported as a
                    // battery.
                    const long double value =
                        e.field == F::CutWidth     ? run.mower.cutWidth.value_or(0)
                        : e.field == F::BodyWidth  ? run.mower.bodyWidth.value_or(0)
                        : e.field == F::LaneAngle  ? run.mower.laneAngleDegrees
                        : e.field == F::TurnTime   ? run.mower.turnTime
                        : e.field == F::SlopeDrift ? run.mower.slopeDrift.value_or(0)
                        : e.field == F::BatteryRun ? run.mower.battery->run
                                                   : run.mower.battery->charge;
                    printBatchError(study.where(key, run) + key + ": " + formatFloat(value) + " is not " +
                                    e.requirement + " (lawn " + inQuotes(run.lawn) + ")");
                    return ExitUsage;
                }
                // A body must fit where the mower starts: at its station, and
                // at its placement when it has one.
                if (run.mower.bodyWidth) {
                    // The body's width divided by the width of one pixel. On a lawn 20 wide and
                    // 400 pixels across a pixel is 0.05, so a body of 0.5 measures 10 pixels.
                    const long double pixels =
                        *run.mower.bodyWidth / (run.width / static_cast<long double>(picture.width()));
                    // The map is keyed by the exact quotient, so runs with the same body and lawn
                    // width share one ClearanceMap instead of working it out again for each
                    // combination.
                    auto fits = bodies.find(pixels);
                    if (fits == bodies.end())
                        fits = bodies.emplace(pixels, ClearanceMap(picture, pixels)).first;
                    // Returns true when it has printed a fault, so that the caller only has to
                    // leave.
                    const auto refuse = [&](const char* key, long long x, long long y) {
                        const std::string fault =
                            placementFault(picture, &fits->second, *run.mower.bodyWidth, x, y);
                        if (fault.empty())
                            return false;
                        printBatchError(study.where(key, run) + key + ": [" + std::to_string(x) +
                                        ", " + std::to_string(y) + "] is not " + fault + " (lawn " +
                                        inQuotes(run.lawn) + ")");
                        return true;
                    };
                    if (run.mower.station &&
                        refuse("station", run.mower.station->x, run.mower.station->y))
                        return ExitUsage;
                    // A mower with a station starts there unless a placement was given, so the
                    // default placement is not held against it.
                    if ((run.atGiven || !run.mower.station) && refuse("at", run.atX, run.atY))
                        return ExitUsage;
                }
            }
        } catch (const ELawnTooLarge& e) {
            // Handlers are tried in order, so the two that add something to the message stand
            // before the general one. This one names the option that raises the limit.
            printBatchError(std::string(e.what()) + " (--max-pixels)");
            return ExitFailed;
        } catch (const EFOpenError& e) {
            // Looked up after the failure, and it may come back empty; the message then stands
            // without a reason.
            const QString why = whyUnopenable(QFile::decodeName(lawn.c_str()));
            printBatchError(std::string(e.what()) + (why.isEmpty() ? "" : ": " + why.toStdString()));
            return ExitFailed;
        } catch (const Exception& e) {
            printBatchError(e.what());
            return ExitFailed;
        }
    }

    // Declared outside the try block because runStudy below still needs the open database.
    std::unique_ptr<ResultsDb> db;
    try {
        db = std::make_unique<ResultsDb>(a.db);
        // Has to come before beginStudy: a database refused for a changed lawn does not get this
        // study entered in it.
        if (!lawnsUnchanged(*db, hashes))
            return ExitFailed;
        db->beginStudy(a.study, study.text);
    } catch (const ResultsDbError& e) {
        printBatchError(e.what());
        return ExitFailed;
    }

    StudyRunning how;
    how.maxPixels = a.maxPixels;
    // Standard error is tested, not standard output, because that is where the count is drawn.
    // Redirected to a file, it would only fill it with control characters.
    const bool terminal = isatty(2) == 1;
    bool barShown = false;
    how.error = [&](const std::string& message) {
        // Returns to the start of the line and clears it, so that the message does not run into
        // the count. The next progress call draws the count again.
        if (barShown)
            std::fputs("\r\033[K", stderr);
        barShown = false;
        printBatchError(message);
    };
    how.progress = [&](std::uint64_t done, std::uint64_t all) {
        if (!terminal)
            return;
        // No line feed: the carriage return makes each count overwrite the one before.
        std::fprintf(stderr, "\r%llu/%llu runs", static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(all));
        std::fflush(stderr);
        barShown = true;
    };
    const StudyOutcome outcome = runStudy(runs, *db, how);
    if (barShown)
        std::fputs("\r\033[K", stderr);

    // Put together by hand, so the names given by the user go through jsonString to be quoted. The
    // shard consists of digits and a slash and needs no escaping.
    std::string line = "{\"study\":" + jsonString(a.study) + ",\"db\":" + jsonString(a.db);
    if (a.shard)
        line += ",\"shard\":\"" + std::to_string(a.shard->first) + "/" +
                std::to_string(a.shard->second) + "\"";
    line += ",\"runs\":" + std::to_string(outcome.runs) +
            ",\"skipped\":" + std::to_string(outcome.skipped) +
            ",\"written\":" + std::to_string(outcome.written) +
            ",\"failed\":" + std::to_string(outcome.failed) + "}";
    std::printf("%s\n", line.c_str());
    // Output is buffered, so a full disk or a closed pipe may show only at the flush. The runs
    // made are in the database by then.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printBatchError("cannot write the report to standard output");
        return ExitFailed;
    }
    // One failed run is enough for a failing exit code, although the runs that were written stay
    // and are skipped next time.
    return outcome.failed > 0 || outcome.writeFailed ? ExitFailed : 0;
}

// Checks the names, then opens every input, and only then lets mergeResults touch OUT. A wrong
// name among the inputs therefore leaves OUT as it was.
int merge(const StudyArgs& a)
{
    const std::string& out = a.merged[0];
    const std::vector<std::string> inputs(a.merged.begin() + 1, a.merged.end());
    // OUT may not be among its own inputs, under whatever name or link.
    for (const std::string& input : inputs)
        if (sameFile(out, input)) {
            printBatchError("--merge: " + inQuotes(input) + " is the output " + inQuotes(out));
            return ExitUsage;
        }
    try {
        // Every input is a results database before OUT is made.
        for (const std::string& input : inputs)
            ResultsDb(input, true);
        const std::int64_t added = mergeResults(out, inputs);
        // Counted in OUT itself after the merge, so it includes the runs OUT held before: with 10
        // there and 5 added, the line shows runs_added 5 and runs 15.
        const std::int64_t runs = ResultsDb(out, true).runCount();
        std::printf("{\"merged\":%zu,\"runs_added\":%lld,\"runs\":%lld}\n", inputs.size(),
                    static_cast<long long>(added), static_cast<long long>(runs));
    } catch (const ResultsDbError& e) {
        printBatchError(e.what());
        return ExitFailed;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : ExitFailed;
}

// Joins names for a message: "t90, t99", or "none" for an empty list, so that the sentence still
// reads.
std::string names(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& n : list)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

// Prints the report's lines and then, with --plot, draws the picture. The lines are out before the
// drawing starts, so a plot that fails still leaves a full report behind, with a failing exit
// code.
int report(const StudyArgs& a, char* program)
{
    // Writing the plot would replace the database it is drawn from.
    if (!a.plot.empty() && sameFile(a.plot, a.report)) {
        printBatchError("--plot " + inQuotes(a.plot) + " is the database " + inQuotes(a.report));
        return ExitUsage;
    }
    // Filled only for a plot. Without one it stays empty and the lines come straight from the
    // file, which keeps memory low for a large database.
    ResultsTable table;
    std::vector<std::string> lines;
    try {
        // A report alone reads the runs one at a time; a plot needs them all.
        if (a.plot.empty())
            lines = reportLinesOf(a.report);
        else
            table = readResults(a.report);
    } catch (const ResultsDbError& e) {
        printBatchError(e.what());
        return ExitFailed;
    }

    // The plot's figure and input, checked before anything is printed.
    std::string figure = a.figure.empty() ? "t99" : a.figure;
    std::string against = a.against;
    if (!a.plot.empty()) {
        // Tested first, since an empty table would otherwise be blamed on the figure or the input.
        if (table.runs.empty()) {
            printBatchError("--plot: " + inQuotes(a.report) + " holds no runs to plot");
            return ExitFailed;
        }
        if (!table.figure(figure)) {
            printBatchError("--figure: " + inQuotes(figure) + " is not a figure of " +
                            inQuotes(a.report) + " (its figures: " + names(table.figures) + ")");
            return ExitUsage;
        }
        const std::vector<std::string> varying = table.varying();
        if (against.empty()) {
            // The first input that varies besides the strategy, which the
            // lines tell apart.
            for (const std::string& name : varying)
                if (name != "strategy") {
                    against = name;
                    break;
                }
            if (against.empty() && !varying.empty())
                against = varying[0];
            if (against.empty()) {
                printBatchError("--plot: no input of " + inQuotes(a.report) +
                                " but the seed takes more than one value");
                return ExitUsage;
            }
        }
        // The seed is an input too, but the report sums up over the seeds, so it cannot be the
        // axis. An input with a single value is accepted when it is named.
        if (!table.input(against) || against == "seed") {
            printBatchError("--against: " + inQuotes(against) + " is not an input of " +
                            inQuotes(a.report) + " (those that vary: " + names(varying) + ")");
            return ExitUsage;
        }
    }

    if (!a.plot.empty())
        lines = reportLines(table);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    // Flushed and checked before Qt starts, so a report that could not be written is not followed
    // by a plot.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printBatchError("cannot write the report to standard output");
        return ExitFailed;
    }
    if (a.plot.empty())
        return 0;

    quietQt();
    // Lets the plot be drawn on a machine without a display. It has to be set before the
    // QGuiApplication is made, which reads it, and a platform the user chose is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv as long as it lives, so they are static
    // rather than temporaries.
    static int qtArgc = 1;
    static char* qtArgv[] = {program, nullptr};
    std::unique_ptr<QGuiApplication> app;
    // A process can have only one application object, so one that already exists is used.
    if (!QGuiApplication::instance())
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    // On Unix the application object adopts the user's locale. Setting the numbers back keeps C
    // functions writing a decimal point where that locale has a comma.
    std::setlocale(LC_NUMERIC, "C");
    const std::string title = figure + " against " + against + ", " +
                              QFileInfo(QFile::decodeName(a.report.c_str())).fileName().toStdString() +
                              ", " + std::to_string(table.runs.size()) + " runs";
    const QImage image = figurePlot(table, figure, against, title);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an earlier
    // plot of that name survives a failed write.
    QSaveFile file(QFile::decodeName(a.plot.c_str()));
    if (image.isNull()) {
        printBatchError("cannot write " + inQuotes(a.plot) + ": out of memory for the picture");
        return ExitFailed;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        printBatchError("cannot write " + inQuotes(a.plot) + ": " + file.errorString().toStdString());
        return ExitFailed;
    }
    // The result is the reason for a failure; an empty optional means the picture was written.
    if (const std::optional<QString> reason =
            writePicture(file, image, pictureFormat(QFile::decodeName(a.plot.c_str())))) {
        printBatchError("cannot write " + inQuotes(a.plot) + ": " + reason->toStdString());
        return ExitFailed;
    }
    return 0;
}

} // namespace

// Decides from the raw words, before any parsing, whether studyCommand should get this command
// line.
bool isStudyCommand(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        // What follows "--" is a name and not an option, so a file called "--study" does not count
        // as the command.
        if (arg == "--")
            return false;
        for (const char* command : {"--study", "--merge", "--report"})
            if (arg == command || arg.rfind(std::string(command) + "=", 0) == 0)
                return true;
    }
    return false;
}

// Expects arguments that isStudyCommand has accepted: without one of the three commands the mode
// stays empty and would be treated as a report. The program name is passed on for Qt's argument
// list. Returns the process's exit code.
int studyCommand(const std::vector<std::string>& args, char* program)
{
    StudyArgs a;
    try {
        a = parseArgs(args);
    } catch (const UsageError& e) {
        // The usage hint follows only errors in the command line itself. Faults found later, in a
        // study file or a lawn, are printed without it.
        printBatchError(e.what());
        std::fprintf(stderr, "%s\n", batchUsageHint().c_str());
        return ExitUsage;
    }
    if (a.help) {
        std::fputs(batchUsage().c_str(), stdout);
        return 0;
    }
    if (a.mode == "--study")
        return study(a);
    if (a.mode == "--merge")
        return merge(a);
    return report(a, program);
}

std::string studyUsage()
{
    return R"(
Studies, their results databases and reports:
  verdano-batch --study FILE --db DB [--shard I/N] [--max-pixels N]
                  runs every combination of the study file FILE (TOML) that
                  DB does not hold yet, each written into DB as it ends;
                  --shard I/N runs only the I-th of N shares (I = 1..N), for
                  the tasks of a cluster's job array
  verdano-batch --merge OUT DB...
                  adds the runs of the databases DB (a study's shards) to
                  OUT; a run in two of them must have the same figures
  verdano-batch --report DB [--plot FILE [--figure F] [--against INPUT]]
                  one JSON line per combination of inputs, over its seeds:
                  mean, sd, min and max of t90, t99, coverage (and on a
                  lawn that grows kept, and keeps: the share that keep it);
                  --plot draws the figure F (default t99) against INPUT (by
                  default the first input that varies besides the
                  strategy), a line per combination of the other inputs
)";
}
