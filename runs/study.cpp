/*
 * Turns the TOML text of a study into the list of runs it stands for, refusing anything doubtful
 * with its place in the file. Parsing reads each setting's values into functions that change a run
 * and groups them into one dimension per setting; a run is built only when its index is asked for.
 * Limits, duplicates, plans and the rules between settings are checked before the study is
 * returned, in an order that matters: values before plans, and plans before the rules that see
 * what a plan gave. The key made from a run's inputs ties the parts together: it finds repeated
 * values and leads from a run back to its line in the file.
 */
#include "runs/study.h"

#include "lawnio/gardenplan.h"
#include "lawnio/lawnfile.h"
#include "runs/batchreport.h"
#include "runs/planlawn.h"
#include "runs/settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <type_traits>
#include <unistd.h>

namespace {

// A value the study cannot take, and the part of the file that says it.
struct Refusal {
    Refusal(std::string message, const toml::node* node, std::string subkey = {})
        : message(std::move(message)), node(node), subkey(std::move(subkey))
    {
    }
    std::string message;
    // Not owned: points into the tree parseStudy parsed, so a Refusal must be caught while that
    // tree lives. When null, parseStudy reports the position of the whole setting instead.
    const toml::node* node;
    std::string subkey; // "run" in battery = {run = ...}
};

// Sets one setting of a run.
using Apply = std::function<void(RunSpec&)>;

// One value of a setting as written in the file, with what the readers need
// to check it and to read it exactly.
class Value {
public:
    // Keeps references to the node and the folder and a view of the text, so a Value must not
    // outlive parseStudy's arguments and tree. The functions the readers return therefore capture
    // copies of what they read, never the Value itself.
    Value(const toml::node& node, std::string_view text, const std::string& folder)
        : node_(node), text_(text), folder_(folder)
    {
    }
    const toml::node& node() const { return node_; }
    const std::string& folder() const { return folder_; }
    Value child(const toml::node& node) const { return Value(node, text_, folder_); }

    // The value as written, for messages.
    std::string shown() const
    {
        // The file's own characters come first, so that a message shows 0.10 where the file has
        // 0.10. A value without a known position, or one spread over several lines, is printed by
        // toml++ instead.
        const std::string_view source = sourceText();
        if (!source.empty())
            return std::string(source);
        std::ostringstream out;
        node_.visit([&](const auto& v) { out << v; });
        return out.str();
    }

    // The type test has to come first: value<std::string>() is dereferenced, and it is empty for a
    // node that is no string.
    bool isNone() const { return node_.is_string() && *node_.value<std::string>() == "none"; }

    // A number, integer or float. A float is read from the file's own digits
    // in 80 bits, as the command line reads it: 0.1 here is the 0.1 of
    // --cut-width 0.1, not the nearest double.
    long double real(const std::string& what) const
    {
        // An integer is accepted wherever a real is wanted, so 1 and 1.0 both do. The 64-bit
        // mantissa of an 80-bit number holds every 64-bit integer exactly.
        if (const auto* i = node_.as_integer())
            return static_cast<long double>(i->get());
        const auto* f = node_.as_floating_point();
        if (!f)
            throw Refusal{shown() + " is not " + what, &node_};
        // TOML itself allows inf and nan as floats, so they get this far and have to be refused
        // here.
        if (!std::isfinite(f->get()))
            throw Refusal{shown() + " is not a finite number", &node_};
        std::string digits;
        // TOML allows underscores between digits and a leading plus, and from_chars takes neither:
        // +1_000.5 has to become 1000.5 before it is read.
        for (const char c : sourceText())
            if (c != '_')
                digits += c;
        if (!digits.empty() && digits[0] == '+')
            digits.erase(0, 1);
        long double value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must have been consumed. A partial match would mean the text is not just
        // this number, and then the double that toml++ read is the better answer.
        if (ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(value))
            return value;
        return f->get(); // no usable source text: the double toml++ read
    }

    std::int64_t integer(const std::string& what) const
    {
        // Only a TOML integer will do: 3.0 is a float and is refused, although its value is whole.
        if (const auto* i = node_.as_integer())
            return i->get();
        throw Refusal{shown() + " is not " + what, &node_};
    }

    std::string string(const std::string& what) const
    {
        if (const auto* s = node_.as_string())
            return s->get();
        throw Refusal{shown() + " is not " + what, &node_};
    }

    bool boolean(const std::string& what) const
    {
        if (const auto* b = node_.as_boolean())
            return b->get();
        throw Refusal{shown() + " is not " + what, &node_};
    }

    // The fields of an inline table, each checked against `known`.
    std::vector<std::pair<std::string, Value>> table(const std::vector<std::string>& known,
                                                     const std::string& what) const
    {
        // Gives the fields that are present in the order toml++ iterates the table, not in that of
        // `known`. Missing fields are not reported here, so callers note for themselves which ones
        // they saw. An unknown field is refused with its name as subkey, which makes the message
        // read like battery.foo.
        const auto* t = node_.as_table();
        if (!t)
            throw Refusal{shown() + " is not " + what, &node_};
        std::vector<std::pair<std::string, Value>> fields;
        for (const auto& [key, node] : *t) {
            const std::string name(key.str());
            if (std::find(known.begin(), known.end(), name) == known.end())
                throw Refusal{"unknown key (known: " + joined(known) + ")", &node, name};
            fields.emplace_back(name, child(node));
        }
        return fields;
    }

