#include "tools/batchmain.h"

#include "core/errors.h"
#include "core/lawnpicture.h"
#include "tools/batchoptions.h"
#include "tools/batchpictures.h"
#include "tools/batchreport.h"
#include "tools/batchrun.h"
#include "tools/batchrunner.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnpictures.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitFailed = 1; // lawn, output file or a run's arithmetic error
constexpr int ExitUsage = 2;

void complain(const std::string& message)
{
    std::fprintf(stderr, "verdano-batch: %s\n", message.c_str());
}

QString fileName(const std::string& name)
{
    return QFile::decodeName(name.c_str());
}

// An output file, opened before the runs so that an unwritable path stops
// the batch before any work, and written under a temporary name that only
// replaces FILE when everything went well.
class OutputFile {
public:
    // False (with the reason on standard error) when it cannot be written.
    bool open(const std::string& name)
    {
        name_ = name;
        file_ = std::make_unique<QSaveFile>(fileName(name));
        if (file_->open(QIODevice::WriteOnly))
            return true;
        complain("cannot write \"" + name + "\": " + file_->errorString().toStdString());
        file_.reset();
        return false;
    }
    bool isOpen() const { return file_ != nullptr; }
    QSaveFile& device() { return *file_; }

    bool write(const std::string& text)
    {
        return file_->write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    }
    // Writes `image` and puts the file in place; false (with the reason) on
    // failure. A null image is one memory ran out for.
    bool commitImage(const QImage& image, const char* format)
    {
        if (image.isNull()) {
            complain("cannot write \"" + name_ + "\": out of memory for the picture");
            discard();
            return false;
        }
        if (const std::optional<QString> reason = writePicture(*file_, image, format)) {
            complain("cannot write \"" + name_ + "\": " + reason->toStdString());
            return false;
        }
        return true;
    }
    // Puts the file in place; false (with the reason) when that fails.
    bool commit()
    {
        if (file_->commit())
            return true;
        complain("cannot write \"" + name_ + "\": " + file_->errorString().toStdString());
        return false;
    }
    // Leaves FILE as it was.
    void discard()
    {
        if (file_)
            file_->cancelWriting();
    }

private:
    std::string name_;
    std::unique_ptr<QSaveFile> file_;
};

// A bar on standard error, drawn only when that is a terminal.
class ProgressBar {
public:
    // `total` in steps, as a float: runs times steps may pass 64 bits.
    explicit ProgressBar(double total) : total_(total), shown_(isatty(2) == 1) {}

    void draw(std::uint64_t done, std::uint64_t runsDone, std::uint64_t runs)
    {
        if (!shown_)
            return;
        const double fraction =
            total_ <= 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / total_);
        constexpr int width = 40;
        const int filled = static_cast<int>(fraction * width);
        const std::string bar = std::string(filled, '#') + std::string(width - filled, '-');
        std::fprintf(stderr, "\r[%s] %3d %%  %llu/%llu runs", bar.c_str(),
                     static_cast<int>(fraction * 100), static_cast<unsigned long long>(runsDone),
                     static_cast<unsigned long long>(runs));
        std::fflush(stderr);
        visible_ = true;
    }
    void clear()
    {
        if (visible_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            visible_ = false;
        }
    }

private:
    double total_;
    bool shown_;
    bool visible_ = false;
};

