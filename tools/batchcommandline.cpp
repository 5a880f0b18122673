/*
 * Turns the batch's arguments into a BatchOptions and builds the usage text. parseBatchOptions
 * lets CLI11 pair options with their texts, reads the texts one by one through the small readers
 * above it, and then checks the options against each other; what is wrong with them is thrown as a
 * BatchUsageError that quotes the text given. When the lawn is a plan, the station checks are put
 * off until applyBatchPlan has taken over what the plan holds, so that call must follow before the
 * runs start. The options accepted, the suggestions for misspelt ones and much of the usage come
 * from the same tables, runSettings() and BatchOutputs.
 */
#include "tools/batchcommandline.h"

#include "lawnio/gardenplan.h"
#include "runs/batchoptions.h"

#include "runs/batchoutputs.h"
#include "runs/batchreport.h"
#include "runs/planlawn.h"
#include "runs/settings.h"
#include "tools/studycommand.h"

#include <CLI/CLI.hpp>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string inQuotes(const std::string& text)
{
    return "'" + text + "'";
}

// from_chars reads the C locale's format whatever the user's locale is, and
// takes the whole text or nothing.
template <typename Number>
bool readWhole(const std::string& text, Number& value)
{
    // Success needs both no error and the end reached: "12x" reads 12 but stops before the x, so
    // it is refused. from_chars skips no leading spaces and takes no leading plus sign.
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Tells two failures apart. "5m" stops early and is not a number; "1e99999" is read to its end but
// overflows, so it is a number out of range. "inf" and "nan" are accepted by from_chars and are
// caught by the isfinite test. Callers can therefore compare the result without thinking of NaN.
long double realValue(const std::string& option, const std::string& text)
{
    long double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw BatchUsageError(option + ": " + inQuotes(text) + " is not a number");
    // Infinities would flow through the clock without any error being raised.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        throw BatchUsageError(option + ": " + inQuotes(text) + " is not a finite number in range");
    return value;
}

// A number read, but out of the option's range: says what it must be.
void require(bool ok, const std::string& option, const std::string& text,
             const std::string& mustBe)
{
    if (!ok)
        throw BatchUsageError(option + ": " + inQuotes(text) + " is not " + mustBe);
}

// Splits at the commas and keeps the order given. The result holds at least one strategy and no
// strategy twice, because an unknown or repeated name throws.
std::vector<Strategy> strategyList(const std::string& text)
{
    std::vector<Strategy> strategies;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count is npos, which takes the rest of the text; the
        // subtraction would be meaningless there.
        const std::string name =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::optional<Strategy> strategy = strategyNamed(name);
        if (!strategy)
            throw BatchUsageError("--strategy: " + inQuotes(name) + " is not a strategy (" +
                                  strategyNames() + ")");
        if (std::find(strategies.begin(), strategies.end(), *strategy) != strategies.end())
            throw BatchUsageError("--strategy: " + inQuotes(name) + " is named twice in " +
                                  inQuotes(text));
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
    // The list has at least one item, so a caller may take front(). A trailing comma counts:
    // "0,90," gives "0", "90" and an empty item, which realValue then refuses.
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
    // Puts the core's error into the command line's terms. textOf is called only after a failure,
    // with the field at fault, so an option that sets two fields can quote the half that was
    // wrong.
    try {
        check();
    } catch (const ESetupError& e) {
        throw BatchUsageError(option + ": " + inQuotes(textOf(e.field)) + " is not " +
                              e.requirement);
    }
}

// Judges the setup as a whole, not just the field the option has set, and names `option` for
// whatever is found.
template <typename TextOf>
void checkMower(const MowerSetup& setup, const std::string& option, TextOf&& textOf)
{
    checkMowerWith([&] { checkMowerSetup(setup); }, option, textOf);
}

// Compares with '0' to '9' directly, so the locale has no say. An empty text is not digits, which
// the callers rely on for "-" and for a missing coordinate.
bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

// The checks run from the most telling message to the least: "-5" is negative, "1.5" is not a
// whole number, and a number beyond max is outside the range. "-x" fails the digits test after the
// sign and so falls through to the second message.
std::uint64_t wholeValue(const std::string& option, const std::string& text, std::uint64_t min,
                         std::uint64_t max)
{
    const std::string range = std::to_string(min) + ".." + std::to_string(max);
    if (!text.empty() && text[0] == '-' && isDigits(text.substr(1)))
        throw BatchUsageError(option + ": " + inQuotes(text) + " is negative (allowed: " + range +
                              ")");
    std::uint64_t value = 0;
    if (!isDigits(text))
        throw BatchUsageError(option + ": " + inQuotes(text) + " is not a whole number");
    // The text is all digits by now, so readWhole can fail only by overflow: 99999999999999999999
    // does not fit in 64 bits and is reported as outside the range like any other large number.
    if (!readWhole(text, value) || value < min || value > max)
        throw BatchUsageError(option + ": " + inQuotes(text) + " is outside " + range);
    return value;
}

// `text` is one half of the pair and `whole` the pair as typed, which the messages quote.
std::int32_t coordinate(const std::string& option, const std::string& text,
                        const std::string& whole)
{
    // The sign is taken off for the digits test alone; the number is read from the text with its
    // sign, so that -2147483648 fits.
    const std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    std::int32_t value = 0;
    if (!isDigits(digits))
        throw BatchUsageError(option + ": " + inQuotes(whole) + " is not two whole numbers X,Y");
    if (!readWhole(text, value))
        throw BatchUsageError(option + ": " + inQuotes(whole) +
                              " is outside the 32-bit range -2147483648..2147483647");
    return value;
}

// "X,Y" in whole picture pixels.
std::pair<std::int32_t, std::int32_t> point(const std::string& option, const std::string& value)
{
    // Splits at the first comma only. With "1,2,3" the second half is "2,3", which is not digits,
    // so a third number is refused by coordinate().
    const auto comma = value.find(',');
    if (comma == std::string::npos)
        throw BatchUsageError(option + ": " + inQuotes(value) + " is not two whole numbers X,Y");
    return {coordinate(option, value.substr(0, comma), value),
            coordinate(option, value.substr(comma + 1), value)};
}



// The options that need a lawn that grows, and those it leaves no room for.
void checkGrowth(const BatchOptions& options, bool toleranceGiven, bool keepGiven, bool daysGiven)
{
    // The options have defaults, so their values do not show whether they were typed; the caller
    // passes that in. When several were given, the first in this list is the one named. As
    // --capacity is in the list, the checks further down may take growth for granted.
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
    // What ends a run on a growing lawn is its days, so any other end that was set is refused, and
    // the first one found is named.
    if (const std::vector<const RunSetting*> ends = runEndsOn(options); !ends.empty())
        throw BatchUsageError(std::string(ends.front()->option) +
                              ": a lawn that grows runs --days days (default 7)");
    // The outputs are told apart by their member pointers, so an output added to the table is
    // refused here without further work.
    if (options.capacity)
        for (const BatchOutput& output : BatchOutputs)
            if (!(options.*output.file).empty() && output.file != &BatchOptions::plot)
                throw BatchUsageError(std::string(output.option) +
                                      ": --capacity writes no files but its --plot, it prints "
                                      "the largest lawn");
    // The classic stamps cut pixels: the answer would follow the resolution.
    if (options.capacity && !options.mower.cutWidth)
        throw BatchUsageError("--capacity: the classic stamps cut a number of pixels, not "
                              "metres, so the largest lawn would change with the picture's "
                              "resolution: give --cut-width M");
}

// The checks that need to know whether there is a station.
void checkStationOptions(const BatchOptions& options)
{
    // Only now is it known whether a station goes with the hours, and the
    // wires with their station and guide wire: the error names the option
    // of the setting at fault.
    try {
        // Run on the complete setup: in the middle of parsing, an option that belongs with this
        // one might simply not have been reached yet.
        checkMowerSetup(options.mower);
    } catch (const ESetupError& e) {
        using Field = ESetupError::Field;
        // The way home, the guide and the start points are written out again from the values read,
        // while the hours are quoted as typed. options.hoursText must therefore be filled in
        // before this check.
        const MowerSetup& m = options.mower;
        const std::string text = e.field == Field::WayHome     ? std::string(wayHomeName(m.wayHome))
                                 : e.field == Field::Guide       ? guideText(m.guide)
                                 : e.field == Field::StartPoints ? startPointsText(m.startPoints)
                                                                 : options.hoursText;
        // The row of the field at fault supplies the option's name. A field with no row, or a row
        // without an option, is put down to --hours.
        const RunSetting* setting = settingOfField(e.field);
        const std::string option = setting && !setting->option.empty() ? std::string(setting->option)
                                                                       : std::string("--hours");
        throw BatchUsageError(option + ": " + inQuotes(text) + " is not " + e.requirement);
    }
    if (options.untilDays && !options.mower.station)
        throw BatchUsageError("--until-days: calendar days need a charging station (--station)");
}

} // namespace

