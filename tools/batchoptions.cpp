/*
 * Turns the command line of verdano-batch into a BatchOptions, refuses what cannot be run with a
 * BatchUsageError, and builds the help text. The checks come in stages, as more becomes known:
 * parseBatchOptions sees only the words, checkBatchFiles looks at the files on disk before an
 * output is opened, and checkBatchMower and checkBatchLawn need the loaded picture. The later
 * stages quote the user's own text, so parsing keeps the cutter's and the body's wording beside
 * their values. The BatchOutputs table drives the file options throughout: parsing, the clash
 * checks and the help all loop over it or search it, so an output added there needs no branch of
 * its own.
 */
#include "tools/batchoptions.h"

#include "core/clearancemap.h"
#include "tools/batchoutputs.h"
#include "tools/studycommand.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// from_chars reads the C locale's format whatever the user's locale is, and
// takes the whole text or nothing.
template <typename Number>
bool readWhole(const std::string& text, Number& value)
{
    // The end pointer is compared because from_chars stops quietly at the first character it
    // cannot use: "12x" reads as 12 with no error, and only ptr != end tells. On a failed read
    // `value` keeps what the caller put in it.
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Reads a finite number or throws, with two different messages. "5x" and an empty text are not a
// number; "1e99999" is one but too large, and "inf" and "nan", which from_chars accepts, are
// caught by isfinite. Callers can therefore compare the result with their limits without thinking
// of NaN.
long double realValue(const std::string& option, const std::string& text)
{
    long double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // An out-of-range result is let through here on purpose: the text was a well-formed number, so
    // the test below refuses it with the message about range instead.
    if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw BatchUsageError(option + ": " + quoted(text) + " is not a number");
    // Infinities would flow through the clock without any error being raised.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        throw BatchUsageError(option + ": " + quoted(text) + " is not a finite number in range");
    return value;
}

// A number read, but out of the option's range: says what it must be.
void require(bool ok, const std::string& option, const std::string& text,
             const std::string& mustBe)
{
    if (!ok)
        throw BatchUsageError(option + ": " + quoted(text) + " is not " + mustBe);
}

// Splits at the commas and looks up each name. The list returned has at least one entry, keeps the
// order written, which is the order the strategies run in, and holds no strategy twice. A trailing
// comma gives one more, empty name to look up.
std::vector<Strategy> strategyList(const std::string& text)
{
    std::vector<Strategy> strategies;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string name =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::optional<Strategy> strategy = strategyNamed(name);
        if (!strategy)
            throw BatchUsageError("--strategy: " + quoted(name) + " is not a strategy (" +
                                  strategyNames() + ")");
        // The comparison is between strategies found, not between the texts, so two spellings that
        // strategyNamed maps to the same strategy would count as a repeat too.
        if (std::find(strategies.begin(), strategies.end(), *strategy) != strategies.end())
            throw BatchUsageError("--strategy: " + quoted(name) + " is named twice in " +
                                  quoted(text));
        strategies.push_back(*strategy);
        if (comma == std::string::npos)
            return strategies;
        start = comma + 1;
    }
}