int run(int argc, char** argv)
{
    BatchOptions options;
    try {
        options = parseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!options.help && !options.version)
            checkBatchFiles(options);
    } catch (const BatchUsageError& e) {
        complain(e.what());
        std::fprintf(stderr, "%s\n", batchUsageHint().c_str());
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(batchUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", batchVersion().c_str());
        return 0;
    }

    // Qt's notes (no runtime directory, a decoder's complaint about a
    // broken file and the like) would mix with the runner's own messages,
    // which say what went wrong.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "verdano-batch: %s\n", text.toLocal8Bit().constData());
    });
    // Text in the plot and the heatmap needs a GUI application; without a
    // display it draws off screen.
    std::unique_ptr<QGuiApplication> app;
    if ((!options.plot.empty() || !options.heatmap.empty()) && !QGuiApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        static char* qtArgv[] = {argv[0], nullptr};
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }
    // Qt takes on the user's locale; the numbers we print keep their '.'.
    std::setlocale(LC_NUMERIC, "C");

    LawnPicture lawn;
    try {
        lawn = loadLawnPicture(fileName(options.lawn), options.maxPixels);
    } catch (const ELawnTooLarge& e) {
        complain(std::string(e.what()) + " (--max-pixels)");
        return ExitFailed;
    } catch (const Exception& e) {
        complain(e.what());
        return ExitFailed;
    }

    OutputFile image, csv, plot, heatmap;
    const std::pair<OutputFile*, const std::string*> outputs[] = {
        {&image, &options.image}, {&csv, &options.csv},
        {&plot, &options.plot},   {&heatmap, &options.heatmap}};
    for (const auto& [file, name] : outputs)
        if (!name->empty() && !file->open(*name))
            return ExitFailed;
    bool csvFailed = csv.isOpen() && !csv.write(csvHeader());
    if (csvFailed)
        complain("cannot write \"" + options.csv + "\": " + csv.device().errorString().toStdString());
    bool writeFailed = csvFailed;

    // Each run spools its CSV rows and keeps a bounded coverage curve; only
    // the first run's picture is kept.
    RunKeep firstKeep;
    firstKeep.csvRows = csv.isOpen();
    firstKeep.trace = plot.isOpen();
    RunKeep otherKeep = firstKeep;
    firstKeep.picture = image.isOpen() || heatmap.isOpen();
    firstKeep.counts = heatmap.isOpen();

    const auto writeCsv = [&csv](const char* data, std::size_t size) {
        return csv.device().write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
    };
    // Messages and pictures name the strategy unless it is the classic
    // random one alone.
    const bool namesStrategies = options.strategies != std::vector<Strategy>{Strategy::Random};
    bool runFailed = false;
    std::uint64_t runsEnded = 0; // normally, over all strategies
    std::vector<PlotLine> plotLines;
    std::optional<RunResult> first;
    // A summary follows each strategy's runs when there is more than one
    // run in all; a single run is its own summary.
    const std::uint64_t total = options.totalRuns();
    const bool summaries = total > 1;
    ProgressBar bar(static_cast<double>(total) * static_cast<double>(options.steps));
    {
        BatchRunner runner(std::move(lawn), options, firstKeep, otherKeep);
        BatchSummary summary;
        for (std::uint64_t i = 0; i < total; ++i) {
            const std::size_t strategyIndex = i / options.runs;
            if (i % options.runs == 0)
                summary = BatchSummary(options.strategies[strategyIndex],
                                       options.battery.has_value());
            RunResult run = runner.take(i, [&](std::uint64_t stepsDone) {
                bar.draw(stepsDone, i, total);
            });
            bar.clear();
            if (!run.error.empty()) {
                complain("the " +
                         (namesStrategies ? std::string(strategyName(run.strategy)) + " " : "") +
                         "run with seed " + std::to_string(run.seed) + " ended: " + run.error);
                runFailed = true;
            } else {
                std::printf("%s\n", runJson(run).c_str());
                std::fflush(stdout);
                summary.add(run);
                ++runsEnded;
                if (run.csvRows && !csvFailed && !run.csvRows->copyTo(writeCsv)) {
                    const std::string reason = !run.csvRows->error().empty()
                                                   ? run.csvRows->error()
                                                   : csv.device().errorString().toStdString();
                    complain("cannot write \"" + options.csv + "\": " + reason);
                    csvFailed = writeFailed = true;
                }
                run.csvRows.reset();
                if (run.trace)
                    plotLines.push_back({run.seed, run.trace->points(), strategyIndex});
                run.trace.reset();
                if (i == 0)
                    first = std::move(run);
            }
            if (summaries && i % options.runs == options.runs - 1) {
                std::printf("%s\n", summary.json().c_str());
                std::fflush(stdout);
            }
        }
    }

    if (runsEnded == 0) {
        // Nothing to show: every output stays as it was.
        bool any = false;
        for (const auto& [file, name] : outputs)
            if (file->isOpen()) {
                file->discard();
                any = true;
            }
        if (any)
            complain("no output file written: no run ended normally");
        return ExitFailed;
    }

    const std::string lawnName = QFileInfo(fileName(options.lawn)).fileName().toStdString();
    if (image.isOpen() || heatmap.isOpen()) {
        if (!first || !first->picture) {
            complain("no picture of the first run written: it ended with an error");
            image.discard();
            heatmap.discard();
        } else {
            if (image.isOpen())
                writeFailed |=
                    !image.commitImage(mowedImage(*first->picture), pictureFormat(fileName(options.image)));
            if (heatmap.isOpen()) {
                const std::string title =
                    lawnName + ": times mowed, " +
                    (namesStrategies ? std::string(strategyName(first->strategy)) + ", " : "") +
                    "seed " + std::to_string(first->seed) + ", " +
                    std::to_string(first->steps) + " steps";
                const MowCounts counts = options.cutWidth ? MowCounts::Passes : MowCounts::Stamps;
                writeFailed |=
                    !heatmap.commitImage(heatmapImage(*first->picture, title, counts), "PNG");
            }
        }
    }
    first.reset();
    if (plot.isOpen()) {
        std::string title = "Coverage of " + lawnName;
        std::vector<PlotGroup> groups;
        if (!namesStrategies) {
            title += ", " + std::to_string(plotLines.size()) +
                     (plotLines.size() == 1 ? " run" : " runs");
        } else {
            // "3 random runs, 3 lanes runs"; with several strategies one
            // colour each, the same for a strategy whatever the order named.
            for (std::size_t k = 0; k < options.strategies.size(); ++k) {
                const std::size_t count = static_cast<std::size_t>(std::count_if(
                    plotLines.begin(), plotLines.end(),
                    [k](const PlotLine& line) { return line.group == k; }));
                const std::string name = strategyName(options.strategies[k]);
                title += ", " + std::to_string(count) + " " + name +
                         (count == 1 ? " run" : " runs");
                groups.push_back({name, static_cast<std::size_t>(options.strategies[k])});
            }
            if (options.strategies.size() == 1)
                groups.clear();
        }
        writeFailed |= !plot.commitImage(coveragePlot(plotLines, title, groups), "PNG");
    }
    if (csv.isOpen()) {
        if (csvFailed)
            csv.discard();
        else
            writeFailed |= !csv.commit();
    }

    // A full disk or a closed pipe must not pass for a complete report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain("cannot write the report to standard output");
        writeFailed = true;
    }
    return runFailed || writeFailed ? ExitFailed : 0;
}

} // namespace

int batchMain(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Everything opened for writing is left as it was (the unfinished
        // outputs are dropped on the way out).
        std::fflush(stdout);
        complain("out of memory");
        return ExitFailed;
    } catch (const std::system_error& e) {
        // No thread could be started.
        std::fflush(stdout);
        complain(e.what());
        return ExitFailed;
    }
}
