// The analysis of the sample garden, as Simulation > Will it keep my lawn?...
// asks it with the mower of examples/grass-study.toml (a 25 cm cutter, a
// battery of an hour and charges of an hour, the station below the terrace
// door, working hours from nine to five, grass growing 4 mm a day):
//
//   analysis_figures time [DAYS SEEDS] THREADS...
//       times the analysis (both strategies) with each number of worker
//       threads in turn (0: one per core), side by side in one process,
//       and prints its figures;
//   analysis_figures screenshot OUT.png [DAYS SEEDS]
//       runs it in the window, offscreen, with the capacity too, and writes
//       the results window (and the dialog a second into the runs as
//       OUT-dialog.png).

#include "runs/analysis.h"
#include "ui/analysisdialog.h"
#include "ui/analysisresults.h"
#include "ui/mainform.h"
#include "ui/mowersettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const QString Garden = QStringLiteral(VERDANO_EXAMPLES_DIR "/area2.bmp");

MowerChoice gardenMower()
{
    MowerChoice c;
    c.cutWidth = "0.25";
    c.batteryRun = "60";
    c.batteryCharge = "60";
    c.station = "115, 192";
    c.hours = "09:00-17:00";
    c.growth = "4";
    return c;
}

int usage()
{
    std::fprintf(stderr, "usage: analysis_figures time [DAYS SEEDS] THREADS...\n"
                         "       analysis_figures screenshot OUT.png [DAYS SEEDS]\n");
    return 2;
}

int timeIt(int argc, char** argv)
{
    int first = 2;
    std::uint64_t days = 14, seeds = 16;
    if (argc - first >= 3) {
        days = std::stoull(argv[first]);
        seeds = std::stoull(argv[first + 1]);
        first += 2;
    }
    if (first >= argc)
        return usage();
    const AnalysisQuestion q =
        windowQuestion(Garden, gardenMower(), QLocale::c(), 20, 0.5L, false);
    if (!q.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.problem));
        return 1;
    }
    for (int i = first; i < argc; ++i) {
        AnalysisSpec job;
        job.run = q.run;
        job.run.days = days;
        job.seeds = seeds;
        job.threads = static_cast<unsigned>(std::stoul(argv[i]));
        AnalysisControl control;
        const auto start = std::chrono::steady_clock::now();
        const Analysis a = runAnalysis(*q.lawn, job, control);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const unsigned threads =
            job.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : job.threads;
        std::printf("threads %u: %zu runs of %llu days in %.2f s;", threads,
                    static_cast<std::size_t>(job.totalRuns()),
                    static_cast<unsigned long long>(days), seconds);
        for (const StrategyAnalysis& one : a.strategies)
            std::printf(" %s keeps %llu of %zu (least kept %.4f)", strategyName(one.strategy),
                        static_cast<unsigned long long>(one.runsKeeping()), one.runs.size(),
                        static_cast<double>(one.leastKept()));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

int screenshot(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int days = argc >= 5 ? std::atoi(argv[3]) : 14;
    const int seeds = argc >= 5 ? std::atoi(argv[4]) : 16;
    // The window's settings in a folder of their own, never the user's.
    QTemporaryDir settings;
    QCoreApplication::setOrganizationName(QStringLiteral("VerdanoScreenshot"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings().clear();
    TForm1 form(nullptr, {}, QLocale::c(), Garden);
    form.show();
    form.setMower(gardenMower());
    form.findChild<QCheckBox*>("CheckBoxSlope")->setChecked(false);
    form.findChild<QAction*>("ActionAnalysis")->trigger();
    auto* dialog = form.findChild<AnalysisDialog*>("AnalysisDialog");
    dialog->findChild<QSpinBox*>("SpinDays")->setValue(days);
    dialog->findChild<QSpinBox*>("SpinSeeds")->setValue(seeds);
    dialog->findChild<QCheckBox*>("CheckCapacity")->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(dialog, &AnalysisDialog::ended, &loop, &QEventLoop::quit);
    dialog->findChild<QPushButton*>("ButtonAnalysisStart")->click();
    // The dialog a second into the runs, beside the results: OUT-dialog.png.
    QString dialogShot = out;
    dialogShot.replace(QRegularExpression(QStringLiteral("\\.png$")), QString());
    dialogShot += QStringLiteral("-dialog.png");
    QTimer::singleShot(1000, dialog, [dialog, dialogShot] { dialog->grab().save(dialogShot, "PNG"); });
    loop.exec();
    std::fprintf(stderr, "analysis with capacity: %.1f s\n", clock.elapsed() / 1000.0);
    AnalysisResults* results = dialog->results();
    if (!results) {
        std::fprintf(stderr, "no results: %s\n",
                     dialog->lastAnalysis() ? dialog->lastAnalysis()->error.c_str() : "");
        return 1;
    }
    results->resize(1200, 700);
    QCoreApplication::processEvents();
    if (!results->grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    if (mode == "time") {
        QCoreApplication app(argc, argv);
        return timeIt(argc, argv);
    }
    if (mode == "screenshot") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return screenshot(argc, argv);
    }
    return usage();
}