    static std::string joined(const std::vector<std::string>& names)
    {
        std::string out;
        for (const auto& n : names)
            out += (out.empty() ? "" : ", ") + n;
        return out;
    }

private:
    // The bytes of the file the value came from, empty when unknown.
    std::string_view sourceText() const
    {
        // A line of 0 means toml++ recorded no position. Only values on a single line are cut out
        // of the text; the end position is taken as the one just after the value's last character.
        const toml::source_region& region = node_.source();
        if (region.begin.line == 0 || region.end.line != region.begin.line)
            return {};
        const std::size_t from = offsetOf(region.begin);
        const std::size_t to = offsetOf(region.end);
        if (from == std::string_view::npos || to == std::string_view::npos || to < from)
            return {};
        return text_.substr(from, to - from);
    }

    // Lines and columns count characters from 1; the file is UTF-8.
    std::size_t offsetOf(const toml::source_position& at) const
    {
        std::size_t i = 0;
        for (std::uint32_t line = 1; line < at.line; ++line) {
            i = text_.find('\n', i);
            if (i == std::string_view::npos)
                return i;
            ++i;
        }
        for (std::uint32_t column = 1; column < at.column; ++column) {
            if (i >= text_.size() || text_[i] == '\n')
                return std::string_view::npos;
            // A character is one lead byte and the continuation bytes after it, those of the form
            // 10xxxxxx. Skipping them together keeps a non-ASCII character earlier on the line, in
            // a quoted key for instance, from shifting the offset.
            ++i;
            while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80)
                ++i;
        }
        return i;
    }

