#include "ui/analysisdialog.h"

#include "core/errors.h"
#include "lawnio/lawnfile.h"
#include "ui/analysisresults.h"
#include "ui/mowersettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

// How often the dialog looks at the analysis: its progress, and whether it
// ended (a Cancel is seen within this).
constexpr int PollMilliseconds = 20;

QString minutesAndSeconds(double seconds)
{
    const long long s = std::llround(seconds);
    if (s < 1)
        return QStringLiteral("under a second");
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
}

QString describe(const RunSpec& run, const QLocale& locale)
{
    const MowerSetup& m = run.mower;
    const auto n = [&](long double x) { return locale.toString(static_cast<double>(x), 'g', 6); };
    QStringList parts;
    parts << QStringLiteral("lawn %1 m wide, %2 m/s").arg(n(run.width), n(run.speed));
    parts << (m.cutWidth ? QStringLiteral("cutter %1 m").arg(n(*m.cutWidth))
                         : QStringLiteral("the two stamps"));
    if (m.station)
        parts << QStringLiteral("station at %1, %2").arg(m.station->x).arg(m.station->y);
    if (m.battery)
        parts << QStringLiteral("battery %1 min, charge %2 min")
                     .arg(n(m.battery->run), n(m.battery->charge));
    if (!m.hours.always())
        parts << QStringLiteral("hours %1").arg(QString::fromStdString(m.hours.text()));
    if (m.growth > 0)
        parts << QStringLiteral("grass %1 mm a day, %2 mm kept, keep %3 %")
                     .arg(n(m.growth), n(m.tolerance), n(m.keepPercent));
    return parts.join(QStringLiteral("; "));
}

} // namespace

AnalysisQuestion windowQuestion(const QString& lawnFile, const MowerChoice& choice,
                                const QLocale& locale, long double width, long double speed,
                                bool slope)
{
    AnalysisQuestion q;
    try {
        LawnPicture lawn = loadLawnPicture(lawnFile);
        // The lane angles are read for lanes only: read them as lanes, and
        // as given when lanes are refused (the random runs still can go).
        MowerChoice asLanes = choice;
        asLanes.strategy = Strategy::Lanes;
        MowerSetup setup;
        try {
            setup = readMowerChoice(asLanes, locale, width, lawn.width());
        } catch (const Exception&) {
            setup = readMowerChoice(choice, locale, width, lawn.width());
        }
        checkStationOnLawn(setup, choice, lawn, width / lawn.width());
        q.run.lawn = QFileInfo(lawnFile).fileName().toStdString();
        q.run.lawnPath = QFileInfo(lawnFile).absoluteFilePath().toStdString();
        q.run.width = width;
        q.run.speed = speed;
        q.run.slope = slope;
        q.run.mower = setup;
        q.run.steps = AnalysisSteps;
        q.run.every = BatchOptions().every;
        q.lawn = std::move(lawn);
        if (!(setup.growth > 0))
            q.problem = QStringLiteral(
                "The grass does not grow in the Mower... choice: give it a growth (mm a "
                "day) there to ask whether the mower keeps the lawn.");
    } catch (const std::exception& e) {
        q.lawn.reset();
        q.problem = QString::fromStdString(e.what());
    }
    return q;
}

