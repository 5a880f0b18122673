/*
 * Writes a batch's output files and holds the table that says how each is made. OutputFile::open
 * sorts a name into a file to replace, a stream or standard output; data passes through a
 * DescriptorWriter, and commit or discard ends it as that kind requires. The functions in
 * BatchOutputs refuse unsuitable names, tell the runs what to keep, and begin, feed and finish an
 * output. They share BatchProducts, which gathers the plot's lines and gives the single-run
 * outputs the first run.
 */
#include "runs/batchoutputs.h"

#include "lawnio/checkedsave.h"
#include "lawnio/descriptorwriter.h"
#include "lawnio/lawnpictures.h"
#include "runs/batchdb.h"
#include "runs/batchreport.h"
#include "runs/batchvideo.h"
#include "runs/csvspool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void printBatchError(const std::string& message)
{
    std::fprintf(stderr, "verdano-batch: %s\n", message.c_str());
}

// Defaulted here, where the types behind the owning pointers are complete, as destroying them
// requires.
OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

namespace {

// Words the current errno, which a later library call may overwrite.
std::string systemReason()
{
    return std::strerror(errno);
}

} // namespace

// Keeps the first reason, as later failures are often its consequences. The result is always
// false, so that callers can report and leave in one statement.
bool OutputFile::fail(const std::string& reason)
{
    if (error_.empty())
        error_ = reason;
    printBatchError("cannot write \"" + name_ + "\": " + error_);
    failed = true;
    return false;
}