    const toml::node& node_;
    std::string_view text_;
    const std::string& folder_;
};

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Why `name` cannot name a file, or empty: a NUL byte (which TOML's
// "\u0000" puts in a string) would end the name there, and another file
// would be read.
std::string fileNameFault(const std::string& name)
{
    // The text before the NUL is all that is shown, since a system call given the name would stop
    // there too.
    const auto nul = name.find('\0');
    if (nul == std::string::npos)
        return {};
    return "the name holds a NUL byte (after " + quoted(name.substr(0, nul)) +
           "), which no file name can hold";
}

// Reads both spellings into the same pair of minutes: "60,45" and {run = 60, charge = 45} each
// give a run of 60 and a charge of 45. The run time must be above 0, while a charge time of 0 is
// allowed. "none" has to be dealt with before the call, because here it is refused as a text
// without a comma.
Battery readBattery(const Value& v)
{
    const std::string what = "a battery: \"RUN,CHARGE\" or {run = RUN, charge = CHARGE} "
                             "in minutes, or \"none\"";
    Battery battery;
    if (v.node().is_string()) {
        const std::string text = v.string(what);
        const auto comma = text.find(',');
        // The part must be a number from end to end. from_chars skips no blanks, so "60, 45" is
        // refused for the space before 45.
        const auto number = [&](const std::string& part, long double& out) {
            const char* end = part.data() + part.size();
            const auto [ptr, ec] = std::from_chars(part.data(), end, out);
            if (part.empty() || ptr != end || ec != std::errc() || !std::isfinite(out))
                throw Refusal{v.shown() + " is not " + what, &v.node()};
        };
        // Exactly one comma: none leaves no charge time, and a second one would leave a part too
        // many.
        if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
            throw Refusal{v.shown() + " is not " + what, &v.node()};
        number(text.substr(0, comma), battery.run);
        number(text.substr(comma + 1), battery.charge);
        if (!(battery.run > 0))
            throw Refusal{v.shown() + ": the run time is not above 0 minutes", &v.node()};
        if (!(battery.charge >= 0))
            throw Refusal{v.shown() + ": the charge time is below 0 minutes", &v.node()};
        return battery;
    }
    // A battery needs both times, and a table may lack either, so the flags record which were
    // given. The fields' values cannot tell, because Battery has values of its own before anything
    // is read.
    bool run = false, charge = false;
    for (const auto& [name, field] : v.table({"run", "charge"}, what)) {
        if (name == "run") {
            battery.run = field.real("a run time in minutes");
            if (!(battery.run > 0))
                throw Refusal{field.shown() + " is not a run time above 0 minutes", &field.node(),
                              name};
            run = true;
        } else {
            battery.charge = field.real("a charge time in minutes");
            if (!(battery.charge >= 0))
                throw Refusal{field.shown() + " is not a charge time of 0 minutes or more",
                              &field.node(), name};
            charge = true;
        }
    }
    // An empty table is reported as lacking run, the first of the two to be missed.
    if (!run || !charge)
        throw Refusal{v.shown() + " lacks " + (run ? "charge" : "run") + " (minutes)", &v.node()};
    return battery;
}

// [X, Y] in whole pixels, each within 32 bits as the command line takes them.
std::pair<std::int32_t, std::int32_t> readPixel(const Value& v, const std::string& what)
{
    const auto* pair = v.node().as_array();
    if (!pair || pair->size() != 2)
        throw Refusal{v.shown() + " is not " + what, &v.node()};
    std::int32_t xy[2];
    for (int i = 0; i < 2; ++i) {
        const Value c = v.child(*pair->get(static_cast<std::size_t>(i)));
        const std::int64_t n = c.integer(what);
        // The range is tested on the 64-bit number, before the cast, which would otherwise change
        // a number too large into some other pixel.
        if (n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max())
            throw Refusal{c.shown() + " is outside -2147483648..2147483647", &c.node()};
        xy[i] = static_cast<std::int32_t>(n);
    }
    return {xy[0], xy[1]};
}

// Far more runs than a study of any cluster takes; beyond it the list of
// runs would fill memory before anything ran.
constexpr std::uint64_t MaxRuns = 100000000;

// A seed, or a range of them as one value: a range of 10^8 seeds is held
// as its first seed and count.
StudyRuns::Values readSeeds(const Value& v, std::int64_t& first, std::int64_t& count)
{
    // Gives one entry of a dimension that covers `count` runs, and also hands back first and
    // count, with which parseStudy looks for overlaps. A plain seed is a range of 1. In a table,
    // count is required and first is optional, falling back on the seed a RunSpec starts with.
    constexpr std::int64_t last = std::numeric_limits<std::uint32_t>::max();
    const std::string what = "a seed 0..4294967295 or a range {first = N, count = K}";
    if (v.node().is_integer()) {
        const std::int64_t seed = v.integer(what);
        if (seed < 0 || seed > last)
            throw Refusal{v.shown() + " is not " + what, &v.node()};
        first = seed;
        count = 1;
    } else {
        first = RunSpec{}.seed;
        std::optional<std::int64_t> given;
        for (const auto& [name, field] : v.table({"first", "count"}, what)) {
            if (name == "first") {
                first = field.integer("a whole number 0..4294967295");
                if (first < 0 || first > last)
                    throw Refusal{field.shown() + " is not a seed 0..4294967295", &field.node(), name};
            } else {
                given = field.integer("a whole number of seeds");
                if (*given < 1)
                    throw Refusal{field.shown() + " is not a count of 1 or more", &field.node(), name};
            }
        }
        if (!given)
            throw Refusal{v.shown() + " lacks count (how many seeds)", &v.node()};
        if (static_cast<std::uint64_t>(*given) > MaxRuns)
            throw Refusal{v.shown() + " is more than " + std::to_string(MaxRuns) + " runs", &v.node()};
        // Written as a difference so that no sum can overflow. The last seed is first + count - 1:
        // from 4294967290 there are 6 seeds left, so a count of 6 passes (5 > 5 is false) and a
        // count of 7 is refused.
        if (*given - 1 > last - first)
            throw Refusal{v.shown() + " goes past seed 4294967295", &v.node()};
        count = *given;
    }
    // The checks above keep base + i within 32 bits for each i below count, so the addition does
    // not wrap round to seed 0.
    const auto base = static_cast<std::uint32_t>(first);
    return {static_cast<std::uint64_t>(count), [base](RunSpec& r, std::uint64_t i) {
                r.seed = base + static_cast<std::uint32_t>(i);
            }};
}

// The readers of the settings whose values have a syntax of their own; a
// setting of a number is read from its row of runSettings() alone.
struct Reader {
    std::string_view key;
    // Checks one value and returns the functions that set it, or throws a Refusal. Each function
    // returned counts as a value of its own in the study.
    std::vector<Apply> (*read)(const Value&);
};

// Looked up by the current spelling of the key, so an alias needs no row here. The functions
// returned hold copies of the values, because they are called long after the TOML tree is gone,
// each time a run is built.
const Reader readers[] = {
    {"lawns",
     [](const Value& v) -> std::vector<Apply> {
         const std::string lawn = v.string("a lawn picture's file name");
         if (lawn.empty())
             throw Refusal{"an empty file name is not a lawn picture", &v.node()};
         if (const std::string fault = fileNameFault(lawn); !fault.empty())
             throw Refusal{fault, &v.node()};
         // A relative name is taken from the study's folder, not from the current directory. An
         // absolute name replaces the folder, as the path operator / defines it.
         const std::filesystem::path path = std::filesystem::path(v.folder()) / lawn;
         std::error_code error;
         // The file is tested while the study is read, so a missing or unreadable picture is
         // reported with its line before any run starts. The error_code overload keeps a failing
         // lookup from throwing its own exception past the Refusal below.
         if (!std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), R_OK) != 0)
             throw Refusal{quoted(lawn) + " cannot be read (looked for " +
                               quoted(path.string()) + ")",
                           &v.node()};
         // The run keeps the name as written beside the resolved path: the first is what messages
         // quote, the second what the plans are looked up by.
         return {[lawn, path = path.lexically_normal().string()](RunSpec& r) {
             r.lawn = lawn;
             r.lawnPath = path;
         }};
     }},
    {"strategy",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "a strategy (\"random\", \"lanes\")";
         const std::string name = v.string(what);
         for (const Strategy s : {Strategy::Random, Strategy::Lanes})
             if (name == strategyName(s))
                 return {[s](RunSpec& r) { r.mower.strategy = s; }};
         throw Refusal{v.shown() + " is not " + what, &v.node()};
     }},
    {"lane_angles",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "angles in degrees, one a session: [A, B, ...]";
         const auto* list = v.node().as_array();
         if (!list || list->empty())
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         // The whole array makes one value: [0, 90] gives one run two angles, not two runs. The
         // list is known to hold something by now, which front() below relies on.
         std::vector<long double> angles;
         for (const toml::node& n : *list)
             angles.push_back(v.child(n).real(what));
         // The first session's angle is the lane angle, as on the command line.
         return {[angles](RunSpec& r) {
             r.mower.laneAnglesDegrees = angles;
             r.mower.laneAngleDegrees = angles.front();
         }};
     }},
    {"battery",
     [](const Value& v) -> std::vector<Apply> {
         // Tested before readBattery, which would take the text "none" for a malformed battery.
         if (v.isNone())
             return {[](RunSpec& r) { r.mower.battery = std::nullopt; }};
         const Battery battery = readBattery(v);
         return {[battery](RunSpec& r) { r.mower.battery = battery; }};
     }},
    {"edge_pass",
     [](const Value& v) -> std::vector<Apply> {
         const bool pass = v.boolean("true or false");
         return {[pass](RunSpec& r) { r.mower.edgePass = pass; }};
     }},
    {"slope",
     [](const Value& v) -> std::vector<Apply> {
         const bool slope = v.boolean("true or false");
         return {[slope](RunSpec& r) { r.slope = slope; }};
     }},
    {"at",
     [](const Value& v) -> std::vector<Apply> {
         // [0, 0] is as good a placement as another, so the run gets a separate flag that one was
         // given.
         const auto [x, y] = readPixel(v, "a placement [X, Y] in whole pixels");
         return {[x, y](RunSpec& r) {
             r.atX = x;
             r.atY = y;
             r.atGiven = true;
         }};
     }},
    {"station",
     [](const Value& v) -> std::vector<Apply> {
         if (v.isNone())
             return {[](RunSpec& r) { r.mower.station = std::nullopt; }};
         const auto [x, y] = readPixel(v, "a charging station [X, Y] in whole pixels, or \"none\"");
         return {[x, y](RunSpec& r) { r.mower.station = PicturePixel{x, y}; }};
     }},
    {"hours",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = std::string("working hours ") + WorkingHours::format() +
                                  ", or \"always\"";
         const std::string text = v.string(what);
         // "none" is taken like "always"; both put a default WorkingHours in the run, which
         // replaces hours set earlier instead of leaving them.
         if (text == "always" || text == "none")
             return {[](RunSpec& r) { r.mower.hours = WorkingHours(); }};
         const std::optional<WorkingHours> hours = WorkingHours::parse(text);
         if (!hours)
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         return {[hours = *hours](RunSpec& r) { r.mower.hours = hours; }};
     }},
    {"start_day",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "a day of the week, Mon to Sun";
         const std::optional<int> day = WorkingHours::weekdayNamed(v.string(what));
         if (!day)
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         return {[day = *day](RunSpec& r) { r.mower.startDay = day; }};
     }},
    {"way_home",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "a way home: shortest, boundary or guide";
         const std::optional<WayHome> way = wayHomeNamed(v.string(what));
         if (!way)
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         return {[way = *way](RunSpec& r) { r.mower.wayHome = way; }};
     }},
    {"boundary_direction",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "a direction: left or right";
         const std::string text = v.string(what);
         if (text != "left" && text != "right")
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         return {[right = text == "right"](RunSpec& r) { r.mower.boundaryLawnOnTheLeft = right; }};
     }},
    {"guide",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "a guide wire \"X1,Y1;X2,Y2;...\" in picture pixels, or \"none\"";
         if (v.isNone())
             return {[](RunSpec& r) { r.mower.guide.clear(); }};
         const std::optional<std::vector<PicturePixel>> guide = readGuide(v.string(what));
         if (!guide)
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         return {[guide = *guide](RunSpec& r) { r.mower.guide = guide; }};
     }},
    {"start_points",
     [](const Value& v) -> std::vector<Apply> {
         const std::string what = "start points \"D1:P1,D2:P2\" (metres along the guide wire, "
                                  "percent of the sessions), or \"none\"";
         if (v.isNone())
             return {[](RunSpec& r) { r.mower.startPoints.clear(); }};
         const std::optional<std::vector<StartPoint>> points = readStartPoints(v.string(what));
         if (!points)
             throw Refusal{v.shown() + " is not " + what, &v.node()};
         return {[points = *points](RunSpec& r) { r.mower.startPoints = points; }};
     }},
    // "seeds" is read by readSeeds in parseStudy: a range is one value of
    // many seeds.
};

