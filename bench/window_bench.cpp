// Fast mode in the window against the bare core: the same lawn, seed and
// placement, runs of the same length through TSimulation::Run, once with the
// window's real refresh every 2000 steps (readouts, event processing,
// repainting the lawn view) and once with a refresh that does nothing.
#include "ui/mainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>

#include <chrono>
#include <functional>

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

void WindowFastMode(benchmark::State& state)
{
    const bool realRefresh = state.range(0) != 0;
    TForm1 form(nullptr, [](const QString&, const QString&) { return true; });
    form.setTickCount([] { return RandomGenerator::StartSeed; });
    form.findChild<QCheckBox*>("CheckBoxFast")->setChecked(true);
    form.show();
    QApplication::processEvents();
    Model& model = form.model();
    model.random.seed(RandomGenerator::StartSeed);
    model.hooks.startStop = [] {}; // a stuck step just goes on
    form.Image1MouseDown(Qt::LeftButton, Qt::NoModifier, 200, 300);

    const std::function<void()> windowRefresh = model.hooks.refresh;
    const std::function<void()> nothing = [] {};
    const std::function<void()>& refresh = realRefresh ? windowRefresh : nothing;
    // The time spent inside the refreshes themselves, as a share of the run.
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
BENCHMARK(WindowFastMode)->ArgName("refresh")->Arg(0)->Arg(1)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The window loads its lawn from the working directory.
    QDir::setCurrent(QStringLiteral(VERDANO_EXAMPLES_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