// Settles the kind first, since the writing, the scratch folder and the commit all depend on it.
// Whatever the kind, success leaves file_ ready for write.
bool OutputFile::open(const std::string& name)
{
    name_ = name;
    struct stat target {};
    struct stat output {};
    const bool exists = ::stat(name.c_str(), &target) == 0;
    // Descriptor 1 is compared by device and inode, so this catches /dev/stdout as well as the
    // name of the very file that standard output is redirected to. Replacing that file would part
    // it from the report's lines.
    if (exists && ::fstat(1, &output) == 0 && target.st_dev == output.st_dev &&
        target.st_ino == output.st_ino)
        kind_ = Kind::StandardOutput;
    else if (exists && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
        kind_ = Kind::Stream;
    else
        kind_ = Kind::Replaced;

    switch (kind_) {
    case Kind::Replaced: {
        // Root may write anything, but a file no one may write is one
        // that was meant to stay.
        if (exists && S_ISREG(target.st_mode) && (target.st_mode & 0222) == 0)
            return fail("the file is read-only");
        // QSaveFile writes to a temporary file and puts it in place of the name only at its
        // commit, so a batch that breaks off leaves the old file whole.
        auto save = std::make_unique<QSaveFile>(QFile::decodeName(name.c_str()));
        if (!save->open(QIODevice::WriteOnly))
            return fail(save->errorString().toStdString());
        // The handle stays the QSaveFile's to close, hence false here and true for the descriptors
        // opened by the cases below. It also means save_ must live as long as file_ is written to.
        file_ = std::make_unique<DescriptorWriter>(save->handle(), false);
        save_ = std::move(save);
        return true;
    }
    case Kind::StandardOutput: {
        // The report prints to standard output too, so the data waits in an unnamed file until
        // commit and the two do not mix.
        const int fd = openUnnamedFile(scratchFolder());
        if (fd < 0)
            return fail("no room to keep it for standard output in \"" + scratchFolder() +
                        "\": " + systemReason());
        file_ = std::make_unique<DescriptorWriter>(fd, true);
        return true;
    }
    case Kind::Stream: {
        // Neither created nor truncated: a stream is written into as it is.
        // (A FIFO waits here for its reader.)
        const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return fail(systemReason());
        file_ = std::make_unique<DescriptorWriter>(fd, true);
        return true;
    }
    }
    return false;
}

// Where bulky intermediate data may go: beside a file to be replaced, else in the system's
// temporary folder, since a device or pipe has no useful folder. "out/cov.csv" gives "out/", and
// "cov.csv" gives ".". It needs the kind, so open must have settled that first.
std::string OutputFile::scratchFolder() const
{
    if (kind_ != Kind::Replaced)
        return QDir::tempPath().toStdString();
    const auto slash = name_.rfind('/');
    return slash == std::string::npos ? "." : name_.substr(0, slash + 1);
}

// Notes the name but opens nothing, for an output whose writer deals with the file itself. No
// file_ is made, so write and commit, which use it unchecked, are not for such an output.
void OutputFile::openOwn(const std::string& name)
{
    name_ = name;
    own_ = true;
}

// Needs a successful open and no discard since. The writer holds on to its failure, which is why
// the result is read from there.
bool OutputFile::write(const char* data, std::size_t size)
{
    file_->write(data, static_cast<qint64>(size));
    return file_->failure().isEmpty();
}

// The reason already reported comes first, then the writer's own; empty when neither has one.
std::string OutputFile::errorString() const
{
    return !error_.empty() ? error_ : file_ ? file_->failure().toStdString() : std::string();
}

// Encodes the image into the open output and commits it. A null image stands for a picture that
// could not be allocated, and nothing of it is written.
bool OutputFile::commitImage(const QImage& image, const char* format)
{
    if (image.isNull()) {
        discard();
        return fail("out of memory for the picture");
    }
    // An encoder also returns false when the writer failed beneath it. That case passes on to
    // commit, which gives the writer's reason instead of blaming the encoding.
    if (!image.save(file_.get(), format) && file_->failure().isEmpty()) {
        discard();
        return fail("the picture could not be encoded");
    }
    return commit(); // which tells a failed write
}

// Ends the output for good. A write that failed at any time since open surfaces here at the
// latest, so callers may leave earlier writes unchecked.
bool OutputFile::commit()
{
    if (!file_->failure().isEmpty()) {
        // Copied before discard, which destroys the writer that holds it.
        const std::string reason = file_->failure().toStdString();
        discard();
        return fail(reason);
    }
    switch (kind_) {
    case Kind::Replaced:
        if (const std::optional<QString> reason = commitChecked(*save_))
            return fail(reason->toStdString());
        return true;
    case Kind::Stream:
        // Closing can still bring out a write error, so success is claimed only after it.
        if (!file_->closeDescriptor())
            return fail(file_->failure().toStdString());
        return true;
    case Kind::StandardOutput:
        return commitToStandardOutput();
    }
    return false;
}

// Copies the unnamed file to standard output. Descriptor 1 is written directly, past stdio's
// buffer, so the flush has to come first or the report's last lines would land after the data.
bool OutputFile::commitToStandardOutput()
{
    // After the report's lines, which are all written by now.
    if (std::fflush(stdout) != 0)
        return fail("standard output: " + systemReason());
    const int fd = file_->descriptor();
    // Writing left the offset at the end; without the rewind the first read would find nothing.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return fail(systemReason());
    // False leaves descriptor 1 open when this writer goes, as the rest of the program still uses
    // it.
    DescriptorWriter out(1, false);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal that interrupts the read is no failure; the same piece is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail("cannot read back what was kept for standard output: " + systemReason());
        if (got == 0)
            return true;
        out.write(buffer.data(), got);
        if (!out.failure().isEmpty())
            return fail("standard output: " + out.failure().toStdString());
    }
}

// Gives the output up without a message. Cancelling makes QSaveFile leave any existing file as it
// was. Afterwards file_ is null, so a reason still wanted has to be read before the call.
void OutputFile::discard()
{
    if (save_)
        save_->cancelWriting();
    // A stream keeps what it was sent; what was kept for standard output
    // vanishes with its file.
    file_.reset();
    writer.reset();
}

namespace {

// Compares without regard to case: "Cov.PNG" ends with ".png". Only the text is lowered, so the
// suffix must be given in lower case.
bool endsWith(std::string text, const std::string& suffix)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string refuseUnlessPictureFor(const char* option, const std::string& file)
{
    if (endsWith(file, ".bmp") || endsWith(file, ".png"))
        return {};
    return std::string(option) + ": '" + file + "' must end in .bmp or .png (the format)";
}

// A chart or heatmap is PNG, or BMP by its name; a name with any other
// extension (cov.jpg) would hold a format it does not say. A name without
// one (a device, a pipe) gets PNG.
std::string refuseUnlessChartFor(const char* option, const std::string& file)
{
    // Only the last part of the path counts, or the dot in "plots.v2/cov" would pass for an
    // extension. A dot in front, as in ".cov", marks a hidden file and not an extension.
    const auto slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0 || endsWith(file, ".bmp") || endsWith(file, ".png"))
        return {};
    return std::string(option) + ": '" + file +
           "' must end in .png or .bmp (the format), or have no extension for PNG";
}