// Goes by the file name alone, without opening the file. It reads `lawn`, which parseBatchOptions
// sets near its end, so the parser itself asks isPlanFileName instead.
bool BatchOptions::lawnIsPlan() const
{
    return isPlanFileName(QString::fromStdString(lawn));
}

// The second half of the parsing for a plan. The plan must be applied first: hours or calendar
// days without --station are in order if the plan brings a station, and that can be judged only
// afterwards.
void applyBatchPlan(BatchOptions& options, const PlanPicture& plan)
{
    applyPlanToRun(options, plan);
    checkStationOptions(options);
}


namespace {

// The number of single-character edits that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // One row of the usual edit distance table is enough. After round i, row[j] is the number of
    // edits from the first i characters of `a` to the first j of `b`. At the start i is 0, so j
    // insertions are needed.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the value the previous round had at j - 1, which row[j - 1] no longer has once it
        // is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The least of deleting a character, inserting one, and replacing one, where the last
            // costs nothing if the two are equal. From "--run" to "--runs" the result is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The flags: options without a value.
const char* const Flags[] = {"--no-slope", "--edge-pass", "--capacity", "--quiet", "--version",
                             "--help"};
// The batch's own options with a value; the run's come from the settings table.
const char* const BatchValued[] = {"--runs",          "--max-pixels", "--fps",
                                   "--video-seconds", "--confidence", "--precision"};

// Every option the batch takes, for the nearest to one misspelt.
std::vector<std::string> knownOptions()
{
    // Also the list from which parseBatchOptions registers the options with a value. CLI11 throws
    // when a name is added twice, so such a name may come from just one of the tables. A flag may
    // stand both here and in the settings table, since flags are passed over there.
    std::vector<std::string> names(std::begin(Flags), std::end(Flags));
    names.insert(names.end(), std::begin(BatchValued), std::end(BatchValued));
    for (const RunSetting& setting : runSettings()) {
        if (!setting.option.empty())
            names.emplace_back(setting.option);
        // An alias is an option of its own to CLI11, so it needs its own entry.
        if (!setting.optionAlias.empty())
            names.emplace_back(setting.optionAlias);
    }
    for (const BatchOutput& output : BatchOutputs)
        names.emplace_back(output.option);
    return names;
}

} // namespace

