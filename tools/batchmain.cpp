#include "tools/batchcommandline.h"
#include "tools/batchmain.h"

#include "core/errors.h"
#include "core/lawnpicture.h"
#include "runs/batchoptions.h"
#include "runs/batchoutputs.h"
#include "runs/batchreport.h"
#include "runs/batchrun.h"
#include "runs/batchrunner.h"
#include "runs/studyrun.h"
#include "tools/studycommand.h"
#include "lawnio/gardenplan.h"
#include "lawnio/lawnfile.h"
#include "runs/batchcapacity.h"
#include "runs/figureplot.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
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

QString fileName(const std::string& name)
{
    return QFile::decodeName(name.c_str());
}

// A bar on standard error, drawn only when that is a terminal and --quiet
// is not given.
class ProgressBar {
public:
    // `total` in steps, as a float: runs times steps may pass 64 bits.
    explicit ProgressBar(double total, bool quiet)
        : total_(total), shown_(!quiet && isatty(2) == 1)
    {
    }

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

// Standard descriptors closed at start-up are opened on /dev/null: else the
// next file opened would take the number, and the report or the messages
// would be written into an output. Returns whether standard output was
// closed; false in `ok` when /dev/null cannot be opened.
bool openClosedStandardDescriptors(bool& ok)
{
    bool outputClosed = false;
    ok = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        ok &= opened == fd;
        outputClosed |= fd == 1;
    }
    return outputClosed;
}

// The options, or the exit status when there is nothing to run: a bad
// command line, --help, --version, or a standard output that was closed.
std::optional<int> readCommandLine(int argc, char** argv, BatchOptions& options,
                                   bool outputClosed)
{
    try {
        options = parseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!options.help && !options.version)
            checkBatchFiles(options);
    } catch (const BatchUsageError& e) {
        printBatchError(e.what());
        std::fprintf(stderr, "%s\n", batchUsageHint().c_str());
        return ExitUsage;
    }
    if (outputClosed) {
        printBatchError("standard output is closed: the report has nowhere to go");
        return ExitFailed;
    }
    if (options.help) {
        std::fputs(batchUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", batchVersion().c_str());
        return 0;
    }
    return std::nullopt;
}