// Agrees with refuseUnlessChartFor: of the names it lets through, those not ending in .bmp are
// PNG.
const char* chartFormat(const OutputFile& file)
{
    return endsWith(file.name(), ".bmp") ? "BMP" : "PNG";
}

std::string refuseUnlessPicture(const std::string& file)
{
    return refuseUnlessPictureFor("--image", file);
}

std::string refuseUnlessGrassPicture(const std::string& file)
{
    return refuseUnlessPictureFor("--grass", file);
}

// The first run's grass heights at its end.
bool finishGrass(OutputFile& file, BatchProducts& products)
{
    // The run may have no grass picture; the null image passed instead makes commitImage report
    // the failure.
    const std::shared_ptr<QImage>& image = products.first->grassPicture;
    return file.commitImage(image ? *image : QImage(),
                            pictureFormat(QFile::decodeName(file.name().c_str())));
}

std::string refuseUnlessGeoJson(const std::string& file)
{
    if (endsWith(file, ".geojson") || endsWith(file, ".json"))
        return {};
    return "--route: '" + file + "' must end in .geojson or .json";
}

// The first run's path on the plan.
bool finishRoute(OutputFile& file, BatchProducts& products)
{
    const RunResult& run = *products.first;
    const QByteArray json = planRouteGeoJson(
        *products.plan, run.route, {strategyName(run.strategy), run.seed, run.time});
    // The message is printed before discard, since errorString takes its reason from the writer
    // that discard destroys.
    if (!file.write(json.constData(), static_cast<std::size_t>(json.size()))) {
        printBatchError("cannot write \"" + file.name() + "\": " + file.errorString());
        file.discard();
        return false;
    }
    return file.commit();
}

// The first run's mowed lawn.
bool finishImage(OutputFile& file, BatchProducts& products)
{
    // With a reach map the picture also shows what the body cannot get to; otherwise just the
    // mowed lawn.
    const RunResult& first = *products.first;
    return file.commitImage(first.reachMap ? reachImage(*first.picture, *first.reachMap)
                                           : mowedImage(*first.picture),
                            pictureFormat(QFile::decodeName(file.name().c_str())));
}

// The CSV's rows, each run's copied in as it is reported.
bool beginCsv(OutputFile& file, const BatchOptions& options)
{
    // With a station two columns more: the calendar and the state.
    const std::string header = csvHeader(options.mower.station.has_value(), options.grows());
    if (file.write(header.data(), header.size()))
        return true;
    printBatchError("cannot write \"" + file.name() + "\": " + file.errorString());
    file.failed = true;
    return false;
}

// Writes one run's rows and then frees them, also after a failure, so that a long batch does not
// pile up spools. Rows follow each other in the order of the calls.
void addCsv(OutputFile& file, RunResult& run, std::size_t strategyIndex, BatchProducts& products)
{
    if (run.keeps) {
        // A lawn that grows: a row a day.
        const BatchOptions& options = products.options;
        // Numbers runs from 1 across the strategies: with 3 runs each from seed 5, seed 7 of the
        // second strategy is 1 * 3 + (7 - 5) + 1 = 6. The seed is widened first so that the sum is
        // done in 64 bits.
        const std::uint64_t runNumber =
            strategyIndex * options.runs + (std::uint64_t{run.seed} - options.seed) + 1;
        for (const RunDay& day : run.grassDays) {
            const std::string row = grassCsvRow(runNumber, strategyName(run.strategy), run.seed, day);
            // Once a write has failed the remaining rows are passed over, so the failure is
            // reported a single time.
            if (!file.failed && !file.write(row.data(), row.size())) {
                printBatchError("cannot write \"" + file.name() + "\": " + file.errorString());
                file.failed = true;
            }
        }
        run.csvRows.reset();
        return;
    }
    if (run.csvRows && !file.failed &&
        !run.csvRows->copyTo([&file](const char* data, std::size_t size) {
            return file.write(data, size);
        })) {
        // The copy can fail on either side: an error of the spool itself comes first, else the
        // output's is given.
        const std::string reason =
            !run.csvRows->error().empty() ? run.csvRows->error() : file.errorString();
        printBatchError("cannot write \"" + file.name() + "\": " + reason);
        file.failed = true;
    }
    run.csvRows.reset();
}

