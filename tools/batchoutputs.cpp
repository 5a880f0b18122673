/*
 * Writes the result files of a batch and holds the table that ties them to their options.
 * OutputFile wraps a QSaveFile, so bytes gather in a temporary file and reach the named file only
 * on commit; open must have succeeded before anything is written or committed. A row of
 * BatchOutputs first says what the runs must keep, then may start its file, take in run after run,
 * and at last finish it. CSV rows are streamed as runs are reported, while the pictures are drawn
 * at the end from what BatchProducts has gathered.
 */
#include "tools/batchoutputs.h"

#include "lawnio/lawnpictures.h"
#include "tools/batchreport.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cstdio>

// The message is an argument of "%s", not the format itself, so a percent sign in a file name is
// printed as it stands.
void printBatchError(const std::string& message)
{
    std::fprintf(stderr, "verdano-batch: %s\n", message.c_str());
}

// Defaulted here and not in the header, where QSaveFile is only declared: unique_ptr needs the
// complete type to delete it.
OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

bool OutputFile::open(const std::string& name)
{
    name_ = name;
    file_ = std::make_unique<QSaveFile>(QFile::decodeName(name.c_str()));
    if (file_->open(QIODevice::WriteOnly))
        return true;
    // The reason is read from file_, so this must come before the reset, which in turn makes
    // isOpen() false after a failure.
    printBatchError("cannot write \"" + name + "\": " + file_->errorString().toStdString());
    file_.reset();
    return false;
}