// "unknown option '--until-coverag' (did you mean --until-coverage?)".
std::string unknownOption(const std::string& arg, const std::vector<std::string>& known)
{
    // The distance is measured without "=value", which would otherwise drown the likeness; the
    // message still quotes the argument in full.
    const std::string name = arg.substr(0, arg.find('='));
    std::string nearest;
    // The largest value there is, so the first option compared becomes the nearest. Of two equally
    // near, the earlier one stays. For "--until-coverag", 15 characters, up to 3 edits are
    // accepted; a name of two characters such as "-x" gets no suggestion.
    std::size_t best = std::string::npos;
    for (const std::string& option : known)
        if (const std::size_t d = editDistance(name, option); d < best) {
            best = d;
            nearest = option;
        }
    std::string message = "unknown option " + inQuotes(arg);
    // Near enough to be a slip of the keyboard, not another word.
    if (name.size() > 2 && best <= std::max<std::size_t>(2, name.size() / 4))
        message += " (did you mean " + nearest + "?)";
    return message;
}


// Makes "--name=value" into two arguments for the names in `valued`. Other arguments stay whole,
// so an unknown "--name=value" can be quoted as it was typed.
std::vector<std::string> splitInlineValues(const std::vector<std::string>& args,
                                           const std::vector<std::string>& valued)
{
    std::vector<std::string> split;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // What follows "--" is not an option, even if it looks like one, so it is copied
            // untouched together with the "--".
            split.insert(split.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        const auto eq = arg.find('=');
        // Cuts at the first '=' only: "--plot=a=b" becomes "--plot" and "a=b".
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos &&
            std::find(valued.begin(), valued.end(), arg.substr(0, eq)) != valued.end()) {
            split.push_back(arg.substr(0, eq));
            split.push_back(arg.substr(eq + 1));
        } else {
            split.push_back(arg);
        }
    }
    return split;
}