bool finishCsv(OutputFile& file, BatchProducts&)
{
    if (file.failed) {
        file.discard(); // the failure was reported when it happened
        return false;
    }
    return file.commit();
}

// The coverage plot: a line per run, with a colour per strategy when there
// are several.
void addPlotLine(OutputFile&, RunResult& run, std::size_t strategyIndex, BatchProducts& products)
{
    if (run.keeps) {
        // A lawn that grows: the share kept at the end of each day, from
        // all of it at the start; a day drawn as an hour.
        std::vector<PlotPoint> points{{0, 1}};
        for (const RunDay& day : run.grassDays)
            points.push_back({static_cast<long double>(day.day) * 3600, static_cast<double>(day.kept)});
        // The chart's times are seconds on an axis in hours, so day 3 at 3 * 3600 = 10800 s lands
        // on the mark 3, which the axis title then calls a day.
        products.plotLines.push_back({run.seed, std::move(points), strategyIndex});
        run.trace.reset();
        return;
    }
    if (run.trace)
        products.plotLines.push_back({run.seed, run.trace->points(), strategyIndex});
    run.trace.reset();
}

// Draws all the lines gathered by addPlotLine, so it must run after the last run was added. The
// title counts the lines there are, not the runs asked for.
bool finishPlot(OutputFile& file, BatchProducts& products)
{
    const BatchOptions& options = products.options;
    const std::vector<PlotLine>& lines = products.plotLines;
    const bool grows = options.grows();
    std::string title = (grows ? "Kept on " : "Coverage of ") + products.lawnName;
    std::vector<PlotGroup> groups;
    if (!products.namesStrategies) {
        title += ", " + std::to_string(lines.size()) + (lines.size() == 1 ? " run" : " runs");
    } else {
        // "3 random runs, 3 lanes runs"; with several strategies one colour
        // each, the same for a strategy whatever the order named.
        for (std::size_t k = 0; k < options.strategies.size(); ++k) {
            const std::size_t count = static_cast<std::size_t>(std::count_if(
                lines.begin(), lines.end(), [k](const PlotLine& line) { return line.group == k; }));
            const std::string name = strategyName(options.strategies[k]);
            title += ", " + std::to_string(count) + " " + name + (count == 1 ? " run" : " runs");
            // The groups stand in the order of options.strategies, which is what a line's group
            // indexes; the second value is the strategy's own number and keeps its colour
            // independent of that order.
            groups.push_back({name, static_cast<std::size_t>(options.strategies[k])});
        }
        // One strategy needs no colours to tell it apart; its name is in the title already.
        if (options.strategies.size() == 1)
            groups.clear();
    }
    // With a station the lines run on the calendar.
    const char* axis = grows                   ? "Day"
                       : options.mower.station ? "Calendar time (hours)"
                                               : "Simulated time (hours)";
    const char* value = grows ? "Kept at the end of the day (%)" : "Coverage (%)";
    return file.commitImage(coveragePlot(lines, title, groups, axis, value), chartFormat(file));
}

// How often the first run mowed each pixel.
bool finishHeatmap(OutputFile& file, BatchProducts& products)
{
    const RunResult& first = *products.first;
    const std::string title =
        products.lawnName + ": times mowed, " +
        (products.namesStrategies ? std::string(strategyName(first.strategy)) + ", " : "") +
        "seed " + std::to_string(first.seed) + ", " + std::to_string(first.steps) + " steps";
    // With a cut width the counts are passes of the cutter, without one they are stamps, and the
    // picture is told which.
    const MowCounts counts =
        products.options.mower.cutWidth ? MowCounts::Passes : MowCounts::Stamps;
    return file.commitImage(heatmapImage(*first.picture, title, counts), chartFormat(file));
}

} // namespace

