// Simulation > Will it keep my lawn?...: the analysis gives the figures
// verdano-batch gives with the same settings, and Cancel stops it at once.

#include "lawnfiles.h"
#include "testwindow.h"

#include "runs/analysis.h"
#include "runs/resultsdb.h"
#include "runs/studyrun.h"
#include "ui/analysisdialog.h"
#include "ui/analysisresults.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(MowerChoice)

namespace {

// A lawn of 12 x 8 pixels with a post, mowed on a lawn 3 m wide by grass
// that grows fast enough for some widths to be lost: a capacity search
// takes about a second.
const QStringList SmallLawn = {
    "............", "............", "....##......", "....##......",
    "............", "............", "............", "............",
};

struct Asked {
    Window w;
    AnalysisDialog* dialog = nullptr;

    Asked(const QString& lawnFile, const MowerChoice& choice, const QString& width)
        : w(QLocale::c(), lawnFile)
    {
        w.form.setMower(choice);
        w.child<QLineEdit>("EditWidth")->setText(width);
        w.child<QCheckBox>("CheckBoxSlope")->setChecked(false);
        w.child<QAction>("ActionAnalysis")->trigger();
        dialog = w.form.findChild<AnalysisDialog*>("AnalysisDialog");
        if (!dialog)
            qFatal("no analysis dialog");
    }
    template <class T>
    T* in(const char* name)
    {
        T* widget = dialog->findChild<T*>(name);
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    void set(int days, int seeds, bool random, bool lanes, bool capacity)
    {
        in<QSpinBox>("SpinDays")->setValue(days);
        in<QSpinBox>("SpinSeeds")->setValue(seeds);
        in<QCheckBox>("CheckRandom")->setChecked(random);
        in<QCheckBox>("CheckLanes")->setChecked(lanes);
        in<QCheckBox>("CheckCapacity")->setChecked(capacity);
    }
};

// The batch's standard output, run in `folder`.
// (A capacity search that finds no lawn kept ends with status 1 and says why
// in its line: that is an answer too.)
QString runBatch(const QString& folder, const QStringList& arguments)
{
    QProcess batch;
    batch.setWorkingDirectory(folder);
    batch.start(QStringLiteral(VERDANO_BATCH), arguments);
    const int accepted = arguments.contains(QStringLiteral("--capacity")) ? 1 : 0;
    if (!batch.waitForFinished(120000) || batch.exitCode() > accepted)
        qFatal("verdano-batch failed: %s", batch.readAllStandardError().constData());
    return QString::fromUtf8(batch.readAllStandardOutput());
}

// The lines of the batch's capacity search that start so.
QStringList linesStarting(const QString& output, const QString& start)
{
    QStringList lines;
    for (const QString& line : output.split(u'\n'))
        if (line.startsWith(start))
            lines << line;
    return lines;
}

} // namespace

class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    void sameFiguresAsTheBatch_data();
    void sameFiguresAsTheBatch();
    void cancelStopsAtOnce_data();
    void cancelStopsAtOnce();
    void lawnThatDoesNotGrowCannotBeAsked();
    void saveWritesAStudyTheBatchReads();
};

void TestAnalysis::sameFiguresAsTheBatch_data()
{
    QTest::addColumn<MowerChoice>("choice");
    QTest::addColumn<bool>("random");
    QTest::addColumn<bool>("lanes");
    QTest::addColumn<QStringList>("batchOptions");
    MowerChoice grass;
    grass.growth = "2400";
    grass.tolerance = "1";
    grass.cutWidth = "0.3";
    QTest::newRow("random turns all day") << grass << true << false
                                          << QStringList{"--growth", "2400", "--tolerance", "1",
                                                         "--strategy", "random", "--cut-width",
                                                         "0.3"};
    MowerChoice station = grass;
    station.strategy = Strategy::Lanes;
    station.cutWidth = "0.3";
    station.station = "1, 1";
    station.batteryRun = "30";
    station.batteryCharge = "10";
    station.hours = "06:00-22:00";
    station.keepPercent = "90";
    QTest::newRow("both strategies from a station")
        << station << true << true
        << QStringList{"--growth", "2400", "--tolerance", "1", "--keep", "90", "--strategy",
                       "random,lanes", "--cut-width", "0.3", "--station", "1,1", "--battery",
                       "30,10", "--hours", "06:00-22:00"};
}