// A number setting: its limits, its requirement and what turns it off are
// its row's, as on the command line.
std::vector<Apply> readNumber(const RunSetting& setting, const Value& v)
{
    // "none" counts only for a row that can be cleared. For the others it goes on to the number
    // readers, which refuse it as they do any text.
    if (v.isNone() && setting.clear)
        return {[clear = setting.clear](RunSpec& r) { clear(r); }};
    const long double x = setting.kind == SettingKind::Whole
                              ? static_cast<long double>(v.integer(setting.studyType()))
                              : v.real(setting.studyType());
    try {
        // The value is tried on a run that is thrown away, just to have applySetting check the
        // limits. The function returned can then call the row's setter directly, without checking
        // again for each run built.
        RunSpec probe;
        applySetting(setting, probe, x);
    } catch (const SettingError& e) {
        // The row's own limits say what turns it off; the core's say it all.
        const bool own = e.what() == std::string(setting.requirement.empty() ? setting.type
                                                                             : setting.requirement);
        // A message equal to the row's own requirement is replaced by the study's wording, which
        // adds \"none\" where that is allowed; a message from the core is passed on as it is.
        throw Refusal{v.shown() + " is not " + (own ? setting.studyRequirement() : e.what()),
                      &v.node()};
    }
    return {[set = setting.set, x](RunSpec& r) { set(r, x); }};
}

// A reader in the table wins over the row's number fields. A row with a study key and no reader
// must therefore be a number with a setter. Seeds do not come through here: parseStudy sends them
// to readSeeds.
std::vector<Apply> readSetting(const RunSetting& setting, const Value& v)
{
    for (const Reader& reader : readers)
        if (reader.key == setting.key)
            return reader.read(v);
    return readNumber(setting, v);
}

// The settings a study knows: the rows with a key.
std::vector<const RunSetting*> studySettings()
{
    std::vector<const RunSetting*> out;
    for (const RunSetting& s : runSettings())
        if (!s.key.empty())
            out.push_back(&s);
    return out;
}