// The order of rows is also the order in which checkBatchFiles compares files. A null entry means
// the output has no such step. The flag after the keep function is true for outputs made from the
// first run alone and false for those that take in every run, which therefore ask both the first
// and the others to keep data.
const std::vector<BatchOutput> BatchOutputs = {
    {"--image", &BatchOptions::image,
     "write the mowed lawn of the first run (of the first strategy);\n"
     "format from the extension (.bmp, .png); with --body its lawn\n"
     "out of reach and edge band in colours of their own, named below",
     refuseUnlessPicture,
     [](const OutputFile&, RunKeep& first, RunKeep&) { first.picture = true; }, true, nullptr,
     nullptr, finishImage},
    {"--csv", &BatchOptions::csv,
     "coverage over time: run,strategy,seed,steps,time,path,coverage\n"
     "(with --station also calendar_time,state) every --every\n"
     "steps and at the end; with --growth a row per run and day\n"
     "instead:\n"
     "run,strategy,seed,day,kept,mean_height,p99_height,hours_mowed",
     nullptr,
     [](const OutputFile& file, RunKeep& first, RunKeep& others) {
         first.csvRows = others.csvRows = true;
         // The runs' spools go where the output's own scratch data would, so the output must be
         // open before this is asked.
         first.csvFolder = others.csvFolder = file.scratchFolder();
     },
     false, beginCsv, addCsv, finishCsv},
    {"--plot", &BatchOptions::plot,
     "a PNG chart of coverage (%) against simulated time (hours;\n"
     "with --station calendar time), one line per run (one colour per\n"
     "strategy when there are several), axes labelled; with --growth\n"
     "the share kept (%) at the end of each day against the day",
     [](const std::string& file) { return refuseUnlessChartFor("--plot", file); },
     [](const OutputFile&, RunKeep& first, RunKeep& others) { first.trace = others.trace = true; },
     false, nullptr, addPlotLine, finishPlot},
    {"--heatmap", &BatchOptions::heatmap,
     "a PNG of the first run (of the first strategy): how many times\n"
     "each lawn pixel was mowed (stamps or cuts), obstacles\n"
     "black, a colour scale with its legend",
     [](const std::string& file) { return refuseUnlessChartFor("--heatmap", file); },
     [](const OutputFile&, RunKeep& first, RunKeep&) {
         first.picture = true;
         // The heatmap needs the counts besides the picture, which alone is enough for --image.
         first.counts = true;
     },
     true, nullptr, nullptr, finishHeatmap},
    {"--grass", &BatchOptions::grass,
     "with --growth, the grass heights of the first run (of the first\n"
     "strategy) at its end: light green just cut, deep green at the\n"
     "tolerance, red-orange at twice it and more, obstacles black;\n"
     "format from the extension (.bmp, .png)",
     refuseUnlessGrassPicture,
     [](const OutputFile&, RunKeep& first, RunKeep&) { first.grassPicture = true; }, true, nullptr,
     nullptr, finishGrass},
    {"--db", &BatchOptions::db,
     "add each run to a results database (SQLite; made when missing),\n"
     "each in a transaction of its own, with its samples every\n"
     "--every steps; a run already there must have the same figures",
     nullptr, keepResultsDb, false, beginResultsDb, addResultsDb, finishResultsDb, true},
    {"--video", &BatchOptions::video,
     "an H.264 MP4 of the first run (of the first strategy) through\n"
     "ffmpeg: the lawn, the mower and the clock, its frames spread\n"
     "evenly over the run's simulated time (--fps, --video-seconds)",
     refuseUnlessVideo, keepVideo, true, beginVideo, nullptr, finishVideo, true},
    {"--route", &BatchOptions::route,
     "with a plan as LAWN, the first run's path (of the first\n"
     "strategy) as a GeoJSON LineString in the plan's coordinates, a\n"
     "position at each end of a straight run (to 0.05 pixel), its\n"
     "strategy, seed and time (seconds) as properties: to lay over\n"
     "the plan on a map",
     refuseUnlessGeoJson,
     [](const OutputFile&, RunKeep& first, RunKeep&) { first.route = true; }, true, nullptr,
     nullptr, finishRoute},
};