// Qt for the pictures, quiet but for its errors; a GUI application only
// when text is drawn (the plot, the heatmap, the video, a body's legend).
std::unique_ptr<QGuiApplication> startQt(const BatchOptions& options, char* program)
{
    quietQt();
    // Text in the plot, the heatmap and the video needs a GUI application;
    // without a display it draws off screen.
    std::unique_ptr<QGuiApplication> app;
    const bool reachLegend = !options.image.empty() && options.mower.bodyWidth;
    if ((!options.plot.empty() || !options.heatmap.empty() || !options.video.empty() ||
         reachLegend) &&
        !QGuiApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        static char* qtArgv[] = {program, nullptr};
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }
    // Qt takes on the user's locale; the numbers we print keep their '.'.
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

// The lawn, or none (with the reason on standard error). A plan is drawn
// at --resolution, and where its picture lies goes into `plan`.
std::optional<LawnPicture> loadLawn(BatchOptions& options,
                                    std::shared_ptr<const PlanPicture>& plan)
{
    try {
        if (!options.lawnIsPlan())
            return loadLawnPicture(fileName(options.lawn), options.maxPixels);
        const QString name = fileName(options.lawn);
        auto garden = std::make_shared<const GardenPlan>(readGardenPlan(name, options.maxPixels));
        PlanPicture drawn = rasterisePlan(*garden, static_cast<double>(options.resolution), name,
                                          options.maxPixels);
        // The capacity search draws the plan again at each area.
        if (options.capacity)
            options.gardenPlan = std::move(garden);
        LawnPicture lawn = std::move(drawn.picture);
        drawn.picture = LawnPicture();
        plan = std::make_shared<const PlanPicture>(std::move(drawn));
        return lawn;
    } catch (const ELawnTooLarge& e) {
        printBatchError(std::string(e.what()) + " (--max-pixels" +
                        (options.lawnIsPlan() ? ", --resolution)" : ")"));
    } catch (const EFOpenError& e) {
        const QString why = whyUnopenable(fileName(options.lawn));
        printBatchError(std::string(e.what()) + (why.isEmpty() ? "" : ": " + why.toStdString()));
    } catch (const Exception& e) {
        printBatchError(e.what());
    }
    return std::nullopt;
}

// Every run in turn: its line, and a summary after each strategy's runs
// when there is more than one run in all; what each ended run leaves for
// the outputs goes to them. Returns the runs that ended normally; `failed`
// tells whether one ended with an error.
std::uint64_t reportRuns(LawnPicture lawn, const BatchOptions& options,
                         std::vector<OutputFile>& files, BatchProducts& products, bool& failed)
{
    RunKeep firstKeep, otherKeep;
    for (std::size_t k = 0; k < BatchOutputs.size(); ++k)
        if (files[k].isOpen())
            BatchOutputs[k].keep(files[k], firstKeep, otherKeep);

    std::uint64_t runsEnded = 0;
    const std::uint64_t total = options.totalRuns();
    const bool summaries = total > 1;
    ProgressBar bar(static_cast<double>(total) * static_cast<double>(runProgressTotal(options)),
                    options.quiet);
    BatchRunner runner(std::move(lawn), options, firstKeep, otherKeep);
    BatchSummary summary;
    for (std::uint64_t i = 0; i < total; ++i) {
        const std::size_t strategyIndex = i / options.runs;
        if (i % options.runs == 0)
            summary = BatchSummary(options.strategies[strategyIndex],
                                   options.mower.battery.has_value(),
                                   options.mower.station.has_value());
        RunResult run =
            runner.take(i, [&](std::uint64_t stepsDone) { bar.draw(stepsDone, i, total); });
        bar.clear();
        if (!run.error.empty()) {
            printBatchError("the " +
                            (products.namesStrategies
                                 ? std::string(strategyName(run.strategy)) + " "
                                 : "") +
                            "run with seed " + std::to_string(run.seed) + " ended: " + run.error);
            failed = true;
        } else {
            std::printf("%s\n", runJson(run).c_str());
            std::fflush(stdout);
            summary.add(run);
            ++runsEnded;
            for (std::size_t k = 0; k < BatchOutputs.size(); ++k)
                if (files[k].isOpen() && BatchOutputs[k].add)
                    BatchOutputs[k].add(files[k], run, strategyIndex, products);
            if (i == 0)
                products.first = std::move(run);
        }
        if (summaries && i % options.runs == options.runs - 1) {
            std::printf("%s\n", summary.json().c_str());
            std::fflush(stdout);
        }
    }
    return runsEnded;
}

// Writes the outputs and puts them in place: those of the first run
// first, which is then let go. False when one failed.
bool writeOutputs(std::vector<OutputFile>& files, BatchProducts& products)
{
    bool ok = true;
    const bool picture = products.first.has_value();
    bool missing = false;
    for (std::size_t k = 0; k < BatchOutputs.size(); ++k) {
        if (!files[k].isOpen() || !BatchOutputs[k].needsFirstPicture)
            continue;
        if (picture) {
            ok &= BatchOutputs[k].finish(files[k], products);
        } else {
            files[k].discard();
            missing = true;
        }
    }
    if (missing)
        printBatchError("no picture of the first run written: it ended with an error");
    products.first.reset();
    for (std::size_t k = 0; k < BatchOutputs.size(); ++k)
        if (files[k].isOpen() && !BatchOutputs[k].needsFirstPicture)
            ok &= BatchOutputs[k].finish(files[k], products);
    return ok;
}

// The largest lawn each strategy keeps, a line each, and the curves' plot.
// A lawn no strategy keeps is an answer that says why, and a failure.
int reportCapacity(const LawnPicture& lawn, const BatchOptions& options)
{
    OutputFile plot;
    if (!options.plot.empty() && !plot.open(options.plot))
        return ExitFailed;
    const bool terminal = isatty(2) == 1;
    CapacityControl control;
    // Elsewhere than on a terminal a line only when the areas or the bounds
    // change, not at every run.
    std::string last;
    if (!options.quiet)
        control.progress = [terminal, &last](const CapacityProgress& p) {
            const auto bound = [](const std::optional<long double>& v) {
                return v ? std::to_string(static_cast<long long>(std::llround(*v))) : std::string("?");
            };
            const std::string state = std::string(strategyName(p.strategy)) + " " +
                                      std::to_string(p.areas) + " " + bound(p.low) + " " +
                                      bound(p.high);
            if (!terminal && state == last)
                return;
            last = state;
            std::fprintf(stderr, "%scapacity %s: %llu areas, %llu runs, %s..%s m2%s",
                         terminal ? "\r\033[K" : "", strategyName(p.strategy),
                         static_cast<unsigned long long>(p.areas),
                         static_cast<unsigned long long>(p.runs), bound(p.low).c_str(),
                         bound(p.high).c_str(), terminal ? "" : "\n");
            std::fflush(stderr);
        };
    std::vector<Capacity> capacities;
    bool noneKept = false;
    for (Strategy strategy : options.strategies) {
        try {
            capacities.push_back(findCapacity(lawn, options, strategy, control));
        } catch (const Exception& e) {
            if (terminal && !options.quiet)
                std::fputs("\r\033[K", stderr);
            printBatchError(e.what());
            return ExitFailed;
        }
        if (terminal && !options.quiet)
            std::fputs("\r\033[K", stderr);
        const Capacity& c = capacities.back();
        std::printf("%s\n", capacityJson(c, options).c_str());
        std::fflush(stdout);
        if (!c.area) {
            printBatchError(std::string(strategyName(strategy)) + ": " + c.noAnswer);
            noneKept = true;
        }
    }
    bool failed = false;
    if (plot.isOpen()) {
        const std::string title = "Does it keep " +
                                  QFileInfo(fileName(options.lawn)).fileName().toStdString() +
                                  "? Runs that keep it against its area";
        failed |= !plot.commitImage(capacityPlot(capacities, options.capacityConfidence, title), "PNG");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printBatchError("cannot write the report to standard output");
        return ExitFailed;
    }
    return noneKept || failed ? ExitFailed : 0;
}

int run(int argc, char** argv)
{
    bool descriptorsOpen = true;
    const bool outputClosed = openClosedStandardDescriptors(descriptorsOpen);
    if (!descriptorsOpen)
        return ExitFailed; // nothing to say it on, and nowhere safe to write
    // A file size limit (ulimit -f) fails the write with its reason, as a
    // full disk does, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A study, a merge or a report from a database: command lines of their own.
    if (const std::vector<std::string> args(argv + 1, argv + argc); isStudyCommand(args))
        return studyCommand(args, argv[0]);
    BatchOptions options;
    if (const std::optional<int> status = readCommandLine(argc, argv, options, outputClosed))
        return *status;
    const std::unique_ptr<QGuiApplication> app = startQt(options, argv[0]);
    std::shared_ptr<const PlanPicture> plan;
    std::optional<LawnPicture> lawn = loadLawn(options, plan);
    if (!lawn)
        return ExitFailed;
    try {
        if (plan) {
            applyBatchPlan(options, *plan);
        }
        checkBatchMower(options, lawn->width());
        checkBatchLawn(options, *lawn);
    } catch (const BatchUsageError& e) {
        printBatchError(e.what());
        std::fprintf(stderr, "%s\n", batchUsageHint().c_str());
        return ExitUsage;
    }

    if (options.capacity)
        return reportCapacity(*lawn, options);

    std::vector<OutputFile> files(BatchOutputs.size());
    bool writeFailed = false;
    for (std::size_t k = 0; k < BatchOutputs.size(); ++k) {
        const std::string& name = options.*BatchOutputs[k].file;
        if (name.empty())
            continue;
        if (BatchOutputs[k].ownWriter)
            files[k].openOwn(name);
        else if (!files[k].open(name))
            return ExitFailed;
        if (BatchOutputs[k].begin && !BatchOutputs[k].begin(files[k], options)) {
            if (BatchOutputs[k].ownWriter)
                return ExitFailed; // it said why
            writeFailed = true;
        }
    }

    // Messages and pictures name the strategy unless it is the classic
    // random one alone.
    BatchProducts products{options,
                           QFileInfo(fileName(options.lawn)).fileName().toStdString(),
                           options.strategies != std::vector<Strategy>{Strategy::Random},
                           std::nullopt,
                           {},
                           plan,
                           options.db.empty() ? std::string() : lawnContentHash(*lawn)};
    bool runFailed = false;
    if (reportRuns(std::move(*lawn), options, files, products, runFailed) == 0) {
        // Nothing to show: every output stays as it was.
        bool any = false;
        for (OutputFile& file : files)
            if (file.isOpen()) {
                file.discard();
                any = true;
            }
        if (any)
            printBatchError("no output file written: no run ended normally");
        return ExitFailed;
    }
    writeFailed |= !writeOutputs(files, products);

    // A full disk or a closed pipe must not pass for a complete report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printBatchError("cannot write the report to standard output");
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
        printBatchError("out of memory");
        return ExitFailed;
    } catch (const std::system_error& e) {
        // No thread could be started.
        std::fflush(stdout);
        printBatchError(e.what());
        return ExitFailed;
    }
}