AnalysisDialog::AnalysisDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AnalysisDialog"));
    setWindowTitle(QStringLiteral("Will it keep my lawn?"));
    setMinimumWidth(440);
    auto* form = new QFormLayout;
    days_ = new QSpinBox;
    days_->setObjectName(QStringLiteral("SpinDays"));
    days_->setRange(1, 3650);
    days_->setValue(14);
    days_->setSuffix(QStringLiteral(" days"));
    days_->setToolTip(QStringLiteral("Calendar days each run lasts; the verdict counts the last seven."));
    form->addRow(QStringLiteral("&Days:"), days_);
    seeds_ = new QSpinBox;
    seeds_->setObjectName(QStringLiteral("SpinSeeds"));
    seeds_->setRange(1, 10000);
    seeds_->setValue(16);
    seeds_->setToolTip(QStringLiteral(
        "Runs of each strategy, each with its own seed (5489 and on, as verdano-batch --runs)."));
    form->addRow(QStringLiteral("S&eeds:"), seeds_);
    random_ = new QCheckBox(QStringLiteral("&Random turns"));
    random_->setObjectName(QStringLiteral("CheckRandom"));
    random_->setChecked(true);
    lanes_ = new QCheckBox(QStringLiteral("&Lanes"));
    lanes_->setObjectName(QStringLiteral("CheckLanes"));
    lanes_->setChecked(true);
    auto* strategies = new QHBoxLayout;
    strategies->addWidget(random_);
    strategies->addWidget(lanes_);
    strategies->addStretch();
    form->addRow(QStringLiteral("Strategies:"), strategies);
    capacity_ = new QCheckBox(QStringLiteral("Find the &capacity too"));
    capacity_->setObjectName(QStringLiteral("CheckCapacity"));
    capacity_->setToolTip(QStringLiteral(
        "Also search the widest lawn of this shape that every seed keeps, for each strategy."));
    form->addRow(QString(), capacity_);
    mower_ = new QLabel;
    mower_->setObjectName(QStringLiteral("LabelAnalysisMower"));
    mower_->setWordWrap(true);
    form->addRow(QStringLiteral("Mower:"), mower_);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ProgressAnalysis"));
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progressText_ = new QLabel;
    progressText_->setObjectName(QStringLiteral("LabelAnalysisProgress"));

    auto* buttons = new QDialogButtonBox;
    start_ = buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::ActionRole);
    start_->setObjectName(QStringLiteral("ButtonAnalysisStart"));
    start_->setDefault(true);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("ButtonAnalysisCancel"));
    close_ = buttons->addButton(QDialogButtonBox::Close);
    close_->setObjectName(QStringLiteral("ButtonAnalysisClose"));
    // The button box would close the dialog on Cancel: it stops the analysis.
    disconnect(buttons, &QDialogButtonBox::rejected, this, nullptr);
    connect(start_, &QPushButton::clicked, this, &AnalysisDialog::start);
    // No strategy, nothing to ask.
    for (QCheckBox* box : {random_, lanes_})
        connect(box, &QCheckBox::toggled, this, &AnalysisDialog::showIdle);
    connect(cancel_, &QPushButton::clicked, this, &AnalysisDialog::cancel);
    connect(close_, &QPushButton::clicked, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(progressText_);
    layout->addWidget(buttons);

    poll_.setInterval(PollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &AnalysisDialog::poll);
    showIdle();
}

AnalysisDialog::~AnalysisDialog()
{
    if (control_)
        control_->cancel = true;
    if (future_.valid())
        future_.wait();
}

void AnalysisDialog::setQuestion(AnalysisQuestion question)
{
    question_ = std::move(question);
    showIdle();
}

AnalysisSpec AnalysisDialog::job() const
{
    AnalysisSpec job;
    job.run = question_.run;
    job.run.days = static_cast<std::uint64_t>(days_->value());
    job.seeds = static_cast<std::uint64_t>(seeds_->value());
    job.strategies.clear();
    if (random_->isChecked())
        job.strategies.push_back(Strategy::Random);
    if (lanes_->isChecked())
        job.strategies.push_back(Strategy::Lanes);
    job.capacity = capacity_->isChecked();
    job.threads = threads_;
    return job;
}

void AnalysisDialog::ask()
{
    if (asker_ && !running())
        setQuestion(asker_());
}