// The items of a comma-separated list, each as written (an empty text is
// one empty item).
std::vector<std::string> listItems(const std::string& text)
{
    // The result has at least one item, which the --lane-angle branch relies on when it takes
    // front(). Empty items are kept: "0,,90" gives "0", "" and "90", and the caller's number
    // reading then refuses the middle one.
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                     : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// Checks the mower as the core does once an option set a field of it: a
// field out of range names the option and the text given for that field.
template <typename Check, typename TextOf>
void checkMowerWith(Check&& check, const std::string& option, TextOf&& textOf)
{
    // The core reports a bad setup as a field and a requirement, knowing nothing of options. This
    // puts the option's name and the text from `textOf` around that requirement. Only ESetupError
    // is translated; other exceptions pass through.
    try {
        check();
    } catch (const ESetupError& e) {
        throw BatchUsageError(option + ": " + quoted(textOf(e.field)) + " is not " +
                              e.requirement);
    }
}

// The check covers the whole setup as filled in so far, not just the field last set. Where one
// option sets two fields, `textOf` picks the part of its text that belongs to the field at fault.
template <typename TextOf>
void checkMower(const MowerSetup& setup, const std::string& option, TextOf&& textOf)
{
    checkMowerWith([&] { checkMowerSetup(setup); }, option, textOf);
}

// Plain ASCII digits, with no sign and no blanks, and not empty. Comparing characters directly
// keeps the user's locale out of it.
bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

// Reads a whole number in min..max, both included, and tells the ways to fail apart. With a range
// of 1..10, "-5" is negative, "5x", "+5" and "-" are not whole numbers, and "11" is outside the
// range. A number too long for 64 bits passes the digit test but fails in readWhole, so it is
// reported as outside too.
std::uint64_t wholeValue(const std::string& option, const std::string& text, std::uint64_t min,
                         std::uint64_t max)
{
    const std::string range = std::to_string(min) + ".." + std::to_string(max);
    if (!text.empty() && text[0] == '-' && isDigits(text.substr(1)))
        throw BatchUsageError(option + ": " + quoted(text) + " is negative (allowed: " + range +
                              ")");
    std::uint64_t value = 0;
    if (!isDigits(text))
        throw BatchUsageError(option + ": " + quoted(text) + " is not a whole number");
    if (!readWhole(text, value) || value < min || value > max)
        throw BatchUsageError(option + ": " + quoted(text) + " is outside " + range);
    return value;
}

// Reads one half of an X,Y pair; `whole` is the full pair, so that a message shows what the user
// typed. A minus sign is set aside only for the digit test. The number itself is read from the
// signed text, so that -2147483648 fits, whose digits alone would not.
std::int32_t coordinate(const std::string& option, const std::string& text,
                        const std::string& whole)
{
    const std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    std::int32_t value = 0;
    if (!isDigits(digits))
        throw BatchUsageError(option + ": " + quoted(whole) + " is not two whole numbers X,Y");
    if (!readWhole(text, value))
        throw BatchUsageError(option + ": " + quoted(whole) +
                              " is outside the 32-bit range -2147483648..2147483647");
    return value;
}

// "X,Y" in whole picture pixels.
std::pair<std::int32_t, std::int32_t> point(const std::string& option, const std::string& value)
{
    // Only the first comma splits. "1,2,3" leaves "2,3" for Y, which fails the digit test, so a
    // third number is refused without a check of its own.
    const auto comma = value.find(',');
    if (comma == std::string::npos)
        throw BatchUsageError(option + ": " + quoted(value) + " is not two whole numbers X,Y");
    return {coordinate(option, value.substr(0, comma), value),
            coordinate(option, value.substr(comma + 1), value)};
}

// A million by a million pixels: far beyond any lawn, and every size
// computed from it still fits 64 bits.
constexpr std::uint64_t MaxPixelsLimit = 1000000000000;


// The options that need a lawn that grows, and those it leaves no room for.
void checkGrowth(const BatchOptions& options, bool toleranceGiven, bool keepGiven, bool daysGiven)
{
    // The flags are needed because --tolerance, --keep and --days have defaults: their values
    // alone cannot show whether the user gave them. When several are given, the first in this list
    // is the one named in the message.
    if (!options.grows()) {
        for (const auto& [given, option] : {std::pair{toleranceGiven, "--tolerance"},
                                            std::pair{keepGiven, "--keep"},
                                            std::pair{daysGiven, "--days"},
                                            std::pair{options.capacity, "--capacity"},
                                            std::pair{!options.grass.empty(), "--grass"}})
            if (given)
                throw BatchUsageError(std::string(option) +
                                      ": the lawn does not grow: give --growth MM_PER_DAY");
        return;
    }
    // A growing lawn has one end, its days, so each of the other ways to end a run is refused
    // rather than silently ignored.
    if (options.untilDays)
        throw BatchUsageError("--until-days: a lawn that grows runs --days days (default 7)");
    if (options.untilTime)
        throw BatchUsageError("--until-time: a lawn that grows runs --days days (default 7)");
    if (options.untilCoverage)
        throw BatchUsageError("--until-coverage: a lawn that grows runs --days days (default 7)");
    if (options.capacity)
        for (const BatchOutput& output : BatchOutputs)
            if (!(options.*output.file).empty())
                throw BatchUsageError(std::string(output.option) +
                                      ": --capacity writes no files, it prints the largest lawn");
}

} // namespace


