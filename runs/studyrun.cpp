#include "runs/studyrun.h"

#include "runs/batchreport.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

BatchOptions batchOptionsFor(const StudyRun& run)
{
    BatchOptions options;
    options.lawn = run.lawnPath;
    options.width = run.width;
    options.speed = run.speed;
    options.slope = run.slope;
    options.atX = run.atX;
    options.atY = run.atY;
    options.seed = run.seed;
    options.runs = 1;
    options.steps = run.steps;
    if (run.every)
        options.every = *run.every;
    options.strategies = {run.strategy};
    options.mower.strategy = run.strategy;
    options.mower.cutWidth = run.cutWidth;
    options.mower.laneAngleDegrees = run.laneAngle;
    options.mower.laneAngles = run.laneAngles;
    options.mower.battery = run.battery;
    options.mower.turnTime = run.turnTime;
    options.mower.edgePass = run.edgePass;
    options.mower.slopeDrift = run.slopeDrift;
    options.untilCoverage = run.untilCoverage;
    options.untilTime = run.untilTime;
    options.atGiven = run.atGiven;
    options.mower.station = run.station;
    options.mower.hours = run.hours;
    options.untilDays = run.untilDays;
    options.mower.growth = run.growth;
    options.mower.tolerance = run.tolerance;
    options.mower.keepPercent = run.keep;
    options.days = run.days;
    return options;
}

StudyRun studyRunFor(const BatchOptions& options, Strategy strategy, std::uint32_t seed,
                     bool samples)
{
    StudyRun run;
    run.lawn = options.lawn;
    run.lawnPath = options.lawn;
    run.strategy = strategy;
    run.cutWidth = options.mower.cutWidth;
    run.laneAngle = options.mower.laneAngleDegrees;
    run.laneAngles = options.mower.laneAngles;
    run.battery = options.mower.battery;
    run.turnTime = options.mower.turnTime;
    run.edgePass = options.mower.edgePass;
    run.slopeDrift = options.mower.slopeDrift;
    run.width = options.width;
    run.speed = options.speed;
    run.slope = options.slope;
    run.atX = options.atX;
    run.atY = options.atY;
    run.seed = seed;
    run.steps = options.steps;
    run.untilCoverage = options.untilCoverage;
    run.untilTime = options.untilTime;
    run.atGiven = options.atGiven;
    run.station = options.mower.station;
    run.hours = options.mower.hours;
    run.untilDays = options.untilDays;
    run.growth = options.mower.growth;
    run.tolerance = options.mower.tolerance;
    run.keep = options.mower.keepPercent;
    run.days = options.days;
    if (samples)
        run.every = options.every;
    return run;
}

namespace {

// The figures that count whole things; any other number is a REAL.
const char* const IntegerFigures[] = {"steps", "turns",      "lawn_pixels", "mowed_pixels",
                                      "charges", "trips_home", "days",        "day"};

// A JSON object of plain values, field by field.
using LineObject = std::vector<std::pair<std::string, Field>>;

// Reads the JSON object the run line is: plain values, and lists of
// objects of plain values (the days of a lawn that grows).
class LineReader {
public:
    explicit LineReader(const std::string& line) : s_(line) {}

    // The plain fields; the lists go to lists().
    LineObject fields()
    {
        LineObject out = object(true);
        if (i_ != s_.size())
            fail("text after the object");
        return out;
    }
    const std::vector<std::pair<std::string, std::vector<LineObject>>>& lists() const
    {
        return lists_;
    }

private:
    LineObject object(bool outer)
    {
        LineObject out;
        expect('{');
        if (peek() == '}') {
            ++i_;
            return out;
        }
        for (;;) {
            const std::string name = string();
            expect(':');
            if (outer && peek() == '[')
                lists_.emplace_back(name, list());
            else
                out.emplace_back(name, value(name));
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return out;
        }
    }