// Needs an open file, since file_ is used unchecked. QSaveFile returns the bytes taken or -1, so a
// short write and an error both compare unequal to `size`.
bool OutputFile::write(const char* data, std::size_t size)
{
    return file_->write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

std::string OutputFile::errorString() const
{
    // After a failed open there is no file left to ask, hence the empty text.
    return file_ ? file_->errorString().toStdString() : std::string();
}

bool OutputFile::commitImage(const QImage& image, const char* format)
{
    // A null image is refused before the encoder sees it, and the pending file is cancelled so
    // that FILE keeps its old content.
    if (image.isNull()) {
        printBatchError("cannot write \"" + name_ + "\": out of memory for the picture");
        discard();
        return false;
    }
    // writePicture gives a reason on failure and nothing on success. No commit() follows here, so
    // an empty result counts as the file being in place.
    if (const std::optional<QString> reason = writePicture(*file_, image, format)) {
        printBatchError("cannot write \"" + name_ + "\": " + reason->toStdString());
        return false;
    }
    return true;
}

bool OutputFile::commit()
{
    if (file_->commit())
        return true;
    printBatchError("cannot write \"" + name_ + "\": " + errorString());
    return false;
}

void OutputFile::discard()
{
    // Does nothing when no file is open. Once writing is cancelled, a later commit() can no longer
    // replace FILE.
    if (file_)
        file_->cancelWriting();
}

namespace {

// Compares without regard to case, but lowers only `text`, so `suffix` must be given in lower
// case: "lawn.PNG" ends with ".png".
bool endsWith(std::string text, const std::string& suffix)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The size test comes first: for a text shorter than the suffix the subtraction would wrap
    // round.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty result accepts the name: "lawn.BMP" passes, "lawn.jpg" gets the message.
std::string refuseUnlessPicture(const std::string& file)
{
    if (endsWith(file, ".bmp") || endsWith(file, ".png"))
        return {};
    return "--image: '" + file + "' must end in .bmp or .png (the format)";
}

// The first run's mowed lawn.
bool finishImage(OutputFile& file, BatchProducts& products)
{
    // Dereferences products.first and its picture unchecked. The table row asks for that picture
    // through its keep hook and sets needsFirstPicture, so the caller must not finish this output
    // without it.
    return file.commitImage(mowedImage(*products.first->picture),
                            pictureFormat(QFile::decodeName(file.name().c_str())));
}

// The CSV's rows, each run's copied in as it is reported.
bool beginCsv(OutputFile& file)
{
    const std::string header = csvHeader();
    if (file.write(header.data(), header.size()))
        return true;
    printBatchError("cannot write \"" + file.name() + "\": " + file.errorString());
    // The flag makes addCsv skip the file and finishCsv discard it.
    file.failed = true;
    return false;
}

// Streams the run's kept rows through a callback into the file. Once `failed` is set no more rows
// are copied, so the error is printed once and not again for every later run.
void addCsv(OutputFile& file, RunResult& run, std::size_t, BatchProducts&)
{
    if (run.csvRows && !file.failed &&
        !run.csvRows->copyTo([&file](const char* data, std::size_t size) {
            return file.write(data, size);
        })) {
        // The copy can fail on either side: reading the kept rows back or writing the file. An
        // error of the rows is named first; without one the cause is the file.
        const std::string reason =
            !run.csvRows->error().empty() ? run.csvRows->error() : file.errorString();
        printBatchError("cannot write \"" + file.name() + "\": " + reason);
        file.failed = true;
    }
    // Released whether or not the copy worked, so rows of reported runs do not pile up over a long
    // batch.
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
    // Nothing is written to the file yet, because the axes can be scaled only when the lines of
    // all runs are known. A run without a trace adds no line.
    if (run.trace)
        products.plotLines.push_back({run.seed, run.trace->points(), strategyIndex});
    run.trace.reset();
}

bool finishPlot(OutputFile& file, BatchProducts& products)
{
    const BatchOptions& options = products.options;
    const std::vector<PlotLine>& lines = products.plotLines;
    std::string title = "Coverage of " + products.lawnName;
    std::vector<PlotGroup> groups;
    if (!products.namesStrategies) {
        title += ", " + std::to_string(lines.size()) + (lines.size() == 1 ? " run" : " runs");
    } else {
        // "3 random runs, 3 lanes runs"; with several strategies one colour
        // each, the same for a strategy whatever the order named.
        for (std::size_t k = 0; k < options.strategies.size(); ++k) {
            // Counts the lines gathered, not the runs asked for: if one of three runs left no
            // trace, the title says 2.
            const std::size_t count = static_cast<std::size_t>(std::count_if(
                lines.begin(), lines.end(), [k](const PlotLine& line) { return line.group == k; }));
            const std::string name = strategyName(options.strategies[k]);
            title += ", " + std::to_string(count) + " " + name + (count == 1 ? " run" : " runs");
            groups.push_back({name, static_cast<std::size_t>(options.strategies[k])});
        }
        if (options.strategies.size() == 1)
            groups.clear();
    }
    return file.commitImage(coveragePlot(lines, title, groups), "PNG");
}

// How often the first run mowed each pixel.
bool finishHeatmap(OutputFile& file, BatchProducts& products)
{
    // Needs products.first with its picture, as finishImage does. A title reads like "garden:
    // times mowed, random, seed 5489, 1000 steps", without the strategy when namesStrategies is
    // false.
    const RunResult& first = *products.first;
    const std::string title =
        products.lawnName + ": times mowed, " +
        (products.namesStrategies ? std::string(strategyName(first.strategy)) + ", " : "") +
        "seed " + std::to_string(first.seed) + ", " + std::to_string(first.steps) + " steps";
    return file.commitImage(heatmapImage(*first.picture, title), "PNG");
}

} // namespace

// The initialisers are positional and follow the field order of BatchOutput; nullptr stands for a
// hook the output does without. The keep hooks only ever set flags to true, so several outputs can
// share one pair of RunKeep and none undoes what another asked for.
const std::vector<BatchOutput> BatchOutputs = {
    {"--image", &BatchOptions::image,
     "write the mowed lawn of the first run (of the first strategy);\n"
     "format from the extension (.bmp, .png)",
     refuseUnlessPicture, [](RunKeep& first, RunKeep&) { first.picture = true; }, true, nullptr,
     nullptr, finishImage},
    {"--csv", &BatchOptions::csv,
     "coverage over time: run,strategy,seed,steps,time,path,coverage\n"
     "every --every steps and at the end",
     nullptr, [](RunKeep& first, RunKeep& others) { first.csvRows = others.csvRows = true; },
     false, beginCsv, addCsv, finishCsv},
    {"--plot", &BatchOptions::plot,
     "a PNG chart of coverage (%) against simulated time (hours),\n"
     "one line per run (one colour per strategy when there are\n"
     "several), axes labelled",
     nullptr, [](RunKeep& first, RunKeep& others) { first.trace = others.trace = true; }, false,
     nullptr, addPlotLine, finishPlot},
    {"--heatmap", &BatchOptions::heatmap,
     "a PNG of the first run (of the first strategy): how many times\n"
     "each lawn pixel was mowed (stamps or cuts), obstacles\n"
     "black, a colour scale with its legend",
     nullptr,
     [](RunKeep& first, RunKeep&) {
         // The counts are needed besides the picture. The second parameter stays untouched, as the
         // other runs keep nothing for this output.
         first.picture = true;
         first.counts = true;
     },
     true, nullptr, nullptr, finishHeatmap},
};