// Reads the words in one pass, then checks the combinations, since options may come in any order
// and a partner may follow later. An option given twice keeps its last value. The whole line is
// read even after --help, so "--help --bogus" is still an unknown option and not a page of help.
BatchOptions parseBatchOptions(const std::vector<std::string>& args)
{
    BatchOptions options;
    std::vector<std::string> lawns;
    // Kept for the check of the hours after the loop, which has to quote the user's text when the
    // value itself is long past.
    std::string hoursText;
    // Whether --steps was given matters apart from its value: without it, runs that end by
    // calendar days lose the default step limit, while a limit the user typed stays in force.
    bool stepsGiven = false;
    bool toleranceGiven = false, keepGiven = false, daysGiven = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word count as a lawn's name, as does whatever follows "--",
        // which is how a picture whose name starts with a dash can be given. The names are only
        // collected here; that there is exactly one is checked after the loop.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            lawns.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--no-slope") {
            options.slope = false;
            continue;
        }
        if (arg == "--edge-pass") {
            options.mower.edgePass = true;
            continue;
        }
        if (arg == "--capacity") {
            options.capacity = true;
            continue;
        }

        // Options with a value: "--name value" or "--name=value".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so a value may contain more of them: "--plot=a=b.png" has
        // the value "a=b.png". The optional keeps "--plot=", an empty value, apart from "--plot",
        // whose value is the next word. A switch written with a value, such as "--capacity=1",
        // missed the exact comparisons above and ends as an unknown option.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // This list and the chain of branches below must match. A name missing here is refused as
        // unknown before its branch is reached; a name listed here without a branch would fall
        // through to the last one, which uses `output` although nothing was found in the table.
        static const char* const valued[] = {
            "--width",      "--speed",     "--at",       "--seed",           "--steps",
            "--runs",       "--every",     "--max-pixels", "--strategy",     "--cut-width", "--body",
            "--lane-angle", "--battery",   "--until-coverage", "--until-time", "--turn-time",
            "--slope-drift", "--fps",      "--video-seconds", "--dock",     "--hours",
            "--until-days", "--growth",    "--tolerance", "--keep",         "--days"};
        // For a valued option this search is expected to find nothing, leaving `output` at end().
        // Only the last branch of the chain uses it, and a name gets there by having matched the
        // table.
        const auto output =
            std::find_if(BatchOutputs.begin(), BatchOutputs.end(),
                         [&name](const BatchOutput& o) { return name == o.option; });
        if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued) &&
            output == BatchOutputs.end())
            throw BatchUsageError("unknown option " + quoted(arg));
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                throw BatchUsageError("option " + quoted(name) + " needs a value");
            // The next word is taken whatever it looks like, which lets "--at -5,3" work with its
            // minus sign. It also means that in "--seed --runs" the word "--runs" is the seed's
            // value, refused as not a whole number. Moving `i` on keeps the value from being read
            // again as a word of its own.
            value = args[++i];
        }

        if (name == "--width") {
            options.width = realValue(name, value);
        } else if (name == "--speed") {
            options.speed = realValue(name, value);
        } else if (name == "--at") {
            std::tie(options.atX, options.atY) = point(name, value);
            // Lets checkBatchLawn tell a click the user chose from the default one: with a
            // station, only a chosen click is a starting place to check.
            options.atGiven = true;
        } else if (name == "--dock") {
            const auto [x, y] = point(name, value);
            options.mower.station = PicturePixel{x, y};
        } else if (name == "--hours") {
            const std::optional<WorkingHours> hours = WorkingHours::parse(value);
            if (!hours)
                throw BatchUsageError("--hours: " + quoted(value) + " is not working hours " +
                                      WorkingHours::format());
            options.mower.hours = *hours;
            hoursText = value;
        } else if (name == "--until-days") {
            options.untilDays = wholeValue(name, value, 1, MaxBatchDays);
        } else if (name == "--growth") {
            options.mower.growth = realValue(name, value);
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--tolerance") {
            options.mower.tolerance = realValue(name, value);
            toleranceGiven = true;
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--keep") {
            options.mower.keepPercent = realValue(name, value);
            keepGiven = true;
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--days") {
            options.days = wholeValue(name, value, 1, MaxBatchDays);
            daysGiven = true;
        } else if (name == "--seed") {
            // The upper limit passed to wholeValue makes the narrowing cast lossless.
            options.seed = static_cast<std::uint32_t>(
                wholeValue(name, value, 0, std::numeric_limits<std::uint32_t>::max()));
        } else if (name == "--steps") {
            options.steps =
                wholeValue(name, value, 0, std::numeric_limits<std::uint64_t>::max());
            stepsGiven = true;
        } else if (name == "--runs") {
            // At least 1, because reportRuns divides by this number and the seed check below
            // subtracts 1 from it. At most 2^32, the count of different 32-bit seeds; whether they
            // fit above the chosen first seed is checked at the end.
            options.runs = wholeValue(name, value, 1, std::uint64_t{1} << 32);
        } else if (name == "--every") {
            options.every =
                wholeValue(name, value, 1, std::numeric_limits<std::uint64_t>::max());
        } else if (name == "--max-pixels") {
            // MaxPixelsLimit is far below the signed 64-bit maximum, so the cast keeps the value.
            options.maxPixels = static_cast<std::int64_t>(wholeValue(name, value, 1, MaxPixelsLimit));
        } else if (name == "--strategy") {
            options.strategies = strategyList(value);
        } else if (name == "--cut-width") {
            options.mower.cutWidth = realValue(name, value);
            // The text is kept because checkBatchMower can still refuse the width once the picture
            // is loaded, and quotes it as typed.
            options.cutWidthText = value;
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--body") {
            options.mower.bodyWidth = realValue(name, value);
            options.bodyText = value;
            // The check runs on a copy without the cutter, so that a cutter too wide for this body
            // is not reported as a fault of --body. The real setup keeps its cutter.
            MowerSetup body = options.mower;
            body.cutWidth.reset(); // checked against the body at the end
            checkMower(body, name, [&](auto) { return value; });
        } else if (name == "--lane-angle") {
            // One angle, or several taken in turn, a session each.
            std::vector<long double> angles;
            for (const std::string& text : listItems(value))
                angles.push_back(realValue(name, text));
            // The single angle holds the first in each case; the list is filled only when there
            // are several. Clearing it first makes a later option win completely: "--lane-angle
            // 0,90 --lane-angle 30" ends with 30 and an empty list, not with the old pair still in
            // turn.
            options.mower.laneAngleDegrees = angles.front();
            options.mower.laneAngles.clear();
            if (angles.size() > 1)
                options.mower.laneAngles = angles;
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--turn-time") {
            options.mower.turnTime = realValue(name, value);
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--slope-drift") {
            options.mower.slopeDrift = realValue(name, value);
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--battery") {
            // Exactly one comma is allowed: "60,30" passes, while "60" and "60,30,10" are refused
            // before a number is read.
            const auto comma = value.find(',');
            if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos)
                throw BatchUsageError("--battery: " + quoted(value) +
                                      " is not two numbers RUN,CHARGE (minutes)");
            const std::string run = value.substr(0, comma);
            const std::string charge = value.substr(comma + 1);
            Battery battery;
            battery.run = realValue(name, run);
            battery.charge = realValue(name, charge);
            options.mower.battery = battery;
            // One option fills two fields, so the message has to choose its text. In "60,-1" a
            // complaint about the charge quotes "-1"; a complaint about another field quotes the
            // run's "60".
            checkMower(options.mower, name, [&](ESetupError::Field field) {
                return field == ESetupError::Field::BatteryCharge ? charge : run;
            });
        } else if (name == "--until-coverage") {
            // The comparisons can be plain because realValue has already refused NaN and
            // infinities. 100 itself is allowed, 0 is not.
            const long double percent = realValue(name, value);
            require(percent > 0 && percent <= 100, name, value,
                    "a percentage above 0 and at most 100");
            options.untilCoverage = percent;
        } else if (name == "--until-time") {
            const long double hours = realValue(name, value);
            require(hours > 0, name, value, "a time above 0 hours");
            options.untilTime = hours;
        } else if (name == "--fps") {
            const long double fps = realValue(name, value);
            require(fps > 0 && fps <= 1000, name, value, "above 0 and at most 1000 frames a second");
            options.fps = static_cast<double>(fps);
        } else if (name == "--video-seconds") {
            const long double seconds = realValue(name, value);
            require(seconds > 0 && seconds <= 86400, name, value,
                    "above 0 and at most 86400 seconds");
            options.videoSeconds = static_cast<double>(seconds);
        } else if (value.empty()) {
            // Only output options get this far. An empty name must be refused, since an empty
            // field is how the rest of the program knows that an output was not asked for;
            // "--csv=" would otherwise be dropped without a word.
            throw BatchUsageError("option " + quoted(name) + " needs a file name");
        } else {
            // An output may bring its own test of the file name. It returns the full message, or
            // an empty string when the name will do; an output without such a test takes the name
            // as it is.
            if (output->refuse)
                if (const std::string refusal = output->refuse(value); !refusal.empty())
                    throw BatchUsageError(refusal);
            // The table holds a pointer to the member of BatchOptions that keeps this output's
            // name, so one line serves all the outputs.
            options.*output->file = value;
        }
    }

    // Help and version need no lawn and no sound combination of options, so they leave before
    // those checks. The options returned here may be incomplete, which is why readCommandLine also
    // skips checkBatchFiles for them.
    if (options.help || options.version)
        return options;
    if (options.mower.slopeDrift && !options.slope)
        throw BatchUsageError("--slope-drift: the slope is off (--no-slope): a drift needs it on");
    // Only now is it known whether the cutter fits in the body.
    if (options.mower.bodyWidth && options.mower.cutWidth) {
        // A fresh setup with just the two widths keeps the other fields out of this check, so its
        // message, which quotes the cutter's text, is about the cutter and the body.
        MowerSetup cutAndBody;
        cutAndBody.cutWidth = options.mower.cutWidth;
        cutAndBody.bodyWidth = options.mower.bodyWidth;
        checkMower(cutAndBody, "--cut-width", [&](auto) { return options.cutWidthText; });
    }
    // Only now is it known whether a station goes with the hours.
    checkMower(options.mower, "--hours", [&](auto) { return hoursText; });
    if (options.untilDays && !options.mower.station)
        throw BatchUsageError("--until-days: calendar days need a charging station (--dock)");
    // The days end the runs, not the default number of steps.
    if (options.untilDays && !stepsGiven)
        options.steps = std::numeric_limits<std::uint64_t>::max();
    checkGrowth(options, toleranceGiven, keepGiven, daysGiven);
    // As with --until-days above, the calendar ends these runs, and the default number of steps
    // could cut them short. checkGrowth comes first, so a growing lawn that reaches this point has
    // no other end but its days and a --steps the user gave.
    if (options.grows() && !stepsGiven)
        options.steps = std::numeric_limits<std::uint64_t>::max();
    if (lawns.empty())
        throw BatchUsageError("no LAWN picture given");
    // Often a sign of a file name with blanks left unquoted, so the first two names are shown to
    // make the split visible.
    if (lawns.size() > 1)
        throw BatchUsageError("more than one LAWN picture given: " + quoted(lawns[0]) + ", " +
                              quoted(lawns[1]));
    options.lawn = lawns[0];
    // Seeds are 32-bit: a batch that would wrap round to seed 0 is refused.
    if (options.runs - 1 > std::numeric_limits<std::uint32_t>::max() - options.seed)
        throw BatchUsageError("--runs " + std::to_string(options.runs) + " from --seed " +
                              std::to_string(options.seed) + " goes past seed 4294967295");
    return options;
}