// Takes the arguments without the program's name. The work goes in three stages: CLI11 finds the
// options, the loop over `order` reads their values, and the checks after it compare options with
// each other. The loop must be done before those checks, because an option's partner may come
// later on the command line.
BatchOptions parseBatchOptions(const std::vector<std::string>& args)
{
    BatchOptions options;
    std::string hoursText;
    std::set<std::string> given; // the options with a value that were given
    const std::vector<std::string> known = knownOptions();

    // CLI11 finds the options and their values; each value is read below,
    // as a study reads it. A flag takes no value, not even "--flag=yes".
    for (const std::string& arg : args) {
        // After "--" an argument such as "--quiet=yes" is a file name, not a misused flag.
        if (arg == "--")
            break;
        for (const char* flag : Flags)
            if (arg.rfind(std::string(flag) + "=", 0) == 0)
                throw BatchUsageError(unknownOption(arg, known));
    }
    // Flags are in `known` too, but any flag with a '=' has been refused above, so what gets split
    // here are options with a value.
    const std::vector<std::string> split = splitInlineValues(args, known);
    CLI::App app("verdano-batch");
    // Without arguments this removes CLI11's own help flag, which would leave the parse by an
    // exception. -h and --help are then added as plain flags.
    app.set_help_flag();
    // Unknown options are collected instead of thrown, so that the error can come from
    // unknownOption with its suggestion.
    app.allow_extras();
    // CLI11 keeps a reference to each text and writes to it during the parse. Entries of a map
    // stay where they are as others are added; in a vector they could move.
    std::map<std::string, std::string> values;
    for (const std::string& name : known) {
        if (std::find(std::begin(Flags), std::end(Flags), name) != std::end(Flags))
            continue;
        const RunSetting* setting = settingOfOption(name);
        if (setting && setting->valueName.empty())
            continue; // a flag of the table (--edge-pass, --no-slope)
        // An option given twice is not an error: its last value counts.
        app.add_option(name, values[name])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    // The option turns a setting off, so it cannot be bound to options.slope directly as the other
    // flags are to theirs.
    bool noSlope = false;
    app.add_flag("--no-slope", noSlope);
    app.add_flag("--edge-pass", options.mower.edgePass);
    app.add_flag("--capacity", options.capacity);
    app.add_flag("--quiet", options.quiet);
    // A list, although just one lawn is allowed: a second one is then seen and can be named in the
    // error.
    std::vector<std::string> lawns;
    app.add_option("LAWN", lawns);
    try {
        // CLI11's parse of a vector takes the arguments from the back, so they must be handed over
        // in reverse.
        std::vector<std::string> reversed(split.rbegin(), split.rend());
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // ArgumentMismatch is a ParseError, so its handler has to come first. The option's name is
        // the part of CLI11's message before the colon.
        const std::string what = e.what();
        throw BatchUsageError("option " + inQuotes(what.substr(0, what.find(':'))) +
                              " needs a value");
    } catch (const CLI::ParseError& e) {
        throw BatchUsageError(e.what());
    }
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            throw BatchUsageError(unknownOption(extra, known));
    if (noSlope)
        options.slope = false;

    // Each option's value in the order given; the last of one given twice.
    const std::vector<CLI::Option*> order = app.parse_order();
    // parse_order lists an option once for each time it was given. Passing over all but the last
    // handles each option once, at its last place: "--seed 1 --runs 3 --seed 2" reads --runs, then
    // --seed with 2.
    for (std::size_t at = 0; at < order.size(); ++at) {
        if (std::find(order.begin() + static_cast<std::ptrdiff_t>(at) + 1, order.end(),
                      order[at]) != order.end())
            continue;
        // `values` has an entry for each option with a value, given or not, so a name missing from
        // it is a flag or LAWN.
        const std::string name = order[at]->get_name();
        const auto found = values.find(name);
        if (found == values.end())
            continue; // a flag, or the lawn
        const std::string& value = found->second;
        const RunSetting* setting = settingOfOption(name);
        // This is the end iterator for options that are not outputs; the last branch below is the
        // one that uses it.
        const auto output =
            std::find_if(BatchOutputs.begin(), BatchOutputs.end(),
                         [&name](const BatchOutput& o) { return name == o.option; });

        given.insert(name);
        // Kinds marked Other have a reader of their own below, and --lane-angle is kept out
        // because it may hold a list. The limits of a whole number are converted to unsigned, so
        // its row must not have negative ones.
        if (setting && setting->kind != SettingKind::Other && name != "--lane-angle") {
            // A number setting: read as the study reads it, within its row's limits.
            const long double x =
                setting->kind == SettingKind::Real
                    ? realValue(name, value)
                    : static_cast<long double>(wholeValue(
                          name, value, static_cast<std::uint64_t>(setting->min),
                          static_cast<std::uint64_t>(setting->max)));
            try {
                applySetting(*setting, options, x);
            } catch (const SettingError& e) {
                throw BatchUsageError(name + ": " + inQuotes(value) + " is not " + e.what());
            }
            // Kept as typed, for the message when the cutter turns out not to go with the body
            // after all options are read.
            if (name == "--cut-width")
                options.cutWidthText = value;
            // A width equal to the default cannot be told from one not given, and with a plan a
            // given one is refused.
            if (name == "--width")
                options.widthGiven = true;
            if (name == "--resolution")
                options.resolutionGiven = true;
            if (name == "--body")
                options.bodyText = value;
        } else if (name == "--at") {
            std::tie(options.atX, options.atY) = point(name, value);
            options.atGiven = true;
        } else if (name == "--station" || name == "--dock") {
            // Both names set the same field. To CLI11 they are separate options, so if both are
            // given the later one wins; its name is remembered along with the value.
            options.stationOption = name;
            const auto [x, y] = point(name, value);
            options.mower.station = PicturePixel{x, y};
        } else if (name == "--hours") {
            const std::optional<WorkingHours> hours = WorkingHours::parse(value);
            if (!hours)
                throw BatchUsageError("--hours: " + inQuotes(value) + " is not working hours " +
                                      WorkingHours::format());
            options.mower.hours = *hours;
            // The station check quotes the hours much later, when just the parsed form would be
            // left.
            hoursText = value;
        } else if (name == "--start-day") {
            // The text of the error comes from the option's row in the settings table, so this
            // option, like the ones below that use setting->type, must keep its row there.
            const std::optional<int> day = WorkingHours::weekdayNamed(value);
            if (!day)
                throw BatchUsageError("--start-day: " + inQuotes(value) + " is not " +
                                      std::string(setting->type));
            options.mower.startDay = *day;
        } else if (name == "--way-home") {
            const std::optional<WayHome> way = wayHomeNamed(value);
            if (!way)
                throw BatchUsageError("--way-home: " + inQuotes(value) + " is not " +
                                      std::string(setting->type));
            options.mower.wayHome = *way;
        } else if (name == "--boundary-direction") {
            if (value != "left" && value != "right")
                throw BatchUsageError("--boundary-direction: " + inQuotes(value) + " is not " +
                                      std::string(setting->type));
            // The sense turns over here: "right" sets the field and "left" clears it.
            options.mower.boundaryLawnOnTheLeft = value == "right";
        } else if (name == "--guide") {
            // Only the form of the list is judged here. Whether the wire goes with the rest of the
            // setup is left to checkStationOptions.
            const std::optional<std::vector<PicturePixel>> guide = readGuide(value);
            if (!guide)
                throw BatchUsageError("--guide: " + inQuotes(value) + " is not " +
                                      std::string(setting->type));
            options.mower.guide = *guide;
        } else if (name == "--start-points") {
            const std::optional<std::vector<StartPoint>> points = readStartPoints(value);
            if (!points)
                throw BatchUsageError("--start-points: " + inQuotes(value) + " is not " +
                                      std::string(setting->type));
            options.mower.startPoints = *points;
        } else if (name == "--runs") {
            // At most 2^32 runs, one for each 32-bit seed, which fits only from seed 0. The last
            // check in this function weighs the count against the seed: from seed 4294967290, 6
            // runs end exactly at 4294967295 and 7 are refused.
            options.runs = wholeValue(name, value, 1, std::uint64_t{1} << 32);
        } else if (name == "--confidence") {
            options.capacityConfidence = realValue(name, value);
            require(options.capacityConfidence > 0 && options.capacityConfidence <= 1, name,
                    value, "a share above 0 and at most 1");
        } else if (name == "--precision") {
            // Typed as a percentage and stored as a share, so 5 becomes 0.05 and the upper limit
            // is 1.
            options.capacityPrecision = realValue(name, value) / 100;
            require(options.capacityPrecision > 0 && options.capacityPrecision <= 1, name, value,
                    "a percentage above 0 and at most 100");
        } else if (name == "--max-pixels") {
            options.maxPixels = static_cast<std::int64_t>(wholeValue(name, value, 1, MaxPixelsLimit));
        } else if (name == "--strategy") {
            options.strategies = strategyList(value);
        } else if (name == "--lane-angle") {
            // One angle, or several taken in turn, a session each.
            std::vector<long double> angles;
            for (const std::string& text : listItems(value))
                angles.push_back(realValue(name, text));
            // The first angle is set in either case, and the list is filled only when there are
            // several. "0,90" gives the angle 0 and the list 0, 90; "45" gives the angle 45 and an
            // empty list.
            options.mower.laneAngleDegrees = angles.front();
            options.mower.laneAnglesDegrees.clear();
            if (angles.size() > 1)
                options.mower.laneAnglesDegrees = angles;
            // The whole list is quoted, whichever of its angles is out of range.
            checkMower(options.mower, name, [&](auto) { return value; });
        } else if (name == "--battery") {
            const auto comma = value.find(',');
            // Exactly one comma is wanted; a second is caught here, before the halves are read as
            // numbers.
            if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos)
                throw BatchUsageError("--battery: " + inQuotes(value) +
                                      " is not two numbers RUN,CHARGE (minutes)");
            const std::string run = value.substr(0, comma);
            const std::string charge = value.substr(comma + 1);
            Battery battery;
            battery.run = realValue(name, run);
            battery.charge = realValue(name, charge);
            options.mower.battery = battery;
            // Quotes the half at fault: the charge if that field failed, otherwise the run.
            checkMower(options.mower, name, [&](ESetupError::Field field) {
                return field == ESetupError::Field::BatteryCharge ? charge : run;
            });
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
            throw BatchUsageError("option " + inQuotes(name) + " needs a file name");
        } else {
            // What gets here is taken to be an output, and `output` is used without a test. A new
            // option with a value needs a branch of its own further up, or it would arrive with
            // the end iterator.
            if (output->refuse)
                if (const std::string refusal = output->refuse(value); !refusal.empty())
                    throw BatchUsageError(refusal);
            options.*output->file = value;
        }
    }

    // Comes before the checks between options, so "--help" works without a lawn. A value that
    // cannot be read has thrown by now, even with --help.
    if (options.help || options.version)
        return options;
    // A plan may hold the station: the checks that need one wait for it.
    const bool plan =
        lawns.size() == 1 && isPlanFileName(QString::fromStdString(lawns.front()));
    // Taken from the names and not from the values, since a typed value may equal the default.
    const bool stepsGiven = given.count("--steps") > 0;
    const bool toleranceGiven = given.count("--tolerance") > 0;
    const bool keepGiven = given.count("--keep") > 0;
    const bool daysGiven = given.count("--days") > 0;
    const bool runsGiven = given.count("--runs") > 0;
    const bool capacityGiven = given.count("--confidence") > 0 || given.count("--precision") > 0;
    if (options.mower.slopeDrift && !options.slope)
        throw BatchUsageError("--slope-drift: the slope is off (--no-slope): a drift needs it on");
    // Only now is it known whether the cutter fits in the body.
    if (options.mower.bodyWidth && options.mower.cutWidth) {
        // A setup with just these two fields set, so that a fault in some other field is not put
        // down to --cut-width.
        MowerSetup cutAndBody;
        cutAndBody.cutWidth = options.mower.cutWidth;
        cutAndBody.bodyWidth = options.mower.bodyWidth;
        checkMower(cutAndBody, "--cut-width", [&](auto) { return options.cutWidthText; });
    }
    // Must come before checkStationOptions, which quotes this text.
    options.hoursText = hoursText;
    if (!plan)
        checkStationOptions(options);
    // The days end the runs, not the default number of steps.
    if (options.untilDays && !stepsGiven)
        options.steps = std::numeric_limits<std::uint64_t>::max();
    // Needs the flags from `given`. Once it has passed, --capacity implies a lawn that grows and a
    // cut width.
    checkGrowth(options, toleranceGiven, keepGiven, daysGiven);
    if (capacityGiven && !options.capacity)
        throw BatchUsageError("--confidence and --precision go with --capacity");
    // The most seeds the search spends at one area.
    if (options.capacity && !runsGiven)
        options.runs = 64;
    // Here too the days end the runs, so the default number of steps must not cut them short.
    if (options.grows() && !stepsGiven)
        options.steps = std::numeric_limits<std::uint64_t>::max();
    if (lawns.empty())
        throw BatchUsageError("no LAWN picture given");
    if (lawns.size() > 1)
        throw BatchUsageError("more than one LAWN picture given: " + inQuotes(lawns[0]) + ", " +
                              inQuotes(lawns[1]));
    // Set only once it is certain that there is exactly one lawn.
    options.lawn = lawns[0];
    // A picture takes its scale from --width and a plan from --resolution, so each of the two is
    // refused with the other kind of lawn.
    if (plan && options.widthGiven)
        throw BatchUsageError("--width: the plan " + inQuotes(options.lawn) +
                              " gives the lawn's size; --resolution sets its metres a pixel");
    if (!plan && options.resolutionGiven)
        throw BatchUsageError("--resolution: only for a plan (a LAWN ending .geojson or .json)");
    if (!plan && !options.route.empty())
        throw BatchUsageError("--route: only for a plan (a LAWN ending .geojson or .json)");
    // The search draws the plan at each area: its own station, start and
    // guide wire scale with it.
    if (plan && options.capacity)
        for (const char* option : {"--station", "--dock", "--at", "--guide"})
            if (given.count(option))
                throw BatchUsageError(std::string(option) +
                                      ": with a plan, --capacity takes the plan's own");
    // Seeds are 32-bit: a batch that would wrap round to seed 0 is refused.
    if (options.runs - 1 > std::numeric_limits<std::uint32_t>::max() - options.seed)
        throw BatchUsageError("--runs " + std::to_string(options.runs) + " from --seed " +
                              std::to_string(options.seed) + " goes past seed 4294967295");
    return options;
}