    std::vector<LineObject> list()
    {
        std::vector<LineObject> out;
        expect('[');
        if (peek() == ']') {
            ++i_;
            return out;
        }
        for (;;) {
            out.push_back(object(false));
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect(']');
            return out;
        }
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument("not a run line (" + what + " at " + std::to_string(i_) +
                                    "): " + s_);
    }
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("'") + c + "' expected");
        ++i_;
    }
    bool word(const char* w)
    {
        const std::string text(w);
        if (s_.compare(i_, text.size(), text) != 0)
            return false;
        i_ += text.size();
        return true;
    }

    std::string string()
    {
        expect('"');
        std::string out;
        while (peek() != '"') {
            if (i_ >= s_.size())
                fail("unterminated text");
            char c = s_[i_++];
            if (c == '\\') {
                c = s_.at(i_++);
                if (c == 'u') {
                    // The run line escapes only control characters.
                    const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                    i_ += 4;
                    if (code >= 0x80)
                        fail("an escape beyond ASCII");
                    c = static_cast<char>(code);
                }
            }
            out += c;
        }
        ++i_;
        return out;
    }

    Field value(const std::string& name)
    {
        if (peek() == '"')
            return Field(name, string());
        if (word("true"))
            return Field(name, std::int64_t{1});
        if (word("false"))
            return Field(name, std::int64_t{0});
        const bool integer = std::find(std::begin(IntegerFigures), std::end(IntegerFigures), name) !=
                             std::end(IntegerFigures);
        if (word("null"))
            return Field(name, FieldValue(), integer ? FieldType::Integer : FieldType::Real);
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("+-.0123456789eE").find(s_[i_]) != std::string_view::npos)
            ++i_;
        const std::string number = s_.substr(start, i_ - start);
        if (number.empty())
            fail("a value expected");
        char* end = nullptr;
        if (integer && number.find_first_of(".eE") == std::string::npos) {
            errno = 0;
            const long long n = std::strtoll(number.c_str(), &end, 10);
            if (errno == 0 && *end == '\0')
                return Field(name, std::int64_t{n});
        }
        const long double x = std::strtold(number.c_str(), &end);
        if (*end != '\0')
            fail("'" + number + "' is not a number");
        // A count past 63 bits stays a count, kept as the nearest REAL.
        if (integer)
            return Field(name, FieldValue(x), FieldType::Integer);
        return Field(name, x);
    }

    const std::string& s_;
    std::size_t i_ = 0;
    std::vector<std::pair<std::string, std::vector<LineObject>>> lists_;
};

long double realOf(const LineObject& object, const std::string& name)
{
    for (const auto& [n, field] : object)
        if (n == name) {
            if (const auto* x = std::get_if<long double>(&field.value))
                return *x;
            if (const auto* i = std::get_if<std::int64_t>(&field.value))
                return static_cast<long double>(*i);
        }
    return std::numeric_limits<long double>::quiet_NaN();
}

} // namespace

std::vector<Field> runFigures(const std::string& line, const std::vector<Field>& inputs)
{
    std::vector<Field> figures;
    for (auto& [name, field] : LineReader(line).fields()) {
        const bool input = std::any_of(inputs.begin(), inputs.end(),
                                       [&](const Field& f) { return f.name == name; });
        if (!input)
            figures.push_back(std::move(field));
    }
    return figures;
}

std::vector<RunDay> runDays(const std::string& line)
{
    LineReader reader(line);
    reader.fields();
    std::vector<RunDay> days;
    for (const auto& [name, objects] : reader.lists()) {
        if (name != "grass")
            continue;
        for (const LineObject& o : objects)
            days.push_back({static_cast<std::int64_t>(realOf(o, "day")), realOf(o, "kept"),
                            realOf(o, "mean_height"), realOf(o, "p99_height"),
                            realOf(o, "hours_mowed")});
    }
    return days;
}

std::string lawnContentHash(const LawnPicture& lawn)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::int64_t size[2] = {lawn.width(), lawn.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    // The colours alone: the marks of mowing are not the picture's.
    std::vector<TGraphicsColor> row(static_cast<std::size_t>(lawn.width()));
    for (int y = 0; y < lawn.height(); ++y) {
        for (int x = 0; x < lawn.width(); ++x)
            row[static_cast<std::size_t>(x)] = lawn.pixel(x, y);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(row.data()),
                                    static_cast<qsizetype>(row.size() * sizeof(TGraphicsColor))));
    }
    return hash.result().toHex().toStdString();
}

RunRecord runRecord(const StudyRun& run, const RunResult& result)
{
    RunRecord record;
    record.inputs = runInputs(run);
    record.key = runKey(record.inputs);
    // After the key: runs written before lawns had hashes keep theirs.
    if (!run.lawnHash.empty())
        record.inputs.emplace_back("lawn_hash", run.lawnHash);
    record.line = runJson(result);
    record.figures = runFigures(record.line, record.inputs);
    record.days = runDays(record.line);
    record.sampleSpool = result.sampleSpool;
    record.samples.reserve(result.samples.size());
    for (const CoverageSample& s : result.samples)
        record.samples.push_back(
            {static_cast<std::int64_t>(std::min<std::uint64_t>(
                 s.steps, std::numeric_limits<std::int64_t>::max())),
             s.time, s.path, s.coverage});
    return record;
}