// Needs the picture's width in pixels, so run() calls it once the lawn is loaded and a plan's
// options are applied. A failure here is a matter of command-line values and is thrown as a usage
// error, giving exit status 2 although it is found late.
void checkBatchMower(const BatchOptions& options, long long pixelWidth)
{
    // The options' own ranges were checked as they were read: only the
    // cutter can fail here.
    try {
        checkMowerSetupFor(options.mower, options.width, pixelWidth);
    } catch (const ESetupError& e) {
        // Chooses both the option named and the text quoted: the body's when the body is at fault,
        // the cutter's for any other field.
        const bool body = e.field == ESetupError::Field::BodyWidth;
        throw BatchUsageError(std::string(body ? "--body: " : "--cut-width: ") +
                              quoted(body ? options.bodyText : options.cutWidthText) +
                              " is not " + e.requirement);
    }
}

// Checks the places the mower starts from or returns to against the picture itself: first that the
// station suits the lawn, then, when there is a body, that the whole disc fits there.
void checkBatchLawn(const BatchOptions& options, const LawnPicture& lawn)
{
    try {
        checkStationOnLawn(options.mower, lawn);
    } catch (const ESetupError& e) {
        // The station is read without a test, so this handler counts on checkStationOnLawn
        // throwing only when there is one.
        const PicturePixel& at = *options.mower.station;
        throw BatchUsageError("--dock: " +
                              quoted(std::to_string(at.x) + "," + std::to_string(at.y)) +
                              " is not " + e.requirement);
    }
    // A body must fit where the mower starts.
    if (!options.mower.bodyWidth)
        return;
    // The body's width in picture pixels: metres divided by the metres one pixel covers. A 20 m
    // lawn drawn 2000 pixels wide has 0.01 m a pixel, so a body of 0.5 m is 50 pixels across. The
    // cast keeps the inner division from depending on an integer width.
    const long double pixels =
        *options.mower.bodyWidth / (options.width / static_cast<long double>(lawn.width()));
    const ClearanceMap body(lawn, pixels);
    // An empty answer from placementFault means that the body fits; any other is worded to follow
    // "is not".
    const auto refuse = [&](const std::string& option, long long x, long long y) {
        const std::string fault = placementFault(lawn, &body, *options.mower.bodyWidth, x, y);
        if (!fault.empty())
            throw BatchUsageError(option + ": " + quoted(std::to_string(x) + "," + std::to_string(y)) +
                                  " is not " + fault);
    };
    // Checked even when --at gives another start, because the mower comes back to the station to
    // charge.
    if (options.mower.station)
        refuse("--dock", options.mower.station->x, options.mower.station->y);
    // Without a station the click is the start, so the default 0,0 is checked as well. With a
    // station and no --at, that default is never driven from and must not cause a refusal.
    if (options.atGiven || !options.mower.station)
        refuse("--at", options.atX, options.atY);
}