std::string location(const std::string& fileName, const toml::source_region& at)
{
    if (at.begin.line == 0)
        return fileName + ": ";
    return fileName + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column) +
           ": ";
}

} // namespace

Study parseStudy(std::string_view text, const std::string& fileName, const std::string& folder,
                 std::int64_t maxPixels)
{
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(fileName));
    } catch (const toml::parse_error& e) {
        // A value that is no TOML at all (slope = no): say what its key takes.
        const std::uint32_t line = e.source().begin.line;
        // Finds the text of the faulty line by dropping one line at a time from the front; the
        // position toml++ gives is a line number, not an offset.
        std::string_view rest = text;
        for (std::uint32_t n = 1; n < line && !rest.empty(); ++n) {
            const auto newline = rest.find('\n');
            rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        }
        const std::string_view lineText = rest.substr(0, rest.find('\n'));
        const auto eq = lineText.find('=');
        if (eq != std::string_view::npos) {
            std::string key(lineText.substr(0, eq));
            key.erase(0, key.find_first_not_of(" \t"));
            key.erase(key.find_last_not_of(" \t") + 1);
            std::string value(lineText.substr(eq + 1));
            value.erase(0, value.find_first_not_of(" \t"));
            // A comment after the value is cut off, and the blanks before it go with the next
            // step, along with the carriage return of a file with CRLF line ends. From "slope = no
            // # flat" this leaves "no".
            value = value.substr(0, value.find('#'));
            value.erase(value.find_last_not_of(" \t\r") + 1);
            const RunSetting* setting = settingOfKey(key);
            // Only a letter followed by letters, digits, _ or - counts as a bare word. Anything
            // else, such as an unclosed bracket, keeps toml++'s own description, which says more
            // about a real syntax fault.
            const bool word =
                !value.empty() && std::isalpha(static_cast<unsigned char>(value[0])) &&
                std::all_of(value.begin(), value.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                });
            if (setting && !setting->type.empty() && word)
                throw StudyError(fileName + ":" + std::to_string(line) + ":" +
                                 std::to_string(lineText.find_first_not_of(" \t", eq + 1) + 1) +
                                 ": " + key + ": " + value +
                                 " is not " + setting->studyType() +
                                 " (a bare word; a text goes in quotes)");
        }
        throw StudyError(location(fileName, e.source()) + std::string(e.description()));
    }

    // Every key first: a misspelt one is refused before any value is read.
    for (const auto& [key, node] : root) {
        if (!settingOfKey(key.str())) {
            std::string names;
            for (const RunSetting* s : studySettings())
                names += (names.empty() ? "" : ", ") + std::string(s->key);
            throw StudyError(location(fileName, key.source()) + std::string(key.str()) +
                             ": unknown key (known: " + names + ")");
        }
    }

    Study study;
    study.fileName = fileName;
    // The study keeps its own copy of the text, as the view passed in belongs to the caller.
    study.text = std::string(text);

    // Each setting's values: one, or a list (a dimension of the study).
    std::vector<StudyRuns::Dimension> dimensions;
    // Without a seeds key there is one seed for each combination of settings, so every run is a
    // combination of its own.
    std::uint64_t seedCount = 1;
    std::uint64_t total = 1;
    // Goes through the rows, not the keys of the file: the order in which a study writes its keys
    // has no effect on the order or the numbering of its runs.
    for (const RunSetting* row : studySettings()) {
        const RunSetting& setting = *row;
        // The older spelling of a key is taken too, not both.
        const toml::node* node = root.get(setting.key);
        // Messages about a value name the key as the file spells it, while places and dimensions
        // go by the current spelling.
        std::string_view written = setting.key;
        if (const toml::node* alias = setting.keyAlias.empty() ? nullptr : root.get(setting.keyAlias)) {
            if (node)
                throw StudyError(location(fileName, alias->source()) + std::string(setting.keyAlias) +
                                 ": give " + std::string(setting.key) + " or " +
                                 std::string(setting.keyAlias) + ", not both");
            node = alias;
            written = setting.keyAlias;
        }
        // Lawns are the one setting a study must give. Any other that is missing adds no
        // dimension, and its runs keep what RunSpec starts with.
        if (!node) {
            if (setting.key == "lawns")
                throw StudyError(fileName + ": lawns: missing (name one lawn picture or a list)");
            continue;
        }
        const std::string key(setting.key);
        const bool seeds = setting.key == "seeds";
        StudyRuns::Dimension values;
        std::uint64_t valueCount = 0;
        try {
            const Value value(*node, text, folder);
            // For an array-valued setting the elements decide: at = [3, 4] holds numbers and is
            // one value, at = [[3, 4], [5, 6]] holds none and is two. An empty array there counts
            // as one value and is left to the reader to refuse; for other settings it is an empty
            // list, refused below.
            const auto* list = node->as_array();
            // A value that is an array holds numbers ([X, Y]); a list of
            // them holds arrays, or "none".
            const bool isList =
                list && (!setting.arrayValued ||
                         (!list->empty() && std::none_of(list->begin(), list->end(),
                                                         [](const toml::node& n) {
                                                             return n.is_number();
                                                         })));
            if (isList && list->empty())
                throw Refusal{"an empty list gives no runs", node};
            // Two values that give the same inputs would run twice.
            std::map<std::string, const toml::node*> seen;
            // The reference stays good through this pass because study.places grows only here,
            // once a setting. Study::where later searches these pairs of input key and position.
            auto& places = study.places.emplace_back(key, std::vector<std::pair<std::string, std::string>>{}).second;
            // Seeds, as ranges [first, first + count) by their first: no
            // two may overlap, so each need only be checked against its
            // neighbours.
            struct SeedRange {
                std::int64_t count;
                const toml::node* node;
            };
            std::map<std::int64_t, SeedRange> seedRanges;
            const auto add = [&](const Value& v) {
                if (seeds) {
                    std::int64_t first = 0, count = 0;
                    StudyRuns::Values range = readSeeds(v, first, count);
                    // Ranges held so far do not overlap, so two neighbours are enough to check:
                    // the first that starts at or after the new one, and the one before it. With
                    // seeds 10 to 14 held (first 10, count 5), a new range from 14 is refused
                    // since 10 + 5 > 14, and one from 15 is taken.
                    const auto after = seedRanges.lower_bound(first);
                    const auto overlapping =
                        after != seedRanges.end() && after->first < first + count ? after
                        : after != seedRanges.begin() && std::prev(after)->first +
                                                                 std::prev(after)->second.count >
                                                             first
                            ? std::prev(after)
                            : seedRanges.end();
                    if (overlapping != seedRanges.end())
                        throw Refusal{v.shown() + " repeats the value at line " +
                                          std::to_string(overlapping->second.node->source().begin.line),
                                      &v.node()};
                    seedRanges.emplace(first, SeedRange{count, &v.node()});
                    // A range leaves one entry, under its first seed, however many seeds it
                    // covers.
                    places.emplace_back("seed=" + std::to_string(first),
                                        location(fileName, v.node().source()));
                    valueCount += range.count;
                    // Tested after each range, so the sum never gets far past MaxRuns and cannot
                    // overflow however many ranges the list has.
                    if (valueCount > MaxRuns)
                        throw Refusal{"the list has more than " + std::to_string(MaxRuns) + " seeds",
                                      &v.node()};
                    values.push_back(std::move(range));
                    return;
                }
                for (Apply& apply : readSetting(setting, v)) {
                    // The value is set in a fresh run and its inputs read back, so values are
                    // compared by what they do and not by how they are written: 0.5 and 0.50 make
                    // the same key. The row's inputs function is called without a null test, so a
                    // row with a study key must have one.
                    RunSpec probe;
                    apply(probe);
                    std::vector<Field> inputs;
                    setting.inputs(probe, inputs);
                    const auto [at, fresh] = seen.emplace(runKey(inputs), &v.node());
                    if (!fresh)
                        throw Refusal{v.shown() + " repeats the value at line " +
                                          std::to_string(at->second->source().begin.line),
                                      &v.node()};
                    places.emplace_back(at->first, location(fileName, v.node().source()));
                    ++valueCount;
                    // One value, one run: the offset within the value is ignored, as it can only
                    // be 0.
                    values.push_back({1, [apply = std::move(apply)](RunSpec& r, std::uint64_t) {
                                          apply(r);
                                      }});
                }
            };
            if (isList)
                for (const toml::node& element : *list)
                    add(value.child(element));
            else
                add(value);
        } catch (const Refusal& refusal) {
            // Readers know only the node at fault; the file name, position and key are added here,
            // in one place, so that their messages stay free of them.
            const toml::node& at = refusal.node ? *refusal.node : *node;
            throw StudyError(location(fileName, at.source()) + std::string(written) +
                             (refusal.subkey.empty() ? "" : "." + refusal.subkey) + ": " +
                             refusal.message);
        }
        // Both at most MaxRuns: the product does not overflow.
        total *= valueCount;
        // Tested after each setting, so the next product starts from 10^8 at most. Even 10^8 times
        // 10^8 is 10^16, well within 64 bits.
        if (total > MaxRuns)
            throw StudyError(location(fileName, node->source()) + key + ": the study has more than " +
                             std::to_string(MaxRuns) + " runs");
        if (seeds)
            seedCount = valueCount;
        dimensions.push_back(std::move(values));
    }

    // The lane_angles reader sets the single lane angle as well, so with both keys the one applied
    // later would silently win.
    if (const toml::node* angles = root.get("lane_angles"); angles && root.get("lane_angle"))
        throw StudyError(location(fileName, angles->source()) +
                         "lane_angles: give lane_angle or lane_angles, not both");

    // A run whose days end it needs no cap on its steps, as on the command
    // line.
    const bool stepsGiven = root.get("steps") != nullptr;
    // Called last on each run built, when growth and untilDays have their final values. It looks
    // at whether the key is in the file, not at the number of steps, so a cap the study gives is
    // kept. The flag is captured by value, since the runs outlive this call.
    const auto finishSteps = [stepsGiven](RunSpec& run) {
        if (!stepsGiven && (run.untilDays || run.mower.growth > 0))
            run.steps = std::numeric_limits<std::uint64_t>::max();
    };
    // The dimensions are copied here because a study with plans builds its runs a second time
    // below. With 2 lawns and 3 seeds the runs are 0 to 5 and the combinations are runs 0 and 3.
    // That holds only while no row with a study key comes after the seeds row.
    study.runs = StudyRuns(dimensions, finishSteps);
    // Seeds vary fastest, so every seedCount-th run is the first seed's.
    study.settingCombinations = study.runs.every(0, seedCount);
    // The command line's rules between settings, for every run: the seed
    // takes no part in them.
    const auto refuse = [&](const char* key, const std::string& message) {
        // The key must stand in the file under this very name, since its node gives the position.
        throw StudyError(location(fileName, root.get(key)->source()) + key + ": " + message);
    };

    // Each plan drawn once at each resolution its runs take: what it gives
    // them must be known before their keys are.
    using PlanAt = std::pair<std::string, long double>; // its file, metres a pixel
    // Shared because the function that finishes each run keeps using the pictures after parseStudy
    // has returned. Each picture is shared too, so no copy is made for the runs that use it.
    auto plans = std::make_shared<std::map<PlanAt, std::shared_ptr<const PlanPicture>>>();
    for (const RunSpec& run : study.settingCombinations) {
        // Checked for each combination, so one lawn is enough to refuse a key. A study that lists
        // both a picture and a plan can give neither width, which the plan refuses, nor
        // resolution, which the picture refuses.
        const bool plan = runLawnIsPlan(run);
        if (plan && root.get("width"))
            refuse("width", "the plan " + quoted(run.lawn) +
                                " gives the lawn's size; resolution sets its metres a pixel");
        if (!plan && root.get("resolution"))
            refuse("resolution", "only for a plan (a lawn ending .geojson or .json), and " +
                                     quoted(run.lawn) + " is a picture");
        // Combinations that differ only in other settings share the drawing: one plan at 2
        // resolutions with 5 speeds is drawn twice, not 10 times.
        if (!plan || plans->count({run.lawnPath, run.resolution}))
            continue;
        // A lawn that cannot be loaded raises an error type of its own, which lets a caller tell
        // it from a mistake in the study's text. The position is that of the lawn's entry, found
        // through its input key.
        const auto unusable = [&](const std::string& why) {
            throw StudyLawnError(study.where("lawns", run) + "lawns: " + why);
        };
        try {
            PlanPicture drawn;
            loadRunLawn(run, maxPixels, &drawn);
            plans->emplace(PlanAt{run.lawnPath, run.resolution},
                           std::make_shared<const PlanPicture>(std::move(drawn)));
        } catch (const ELawnTooLarge& e) {
            unusable(std::string(e.what()) + " (--max-pixels, resolution)");
        } catch (const Exception& e) {
            unusable(e.what());
        }
    }
    if (!plans->empty()) {
        // Rebuilt, since the function that finishes a run is fixed when the list is made. The plan
        // is looked up by the path and resolution the dimensions set, then applied, and only then
        // are the steps settled. The dimensions are moved this time and are not to be used
        // afterwards.
        study.runs = StudyRuns(std::move(dimensions), [finishSteps, plans](RunSpec& run) {
            if (const auto drawn = plans->find({run.lawnPath, run.resolution});
                drawn != plans->end())
                applyPlanToRun(run, *drawn->second);
            finishSteps(run);
        });
        // Taken again from the new list: the earlier combinations still build their runs without
        // the plans.
        study.settingCombinations = study.runs.every(0, seedCount);
    }
    // Runs on the finished combinations, so what a plan gives a run counts in these rules as much
    // as what the file says.
    for (const RunSpec& run : study.settingCombinations) {
        // A drift turns the slope's pull; with the slope off there is none.
        if (run.mower.slopeDrift && !run.slope)
            refuse("slope_drift", "a drift needs the slope on, and slope is false");
        // At the end of its hours the mower goes home.
        if (!run.mower.hours.always() && !run.mower.station)
            refuse("hours", "working hours need a charging station (station = [X, Y])");
        if (run.untilDays && !run.mower.station)
            refuse("until_days", "calendar days need a charging station (station = [X, Y])");
        // Growth and the limits that end a run exclude each other. runEndsOn lists the last row
        // first, so that is the limit the message names when several are on.
        if (run.mower.growth > 0) {
            if (const std::vector<const RunSetting*> ends = runEndsOn(run); !ends.empty())
                refuse(std::string(ends.front()->key).c_str(),
                       "a lawn that grows runs `days` days (default 7)");
        } else {
            // These go by the key being in the file, whatever its value. One combination without
            // growth is enough to refuse them for the whole study.
            for (const char* key : {"tolerance", "keep", "days"})
                if (root.get(key))
                    refuse(key, "the lawn does not grow: give growth (mm a day)");
        }
    }
    return study;
}

