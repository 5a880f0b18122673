// The window's runs on the sample garden from a fixed seed and placement.
//
// WindowFastMode: fast mode against the bare core, runs of the same length
// through TSimulation::Run, once with the window's real refresh every 2000
// steps (readouts, event processing, repainting the lawn view) and once with
// a refresh that does nothing.
//
// WindowPace: normal mode at each pace for a few seconds of wall-clock time,
// with the window's own clock and waits: steps a second, the pace reached
// (simulated seconds a second) and the processor time the program took, as
// a share of one core.
//
// WindowGrass: fast mode as above with the window's real refresh on a lawn
// that grows 4 mm a day, without and with the Grass height view: the share
// of the run spent in the refreshes, and the time of one whole-lawn
// recolour and Kept share (which a run does at most every GrassInterval).
//
// WindowPlanning: Start with the lanes mower on a plain lawn of 6000 x 6000
// pixels, the run stopped at its first refresh: the plan is made off the
// window's thread while the window asks its lawn view for a repaint every
// 10 ms. The plan's time, the longest the window's event loop was away
// meanwhile, and the lawn view's repaints a second.
#include "core/lanes/lanesmower.h"
#include "lawnio/lawnpictures.h"
#include "ui/lawnview.h"
#include "ui/mainform.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>

namespace {

constexpr int RefreshesPerRun = 10; // 20000 steps a run

// Runs `refreshes` refreshes' worth of fast-mode steps from the window's model.
void runFast(TForm1& form, const std::function<void()>& refresh, int refreshes)
{
    Model& model = form.model();
    int count = 0;
    model.hooks.refresh = [&] {
        refresh();
        if (++count == refreshes)
            model.Simulation.Stop();
    };
    model.Simulation.Run();
}

// Runs the benchmark's fast-mode runs through `refresh`, and counts the
// steps and the share of the run spent inside the refreshes themselves.
void runFastTimed(benchmark::State& state, TForm1& form, const std::function<void()>& refresh)
{
    std::chrono::steady_clock::duration inRefresh{};
    const std::function<void()> timedRefresh = [&] {
        const auto start = std::chrono::steady_clock::now();
        refresh();
        inRefresh += std::chrono::steady_clock::now() - start;
    };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        runFast(form, timedRefresh, RefreshesPerRun);
    const auto total = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations() * RefreshesPerRun * TSimulation::RefreshEvery);
    state.counters["refresh_share"] =
        std::chrono::duration<double>(inRefresh) / std::chrono::duration<double>(total);
}

void WindowFastMode(benchmark::State& state)
{
    const bool realRefresh = state.range(0) != 0;
    TForm1 form(nullptr, [](const QString&, const QString&) { return true; });
    form.findChild<QCheckBox*>("CheckBoxFast")->setChecked(true);
    form.show();
    QApplication::processEvents();
    Model& model = form.model();
    model.random.seed(RandomGenerator::StartSeed);
    model.hooks.startStop = [] {}; // a stuck step just goes on
    form.Image1MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 300);

    const std::function<void()> windowRefresh = model.hooks.refresh;
    const std::function<void()> nothing = [] {};
    runFastTimed(state, form, realRefresh ? windowRefresh : nothing);
}
BENCHMARK(WindowFastMode)->ArgName("refresh")->Arg(0)->Arg(1)->MinTime(2.0);

void WindowGrass(benchmark::State& state)
{
    const bool grassView = state.range(0) != 0;
    TForm1 form(nullptr, [](const QString&, const QString&) { return true; });
    form.findChild<QCheckBox*>("CheckBoxFast")->setChecked(true);
    MowerChoice choice;
    choice.growth = QStringLiteral("4");
    form.setMower(choice);
    form.findChild<QAction*>("ActionGrassView")->setChecked(grassView);
    form.show();
    QApplication::processEvents();
    Model& model = form.model();
    model.random.seed(RandomGenerator::StartSeed);
    model.hooks.startStop = [] {};
    form.Image1MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 300);

    const std::function<void()> windowRefresh = model.hooks.refresh;
    runFastTimed(state, form, windowRefresh);
    // One recolour and Kept share, as the window makes them.
    QElapsedTimer recolour;
    recolour.start();
    constexpr int Recolours = 20;
    for (int i = 0; i < Recolours; ++i) {
        benchmark::DoNotOptimize(grassReport(model));
        benchmark::DoNotOptimize(grassImage(model));
    }
    state.counters["recolour_ms"] = static_cast<double>(recolour.nsecsElapsed()) / 1e6 / Recolours;
}
BENCHMARK(WindowGrass)->ArgName("view")->Arg(0)->Arg(1)->MinTime(2.0);