namespace {

// What a file is, whatever its name says: device and inode when it is
// there, else the real path of its folder and its name.
struct FileIdentity {
    // While false, the identity equals nothing, not even itself. Outputs not asked for, character
    // devices and names that cannot be resolved stay this way, so they never count as a clash.
    bool known = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;

    bool operator==(const FileIdentity& other) const
    {
        // A file that is there and one that is not cannot be the same, and the two kinds fill
        // different fields, so they must not be compared further.
        if (!known || !other.known || exists != other.exists)
            return false;
        return exists ? device == other.device && inode == other.inode : path == other.path;
    }
};

// stat follows symbolic links, and device and inode belong to the file rather than to a name, so a
// link, a hard link and a plain path to one file all give the same identity.
FileIdentity identify(const std::string& name)
{
    FileIdentity id;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        // A character device (/dev/null, a terminal) holds nothing to
        // overwrite: any number of outputs may be sent to one.
        if (S_ISCHR(st.st_mode))
            return id;
        id.known = id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    // For a file not there yet, only its folder can be resolved. "out/a.csv" gives "out/" and
    // "a.csv"; a bare "a.csv" gives "." and itself, so it matches "./a.csv". The slash stays with
    // the folder so that "/a.csv" resolves "/" and not an empty text.
    const auto slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return id;
    // With a null second argument realpath allocates the result itself, and the caller must free
    // it; the text is copied into `path` before that.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return id; // no such folder: opening the output will say so
    id.known = true;
    id.path = std::string(real) + "/" + base;
    std::free(real);
    return id;
}

} // namespace