Study readStudy(const std::string& fileName, std::int64_t maxPixels)
{
    // Binary mode keeps the bytes as they are on disk, carriage returns included.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw StudyError(fileName + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // Opening can succeed and reading still fail; without this test the part read so far would
    // pass for the whole study.
    if (in.bad())
        throw StudyError(fileName + ": cannot be read");
    // A bare file name has an empty parent path; "." then stands for it, so lawns are looked for
    // in the current directory and messages show a usable path.
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    return parseStudy(text.str(), fileName, folder.empty() ? "." : folder.string(), maxPixels);
}

// Gives the position of the value that `run` takes for a setting, by making the key of that
// setting's inputs again and looking for the one parseStudy stored. A setting the file does not
// give, or a value with no stored key, gets just the file name.
std::string Study::where(std::string_view key, const RunSpec& run) const
{
    // Either spelling of a key finds its places.
    if (const RunSetting* setting = settingOfKey(key))
        key = setting->key;
    for (const auto& [name, values] : places) {
        if (name != key)
            continue;
        const RunSetting* setting = settingOfKey(key);
        std::vector<Field> inputs;
        setting->inputs(run, inputs);
        const std::string wanted = runKey(inputs);
        for (const auto& [inputsKey, place] : values)
            if (inputsKey == wanted)
                return place;
    }
    return fileName + ": ";
}