void AnalysisDialog::start()
{
    ask();
    if (running() || !question_.lawn || !question_.problem.isEmpty())
        return;
    const AnalysisSpec s = job();
    if (s.strategies.empty())
        return;
    control_ = std::make_shared<AnalysisControl>();
    future_ = startAnalysis(*question_.lawn, s, control_);
    clock_.start();
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progressText_->setText(QStringLiteral("Starting %1 runs...").arg(s.totalRuns()));
    start_->setEnabled(false);
    cancel_->setEnabled(true);
    days_->setEnabled(false);
    seeds_->setEnabled(false);
    random_->setEnabled(false);
    lanes_->setEnabled(false);
    capacity_->setEnabled(false);
    poll_.start();
}

void AnalysisDialog::cancel()
{
    if (!running())
        return;
    control_->cancel = true;
    progressText_->setText(QStringLiteral("Stopping..."));
    // The runs stop within a few thousand steps: look again at once.
    poll_.start(1);
}

void AnalysisDialog::reject()
{
    // Escape and the title bar's close button hide the dialog; a running
    // analysis goes on and its results still open.
    hide();
}

void AnalysisDialog::poll()
{
    if (!future_.valid())
        return;
    if (future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const AnalysisControl& c = *control_;
        if (c.cancel)
            return;
        const double seconds = clock_.elapsed() / 1000.0;
        if (c.searching) {
            progress_->setRange(0, 0);
            progressText_->setText(QStringLiteral("Runs done; the capacity: %1 areas tried, %2")
                                       .arg(c.widthsTried.load())
                                       .arg(minutesAndSeconds(seconds)));
            return;
        }
        const std::uint64_t all = c.dayEndsAll;
        const std::uint64_t done = c.dayEndsDone;
        const double share = all == 0 ? 0 : static_cast<double>(done) / static_cast<double>(all);
        progress_->setValue(static_cast<int>(share * 1000));
        const double remaining = share > 0 ? seconds * (1 - share) / share : 0;
        QString left;
        if (share > 0.02)
            left = remaining < 1 ? QStringLiteral(", less than a second left")
                                 : QStringLiteral(", about %1 left").arg(minutesAndSeconds(remaining));
        progressText_->setText(QStringLiteral("%1 of %2 runs done%3")
                                   .arg(std::max(c.runsDone.load(), c.runsEnded.load()))
                                   .arg(job().totalRuns())
                                   .arg(left));
        return;
    }
    poll_.stop();
    poll_.setInterval(PollMilliseconds);
    Analysis analysis = future_.get();
    const double seconds = clock_.elapsed() / 1000.0;
    const bool answered = !analysis.cancelled && analysis.error.empty();
    QString said;
    if (analysis.cancelled)
        said = QStringLiteral("Cancelled after %1.").arg(minutesAndSeconds(seconds));
    else if (!analysis.error.empty())
        said = QStringLiteral("Stopped: %1").arg(QString::fromStdString(analysis.error));
    else
        said = QStringLiteral("Done: %1 runs in %2.")
                   .arg(analysis.job.totalRuns())
                   .arg(minutesAndSeconds(seconds));
    last_ = std::make_shared<const Analysis>(std::move(analysis));
    showIdle();
    progressText_->setText(said);
    if (answered) {
        progress_->setValue(progress_->maximum());
        if (!results_)
            results_ = new AnalysisResults(this);
        results_->show(last_);
        results_->raise();
    }
    emit ended();
}

void AnalysisDialog::showIdle()
{
    if (running())
        return;
    const bool askable = question_.lawn && question_.problem.isEmpty();
    progress_->setRange(0, 1000);
    start_->setEnabled(askable && (random_->isChecked() || lanes_->isChecked()));
    cancel_->setEnabled(false);
    days_->setEnabled(true);
    seeds_->setEnabled(true);
    random_->setEnabled(true);
    lanes_->setEnabled(true);
    capacity_->setEnabled(true);
    mower_->setText(askable ? describe(question_.run, locale()) : question_.problem);
    mower_->setStyleSheet(askable ? QString() : QStringLiteral("color: #b00020"));
    if (!askable)
        progressText_->clear();
}