// Refuses outputs that would overwrite the lawn or each other. It has to run before an output is
// opened, because by then the damage could be done, and readCommandLine calls it straight after
// parsing.
void checkBatchFiles(const BatchOptions& options)
{
    const std::vector<BatchOutput>& outputs = BatchOutputs;
    const auto name = [&options](const BatchOutput& output) -> const std::string& {
        return options.*output.file;
    };
    const FileIdentity lawn = identify(options.lawn);
    // Runs parallel to `outputs`, one entry each, so that an index serves both. An output not
    // asked for gets a default identity, which matches nothing.
    std::vector<FileIdentity> ids;
    for (const BatchOutput& output : outputs)
        ids.push_back(name(output).empty() ? FileIdentity{} : identify(name(output)));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (ids[i] == lawn)
            throw BatchUsageError(std::string(outputs[i].option) + " " +
                                  quoted(name(outputs[i])) + " is the lawn picture " +
                                  quoted(options.lawn));
        // Looking only at earlier entries compares each pair once and names the two options in the
        // table's order.
        for (std::size_t j = 0; j < i; ++j)
            if (ids[i] == ids[j])
                throw BatchUsageError(std::string(outputs[j].option) + " " +
                                      quoted(name(outputs[j])) + " and " + outputs[i].option +
                                      " " + quoted(name(outputs[i])) + " are the same file");
    }
}