// Deals the runs out in turn: of 10 runs, shard 1 of 3 gets runs 1, 4 and 7. The shards together
// cover each run once, and one beyond the number of runs is empty. A count of 0 is refused for any
// index, so every() does not get a step of 0.
StudyRuns shard(const StudyRuns& runs, std::uint64_t index, std::uint64_t count)
{
    if (index >= count)
        throw std::invalid_argument("shard " + std::to_string(index) + " of " +
                                    std::to_string(count) + " does not exist (0.." +
                                    std::to_string(count == 0 ? 0 : count - 1) + ")");
    return runs.every(index, count);
}

// The part of a list of runs that its copies and shards share through expansion_; they differ only
// in first, step and count. It is filled by the constructor and not changed afterwards.
struct StudyRuns::Expansion {
    std::vector<Dimension> dimensions;
    // For each dimension: its size, and where each of its values starts.
    std::vector<std::uint64_t> sizes;
    // Offsets of the values within their dimension: a range of 100 seeds followed by a single seed
    // has starts 0 and 100 and a size of 101.
    std::vector<std::vector<std::uint64_t>> starts;
    std::function<void(RunSpec&)> finish;
};

// The number of runs is the product of the dimensions' sizes. No dimensions at all give one run,
// with RunSpec's own values, and an empty dimension gives none. The product is not checked for
// overflow here; parseStudy has limited it to MaxRuns beforehand.
StudyRuns::StudyRuns(std::vector<Dimension> dimensions, std::function<void(RunSpec&)> finish)
{
    auto e = std::make_shared<Expansion>();
    count_ = 1;
    for (const Dimension& d : dimensions) {
        std::vector<std::uint64_t> starts;
        std::uint64_t size = 0;
        for (const Values& v : d) {
            starts.push_back(size);
            size += v.count;
        }
        e->sizes.push_back(size);
        e->starts.push_back(std::move(starts));
        count_ *= size;
    }
    e->dimensions = std::move(dimensions);
    e->finish = std::move(finish);
    expansion_ = std::move(e);
}