// Processor time of the whole process so far (all threads, user and system).
std::chrono::duration<double> processorTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

void WindowPace(benchmark::State& state)
{
    const double pace = static_cast<double>(state.range(0)); // 0: as fast as possible
    // Real time makes about ten steps a second: a longer run to measure its
    // processor time.
    const std::chrono::duration<double> runFor(pace == 1 ? 10.0 : 3.0);
    TForm1 form(nullptr, [](const QString&, const QString&) { return true; });
    form.setTickCount([] { return RandomGenerator::StartSeed; });
    auto* paces = form.findChild<QComboBox*>("ComboPace");
    const auto* choice = std::find(std::begin(TForm1::Paces), std::end(TForm1::Paces), pace);
    paces->setCurrentIndex(static_cast<int>(choice - std::begin(TForm1::Paces)));
    form.show();
    QApplication::processEvents();
    Model& model = form.model();
    model.hooks.startStop = [] {}; // a stuck step just goes on
    form.Image1MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 300);

    const std::function<void()> windowRefresh = model.hooks.refresh;
    std::chrono::steady_clock::time_point start;
    model.hooks.refresh = [&] {
        windowRefresh();
        if (std::chrono::steady_clock::now() - start >= runFor)
            model.Simulation.Stop();
    };
    double steps = 0, wall = 0, processor = 0, simulated = 0;
    for (auto _ : state) {
        const std::uint64_t stepsBefore = model.Simulation.StepCount;
        const long double timeBefore = model.Simulation.Time;
        const auto processorBefore = processorTime();
        start = std::chrono::steady_clock::now();
        form.ButtonStartClick();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += (processorTime() - processorBefore).count();
        steps += static_cast<double>(model.Simulation.StepCount - stepsBefore);
        simulated += static_cast<double>(model.Simulation.Time - timeBefore);
    }
    state.counters["steps_per_s"] = steps / wall;
    state.counters["pace_reached"] = simulated / wall;
    state.counters["cpu_percent"] = 100 * processor / wall;
}
// The pace's choices in simulated seconds a second; 0 is as fast as possible.
BENCHMARK(WindowPace)
    ->ArgName("pace")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void WindowPlanning(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("plain.bmp"));
    QImage plain(side, side, QImage::Format_RGB888);
    plain.fill(QColor(0, 255, 0));
    if (!plain.save(file, "BMP")) {
        state.SkipWithError("cannot write the lawn");
        return;
    }
    TForm1 form(nullptr, [](const QString&, const QString&) { return true; }, QLocale::c(), file);
    form.show();
    QApplication::processEvents();
    Model& model = form.model();
    model.hooks.refresh = [&] { model.Simulation.Stop(); };
    auto* view = form.findChild<LawnView*>("Image1");
    PaintCounter counter;
    view->installEventFilter(&counter);

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        view->update();
    });
    double planning = 0;
    int paints = 0;
    for (auto _ : state) {
        model.rule = std::make_unique<LanesMower>();
        model.Mower.X = 0;
        model.Mower.Y = 0;
        counter.paints = 0;
        sinceTick.start();
        tick.start(10);
        const auto start = std::chrono::steady_clock::now();
        form.ButtonStartClick();
        planning += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longestGap = std::max(longestGap, sinceTick.elapsed());
        tick.stop();
        paints += counter.paints;
    }
    state.counters["plan_s"] = planning / static_cast<double>(state.iterations());
    state.counters["longest_gap_ms"] = static_cast<double>(longestGap);
    state.counters["repaints_per_s"] = paints / planning;
}
BENCHMARK(WindowPlanning)
    ->ArgName("side")
    ->Arg(6000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows keep their settings apart from the user's.
    QTemporaryDir settings;
    QCoreApplication::setOrganizationName(QStringLiteral("VerdanoBench"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // The window loads its lawn from the working directory.
    QDir::setCurrent(QStringLiteral(VERDANO_EXAMPLES_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