namespace {

// `text` in lines of at most 80 characters, each indented by `indent`.
std::string wrapped(const std::string& text, std::size_t indent)
{
    // Fills lines greedily, word by word. Each line ends in a newline, the last included; an empty
    // text gives an empty result. A word too long for a line is not broken but stands alone and
    // runs past the limit.
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the blank before the word. With an indent of 18 and 55 characters in the line,
        // a word of 6 makes exactly 80 and stays; one of 7 makes 81 and starts a new line. The
        // test for an empty line prevents a blank line before an overlong word.
        if (!line.empty() && indent + line.size() + 1 + word.size() > 80) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty())
        out += std::string(indent, ' ') + line + "\n";
    return out;
}

} // namespace

std::string batchUsage()
{
    // The two markers between @ signs are filled in below. Each is followed directly by the next
    // option on its line, because the text put there ends in a newline and brings its own indent.
    // The defaults and limits in this text are typed by hand: a change to MaxPixelsLimit, for one,
    // has to be repeated here.
    std::string usage = R"(Usage: verdano-batch [OPTIONS] LAWN
Runs the mower on the lawn picture LAWN without a window, exactly as the window
would after a click, and prints one JSON line per run on standard output (and,
with several runs or strategies, a summary line after each strategy's runs).

  --width M       lawn width in metres (default 20)
  --speed V       speed in metres per second (default 0.5)
  --at X,Y        the placement click, whole picture pixels (default 0,0)
  --no-slope      slope off (it is on by default, as in the window)
  --seed N        seed of the first run, 0..4294967295 (default 5489, the window's
                  start-up seed)
  --steps N       run steps per run (default 1000000; with --until-days no
                  limit)
  --runs K        K runs with seeds N, N+1, ..., N+K-1, spread over the machine's
                  cores (default 1)
  --strategy LIST
@STRATEGIES@  --cut-width M   a round cutter M metres across, in place of the classic two
                  stamps; no wider than the lawn (--width) nor the body (--body)
  --body D        the mower's body, a disc D metres across: its centre goes only
                  where the whole disc lies on lawn and on the picture; the runs
                  add what it can reach and its shares are of the reachable lawn
  --lane-angle DEG[,DEG...]
                  the lanes' direction in degrees from the picture's x axis,
                  anticlockwise as seen on screen: 0 along the rows, 90 up and
                  down the columns (default 0); several: taken in turn, one a
                  session of mowing
  --edge-pass     before its strategy the mower drives once round the outline
                  of its part of the lawn and round every obstacle in it, the
                  cutter's edge along the boundary
  --turn-time S   a half-turn in place takes S seconds, smaller turns pro rata
                  (default 0: turns take no time); random turns at edges and
                  the lanes mower's turns alike
  --slope-drift DEG_PER_M
                  with the slope on, drift towards the bottom of the picture by
                  DEG degrees a metre driven, whatever the picture's resolution
                  (default: the classic 0.005 rad a step, a pixel)
  --battery RUN,CHARGE
                  a battery that mows RUN minutes and then charges CHARGE
                  minutes, each up to a year (525600): each run line gets its
                  charges and calendar time (accounting only without --dock;
                  the mower moves the same)
  --dock X,Y      a charging station at picture pixel X,Y, on lawn: a run
                  starts there (at --at when given) with a full battery; the
                  mower drives home the shortest way when its charge runs low
                  or its hours end, charges for CHARGE times the share used,
                  and goes out again
  --hours LIST    with --dock, the daily working hours, e.g. 09:00-17:00 or
                  09:00-12:00,14:00-18:00 (default: always); a run starts at
                  the first of them on day 1
  --until-days N  with --dock, end a run at the end of day N of the calendar
  --growth MM_PER_DAY
                  a lawn that grows: its grass grows MM mm a day above the
                  cutting height, 0.001..10000, and every cut sets it back;
                  a run starts with all of it at the tolerance, lasts --days
                  calendar days and reports each day's end: kept share, mean
                  and 99th percentile height, hours mowed; the lanes mower
                  starts its route over at its end
  --tolerance MM  with --growth, grass up to MM mm above the cut counts as
                  kept (default 10)
  --keep P        with --growth, a run keeps the lawn when at least P % of it
                  is kept at the end of each of its last 7 days (default 95)
  --days N        with --growth, a run lasts N calendar days (default 7)
  --capacity      with --growth, instead of the runs' lines: the largest lawn
                  (the picture's shape, its width searched to within 2 % from
                  --width, down to an eighth of it) that every seed keeps, for
                  each strategy, in m2 of lawn and metres wide
  --until-coverage P
                  end a run at the step that mows P % of the lawn (0 < P <= 100)
  --until-time H  end a run at the step that reaches H hours of simulated time
                  (with --dock, of mowing)
@OUTPUTS@  --max-pixels N  refuse lawn pictures of more than N pixels, 1..1000000000000
                  (default 100000000, a 100 x 100 m lawn at 1 cm)
  -h, --help      this usage
  --version       the program's version

Numbers use '.' as the decimal separator whatever the locale.
An output that is a device, a FIFO or a pipe is written straight into; one
that is standard output's own file (/dev/stdout) follows the report there.
Exit status: 0 when every run ended normally; 1 when the lawn cannot be read
or is too large, an output file cannot be written (checked before any run
starts; a file is replaced only once all of it is written, else the old one
stays), standard output is closed, memory runs out, or a run ended with an
error (its message on standard error, the other runs' lines still printed;
when no run ended normally, no output file is written); 2 for a bad option
or value (a cutter wider than the lawn is found once the lawn is read), or
for outputs that would overwrite each other or the lawn.
)";
    // The outputs' lines, each text indented under its option.
    std::string outputs = "  --every N       sampling interval in steps for --csv and --plot (default 10000)\n";
    for (const BatchOutput& output : BatchOutputs) {
        std::string head = std::string("  ") + output.option + " FILE";
        // Pads to column 18, where the descriptions start, but leaves at least one blank after a
        // long name. "  --csv FILE" has 12 characters and grows to 18; a head of 20 would become
        // 21.
        head.resize(std::max<std::size_t>(head.size() + 1, 18), ' ');
        std::string text = output.usage;
        // The next search starts 19 characters on, past the newline and the 18 blanks just put in.
        // Starting again at the same place would find that newline for ever.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 19))
            text.replace(at, 1, "\n" + std::string(18, ' '));
        outputs += head + text + "\n";
    }
    outputs += "  --fps F         the video's frames a second (default 25)\n"
               "  --video-seconds S\n"
               "                  the video's length in seconds (default 10)\n";
    // 9 is the length of the marker, and must change with it. Were the marker gone from the text,
    // find would return npos and replace would throw.
    usage.replace(usage.find("@OUTPUTS@"), 9, outputs);
    usage += studyUsage();
    std::string strategies = "how the mower drives, comma-separated, each over the same seeds "
                             "and placement in the order given:";
    // The names and descriptions come from the strategies' own table, so a new strategy shows up
    // in the help by itself. The first follows the colon after a blank, the others after a comma.
    for (Strategy strategy : Strategies)
        strategies += std::string(strategy == Strategies[0] ? " " : ", ") +
                      strategyName(strategy) + " (" + strategyDescription(strategy) + ")";
    // The help calls the first strategy of the table the default, so the default list in
    // BatchOptions has to agree with that order.
    strategies += std::string(" (default ") + strategyName(Strategies[0]) + ")";
    // 12 is this marker's length, and the indent of 18 lines the wrapped text up with the other
    // descriptions.
    usage.replace(usage.find("@STRATEGIES@"), 12, wrapped(strategies, 18));
    return usage;
}

// The short form that batchmain.cpp prints on standard error below a usage error's message, in
// place of the long help.
std::string batchUsageHint()
{
    return "Usage: verdano-batch [OPTIONS] LAWN  ('verdano-batch --help' lists the options)";
}

std::string batchVersion()
{
    return std::string("verdano-batch ") + VERDANO_VERSION;
}