namespace {

// `text` in lines of at most 80 characters, each indented by `indent`.
std::string wrapped(const std::string& text, std::size_t indent)
{
    // Fills each line with as many words as fit, breaking at spaces only. An empty text gives an
    // empty result, without a line end.
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. With an indent of 18, a line of 55 characters takes
        // a word of 6, which makes 80, but not one of 7. A word too long for any line still goes
        // on one of its own, because an empty line is not broken.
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

// The fixed text has marks where the tables' lines go. Each mark must stay in the text: if find()
// came back empty-handed, replace() would throw.
std::string batchUsage()
{
    std::string usage = R"(Usage: verdano-batch [OPTIONS] LAWN
Runs the mower on the lawn picture LAWN without a window, exactly as the window
would after a click, and prints one JSON line per run on standard output (and,
with several runs or strategies, a summary line after each strategy's runs).
A LAWN ending .geojson or .json is a garden plan (GeoJSON, longitude and
latitude or "units": "m"), drawn at --resolution; its station and start are
the run's unless --station and --at are given.

@SETTINGS@  --runs K        K runs with seeds N, N+1, ..., N+K-1, spread over the machine's
                  cores (default 1)
  --capacity      with --growth and --cut-width, instead of the runs' lines:
                  for each strategy the largest lawn of the picture's shape
                  (its width scaled from --width, down to an eighth of it)
                  that at least --confidence of the runs keep, with bounds
                  from the 95 % intervals of the shares kept at each area
                  tried, the curve of them, and m2 per working hour; a pixel
                  is made at most a fifth of the cut width; --runs K: the
                  most seeds at one area (default 64; lanes: one); --plot
                  FILE draws the curve
  --confidence Q  with --capacity, the share of runs that must keep the lawn,
                  0 < Q <= 1 (default 0.9)
  --precision P   with --capacity, seeds and areas are added until the bounds
                  lie within P % of the area (default 5)
  --quiet         no progress bar or line on standard error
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
when no run ended normally, no output file is written), or --capacity
finds no answer (nothing kept, or every lawn tried kept: the line says why);
2 for a bad option
or value (a cutter wider than the lawn is found once the lawn is read), or
for outputs that would overwrite each other or the lawn.
)";
    // The outputs' lines, each text indented under its option.
    std::string outputs;
    for (const BatchOutput& output : BatchOutputs) {
        std::string head = std::string("  ") + output.option + " FILE";
        // Texts start in column 18. An option too long for that still gets one space after it.
        head.resize(std::max<std::size_t>(head.size() + 1, 18), ' ');
        std::string text = output.usage;
        // A line break becomes a break and 18 spaces, 19 characters in all, so the search goes on
        // behind them.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 19))
            text.replace(at, 1, "\n" + std::string(18, ' '));
        outputs += head + text + "\n";
    }
    outputs += "  --fps F         the video's frames a second (default 25)\n"
               "  --video-seconds S\n"
               "                  the video's length in seconds (default 10)\n";
    // The 9 is the length of the mark; the 10 and the 12 further down are likewise and must change
    // with their marks.
    usage.replace(usage.find("@OUTPUTS@"), 9, outputs);
    usage += studyUsage();
    std::string strategies;
    // The first strategy in the table gets no comma before it and is the one named as the default
    // at the end.
    for (Strategy strategy : Strategies)
        strategies += std::string(strategy == Strategies[0] ? "" : ", ") +
                      strategyName(strategy) + " (" + strategyDescription(strategy) + ")";
    strategies += std::string(" (default ") + strategyName(Strategies[0]) + ")";
    // The run's settings, each from its row: the option, its value's name
    // and its text.
    std::string settings;
    for (const RunSetting& setting : runSettings()) {
        // A row without an option cannot be typed, and one without a text has nothing to show. The
        // second test also protects body.substr(18) below, which would throw on an empty body.
        if (setting.option.empty() || setting.usage.empty())
            continue;
        std::string head = "  " + std::string(setting.option) +
                           (setting.valueName.empty() ? "" : " " + std::string(setting.valueName));
        std::string text(setting.usage);
        if (const auto at = text.find("@STRATEGIES@"); at != std::string::npos)
            text.replace(at, 12, strategies);
        // A head that leaves no space before column 18 gets a line to itself, with the text under
        // it. Otherwise it is padded to 18 and takes the place of the first line's indent, which
        // substr(18) cuts off.
        if (head.size() + 1 > 18) {
            settings += head + "\n" + wrapped(text, 18);
        } else {
            head.resize(18, ' ');
            const std::string body = wrapped(text, 18);
            settings += head + body.substr(18);
        }
    }
    usage.replace(usage.find("@SETTINGS@"), 10, settings);
    return usage;
}

void quietQt()
{
    // Installed for the whole process. Debug, info and warning messages are dropped, while
    // critical and fatal ones are printed as the batch's own errors. Qt takes a plain function
    // pointer here, so the lambda must not capture anything.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            printBatchError(text.toLocal8Bit().toStdString());
    });
}

std::string batchUsageHint()
{
    return "Usage: verdano-batch [OPTIONS] LAWN  ('verdano-batch --help' lists the options)";
}

std::string batchVersion()
{
    return std::string("verdano-batch ") + VERDANO_VERSION;
}