RunSpec StudyRuns::operator[](std::uint64_t i) const
{
    // Also keeps the divisions below from dividing by 0: a dimension of size 0 makes the count 0,
    // so no index gets past this test.
    if (i >= count_)
        throw std::out_of_range("run " + std::to_string(i) + " of " + std::to_string(count_));
    const Expansion& e = *expansion_;
    // Turns the position within this part into the one in the whole study, for which the
    // dimensions' sizes are laid out.
    std::uint64_t n = studyIndex(i);
    // The index of each dimension's value, the last fastest.
    std::vector<std::uint64_t> at(e.dimensions.size());
    // Takes the index apart like a number whose digits have different bases, last digit first.
    // With sizes 2 and 3, index 4 gives 4 % 3 = 1 for the last dimension and 4 / 3 = 1 for the
    // first.
    for (std::size_t d = e.dimensions.size(); d-- > 0;) {
        at[d] = n % e.sizes[d];
        n /= e.sizes[d];
    }
    RunSpec run;
    // Applied from the first dimension to the last, so where two settings write the same field the
    // later row has the last word.
    for (std::size_t d = 0; d < e.dimensions.size(); ++d) {
        const std::vector<std::uint64_t>& starts = e.starts[d];
        // The last value that starts at or before the index. With starts 0 and 100, index 99 falls
        // in the first value at offset 99, and index 100 in the second at offset 0. The first
        // start is 0, so the subtraction never goes below the first value.
        const std::size_t v =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at[d]) - starts.begin()) - 1;
        e.dimensions[d][v].set(run, at[d] - starts[v]);
    }
    if (e.finish)
        e.finish(run);
    return run;
}

// Picks the runs first, first + step, first + 2 * step and so on of this list, without building
// any. The step must be at least 1. The result can be divided again, which is how a shard is taken
// of a list that is itself a part.
StudyRuns StudyRuns::every(std::uint64_t first, std::uint64_t step) const
{
    StudyRuns part = *this;
    // Without overflow however large first and step are.
    part.count_ = first < count_ ? (count_ - first - 1) / step + 1 : 0;
    // Positions are kept relative to the whole study: taking every 2nd run from 1 of a part with
    // first 3 and step 4 gives first 3 + 1 * 4 = 7 and step 8.
    part.first_ = part.count_ == 0 ? 0 : first_ + first * step_;
    part.step_ = step_ * step;
    // With one run or none the step is never taken, and a huge one may have wrapped in the product
    // above; 1 is a plain value in its place.
    if (part.count_ <= 1)
        part.step_ = 1;
    return part;
}

std::vector<Field> runInputs(const RunSpec& run)
{
    std::vector<Field> fields;
    // Follows the order of the rows, which fixes the order of the names in a run's key. Moving a
    // row therefore changes the keys of runs.
    for (const RunSetting& setting : runSettings())
        if (setting.inputs)
            setting.inputs(run, fields);
    return fields;
}

std::string runKey(const std::vector<Field>& inputs)
{
    // Joins the inputs as name=value with blanks between them. Texts are written as JSON strings,
    // so a blank or an equals sign inside a file name stays within its quotes and two different
    // runs do not end up with the same key.
    std::string key;
    for (const Field& field : inputs) {
        // An input that is null leaves no trace, so a setting that is off gives the same key as
        // one that is not there.
        if (field.isNull())
            continue;
        key += (key.empty() ? "" : " ") + field.name + "=";
        if (const auto* i = std::get_if<std::int64_t>(&field.value))
            key += std::to_string(*i);
        else if (const auto* x = std::get_if<long double>(&field.value))
            key += formatFloat(*x);
        else
            key += jsonString(std::get<std::string>(field.value));
    }
    return key;
}

std::string runKey(const RunSpec& run)
{
    return runKey(runInputs(run));
}