// The analysis's runs are the batch's: the same lines (each day's kept
// share, the verdict and every other figure, to the last bit) under the
// same keys, the results table's runs keeping counted from the batch's
// database, and the same capacity with its bounds and curve.
void TestAnalysis::sameFiguresAsTheBatch()
{
    QFETCH(MowerChoice, choice);
    QFETCH(bool, random);
    QFETCH(bool, lanes);
    QFETCH(QStringList, batchOptions);
    QTemporaryDir dir;
    QVERIFY(writeLawn(dir.filePath("small.bmp"), SmallLawn));
    Asked a(dir.filePath("small.bmp"), choice, "3");
    QCOMPARE(a.w.reports, QStringList());
    a.set(3, 3, random, lanes, true);
    a.dialog->setThreads(2);
    QSignalSpy ended(a.dialog, &AnalysisDialog::ended);
    QVERIFY(a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    QTest::mouseClick(a.in<QPushButton>("ButtonAnalysisStart"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    const Analysis* analysis = a.dialog->lastAnalysis();
    QVERIFY(analysis);
    QCOMPARE(QString::fromStdString(analysis->error), QString());
    QVERIFY(a.dialog->results() && a.dialog->results()->isVisible());

    const QStringList common = QStringList{"small.bmp", "--width", "3", "--no-slope", "--days",
                                           "3", "--runs", "3", "--steps",
                                           QString::number(AnalysisSteps)} +
                               batchOptions;
    runBatch(dir.path(), common + QStringList{"--db", "batch.sqlite"});
    const QString capacity = runBatch(dir.path(), common + QStringList{"--capacity"});
    ResultsDb db(dir.filePath("batch.sqlite").toStdString(), true);
    QCOMPARE(db.runCount(), std::int64_t(analysis->job.totalRuns()));
    const auto* table = a.dialog->results()->findChild<QTableWidget*>("TableAnalysis");
    QVERIFY(table);
    for (std::size_t s = 0; s < analysis->strategies.size(); ++s) {
        const StrategyAnalysis& one = analysis->strategies[s];
        const QString name = QString::fromLatin1(strategyName(one.strategy));
        int keeping = 0;
        for (std::size_t i = 0; i < one.runs.size(); ++i) {
            const std::optional<RunRecord> record = db.run(runKey(one.specs[i]));
            QVERIFY2(record, qPrintable(QString::fromStdString(runKey(one.specs[i]))));
            QCOMPARE(QString::fromStdString(runRecord(one.specs[i], one.runs[i]).line),
                     QString::fromStdString(record->line));
            QCOMPARE(record->days.size(), std::size_t(3));
            keeping += QString::fromStdString(record->line).contains("\"keeps\":true");
        }
        QCOMPARE(table->item(int(s), 0)->text(), QStringLiteral("%1 of 3").arg(keeping));

        QVERIFY(one.capacity);
        const QStringList found =
            linesStarting(capacity, QStringLiteral("{\"capacity\":{\"strategy\":\"%1\"").arg(name));
        QCOMPARE(found.size(), 1);
        QCOMPARE(QString::fromStdString(capacityJson(one.capacity->found, analysis->job.options())),
                 found.front());
    }
}

void TestAnalysis::cancelStopsAtOnce_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("capacity");
    QTest::addColumn<QString>("waitFor"); // in the progress text before Cancel
    QTest::newRow("in the runs") << 3000 << false << "runs done";
    QTest::newRow("in the capacity search") << 200 << true << "capacity";
}

// Cancel ends the analysis within 100 ms of the click, the runs on every
// worker included, and leaves the window idle: Start offered again, no
// results, the main window's run not started.
void TestAnalysis::cancelStopsAtOnce()
{
    QFETCH(int, days);
    QFETCH(bool, capacity);
    QFETCH(QString, waitFor);
    QTemporaryDir dir;
    QVERIFY(writeLawn(dir.filePath("small.bmp"), SmallLawn));
    MowerChoice grass;
    grass.growth = "2400";
    grass.tolerance = "1";
    grass.cutWidth = "0.3";
    Asked a(dir.filePath("small.bmp"), grass, "3");
    a.set(days, 8, true, true, capacity);
    QSignalSpy ended(a.dialog, &AnalysisDialog::ended);
    QTest::mouseClick(a.in<QPushButton>("ButtonAnalysisStart"), Qt::LeftButton);
    QVERIFY(a.dialog->running());
    QVERIFY(!a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    // The main window answers meanwhile.
    QVERIFY(a.w.enabled("ButtonStart"));
    QTRY_VERIFY_WITH_TIMEOUT(a.in<QLabel>("LabelAnalysisProgress")->text().contains(waitFor), 30000);
    QVERIFY(a.dialog->running());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(a.in<QPushButton>("ButtonAnalysisCancel"), Qt::LeftButton);
    while (a.dialog->running() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    const qint64 took = clock.elapsed();
    QVERIFY2(took <= 100, qPrintable(QStringLiteral("stopped after %1 ms").arg(took)));
    QCOMPARE(ended.size(), 1);
    QVERIFY(a.dialog->lastAnalysis() && a.dialog->lastAnalysis()->cancelled);
    QVERIFY(!a.dialog->results());
    QVERIFY(a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    QVERIFY(!a.in<QPushButton>("ButtonAnalysisCancel")->isEnabled());
    QVERIFY(a.in<QSpinBox>("SpinDays")->isEnabled());
    QVERIFY(a.in<QLabel>("LabelAnalysisProgress")->text().startsWith("Cancelled"));
    QCOMPARE(a.w.caption("ButtonStart"), QStringLiteral("Start"));
    QVERIFY(a.w.model().Simulation.Stopped);
    QCOMPARE(a.w.reports, QStringList());
}

// Without growth there is nothing to keep: the dialog says where to give it,
// and offers no Start.
void TestAnalysis::lawnThatDoesNotGrowCannotBeAsked()
{
    QTemporaryDir dir;
    QVERIFY(writeLawn(dir.filePath("small.bmp"), SmallLawn));
    Asked a(dir.filePath("small.bmp"), MowerChoice{}, "3");
    QVERIFY(!a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    QVERIFY(a.in<QLabel>("LabelAnalysisMower")->text().contains("Mower..."));
    a.w.form.setMower([] {
        MowerChoice c;
        c.growth = "4";
        return c;
    }());
    a.w.child<QAction>("ActionAnalysis")->trigger();
    QVERIFY(a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    QVERIFY(a.in<QLabel>("LabelAnalysisMower")->text().contains("grass 4 mm a day"));
    // No strategy, no question.
    a.in<QCheckBox>("CheckRandom")->setChecked(false);
    a.in<QCheckBox>("CheckLanes")->setChecked(false);
    QVERIFY(!a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    a.in<QCheckBox>("CheckLanes")->setChecked(true);
    QVERIFY(a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    // The mower changed while the dialog is open: Start asks about the
    // window's mower as it is now, which does not grow.
    a.w.form.setMower(MowerChoice{});
    QTest::mouseClick(a.in<QPushButton>("ButtonAnalysisStart"), Qt::LeftButton);
    QVERIFY(!a.dialog->running());
    QVERIFY(!a.in<QPushButton>("ButtonAnalysisStart")->isEnabled());
    QVERIFY(a.in<QLabel>("LabelAnalysisMower")->text().contains("Mower..."));
}

// Save writes the study beside its lawn, its database and a chart each:
// the batch reports on the database, and the study run again into it finds
// every run there (none run, none written).
void TestAnalysis::saveWritesAStudyTheBatchReads()
{
    QTemporaryDir dir;
    QVERIFY(writeLawn(dir.filePath("small.bmp"), SmallLawn));
    MowerChoice grass;
    grass.growth = "2400";
    grass.tolerance = "1";
    Asked a(dir.filePath("small.bmp"), grass, "3");
    a.set(2, 2, true, true, false);
    QSignalSpy ended(a.dialog, &AnalysisDialog::ended);
    QTest::mouseClick(a.in<QPushButton>("ButtonAnalysisStart"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    AnalysisResults* results = a.dialog->results();
    QVERIFY(results);
    const QString study = dir.filePath("question.toml");
    results->setSaveChooser([&](const QString& suggested) {
        [&] { QVERIFY(suggested.endsWith(".toml")); }();
        return study;
    });
    auto* save = results->findChild<QPushButton*>("ButtonAnalysisSave");
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton);
    const QStringList files = AnalysisResults::savedFiles(study, *results->analysis());
    QCOMPARE(files, (QStringList{study, dir.filePath("question.sqlite"),
                                 dir.filePath("question-kept.png"),
                                 dir.filePath("question-trouble-random.png"),
                                 dir.filePath("question-trouble-lanes.png")}));
    for (const QString& file : files)
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
    QCOMPARE(QImage(files[2]).size(), QSize(900, 520));
    QVERIFY(!QFileInfo::exists(dir.filePath("question.sqlite.part")));

    const QString report = runBatch(dir.path(), {"--report", "question.sqlite"});
    QCOMPARE(report.count(u'\n'), 2); // a line for each strategy's seeds
    QVERIFY(report.contains("\"strategy\":\"random\""));
    QVERIFY(report.contains("\"strategy\":\"lanes\""));
    const QString again =
        runBatch(dir.path(), {"--study", "question.toml", "--db", "question.sqlite"});
    ResultsDb db(dir.filePath("question.sqlite").toStdString(), true);
    QCOMPARE(db.runCount(), std::int64_t(4));
    QVERIFY2(again.contains("\"runs\":4,\"skipped\":4,\"written\":0,\"failed\":0"),
             qPrintable(again));
}

QTEST_MAIN(TestAnalysis)
#include "test_analysis.moc"
