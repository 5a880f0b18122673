// What a new user met in the window, each mended: Record video in a menu
// and a button with a sign that it records, the video showing what the view
// shows, the pace reached with a charging station, readouts after the
// Mower... dialog that tell a state that happened, old errors leaving the
// status bar, the Mower... dialog saying what is wrong beside the field
// instead of the error box, Restore defaults that asks and forgets the mower too, the
// empty start's hint, and Enter pressing OK in the dialog. Every test works
// in a temporary folder that holds a small lawn as "area2.bmp".

#include "lawnio/lawnframe.h"
#include "lawnio/lawnpictures.h"
#include "ui/grassscale.h"
#include "ui/lawnview.h"
#include "ui/mainform.h"
#include "ui/mowersettings.h"
#include "ui/daystrip.h"
#include "ui/runchart.h"
#include "ui/videorecorder.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

Q_DECLARE_METATYPE(MowerChoice)

namespace {

const QString LawnFile = QStringLiteral("area2.bmp");


// A station in the lower right corner of the 40 x 30 lawn, a battery of 10
// minutes charged in 30, and the grass growing 4 mm a day.
MowerChoice stationBatteryAndGrowth()
{
    MowerChoice choice;
    choice.batteryRun = "10";
    choice.batteryCharge = "30";
    choice.station = "38, 28";
    choice.growth = "4";
    return choice;
}

// The readouts as the window shows them, hidden ones as "hidden".
QStringList readouts(Window& w)
{
    QStringList shown;
    for (const char* name : {"LabelTime", "LabelPath", "LabelAngle", "LabelMowed", "LabelCalendar",
                             "LabelState", "LabelBattery", "LabelKept"}) {
        auto* label = w.child<QLabel>(name);
        shown << QString::fromLatin1(name) + ": " +
                     (label->isVisibleTo(&w.form) ? label->text() : QStringLiteral("hidden"));
    }
    return shown;
}

// The run until the status tells the pace reached, which it returns.
QString paceTold(Window& w)
{
    QString told;
    w.runWith([&](int) {
        if (w.form.status().contains("reached") || w.form.status().contains("fast mode, at")) {
            told = w.form.status();
            w.click("ButtonStart");
        }
    });
    return told;
}

} // namespace

class NewUserTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void recordVideoFromTheMenuAndAButton_data();
    void recordVideoFromTheMenuAndAButton();
    void videoFramesShowWhatTheViewShows_data();
    void videoFramesShowWhatTheViewShows();
    void paceReachedWithAStation_data();
    void paceReachedWithAStation();
    void readoutsAfterTheDialogAsInAFreshWindow_data();
    void readoutsAfterTheDialogAsInAFreshWindow();
    void oldErrorsLeaveTheStatusBar_data();
    void oldErrorsLeaveTheStatusBar();
    void mowerDialogSaysWhatIsWrongBesideTheField_data();
    void mowerDialogSaysWhatIsWrongBesideTheField();
    void restoreDefaultsAsksAndForgetsTheMower_data();
    void restoreDefaultsAsksAndForgetsTheMower();
    void emptyStartSaysHowToOpenALawn();
    void mowerDialogExplainsEachFieldInItsTooltip();
    void noMarkerOffASmallerLawn();
    void grassLegendShowsSwatchesAndAScaleInMillimetres_data();
    void grassLegendShowsSwatchesAndAScaleInMillimetres();
    void chartFollowsTheMowedShare();
    void chartKeptShareAtEachMidnight();
    void dayStripShowsTodayFromMidnight();
    void enterInTheMowerDialogPressesOk_data();
    void enterInTheMowerDialogPressesOk();

private:
    QTemporaryDir folder_;
};

void NewUserTest::init()
{
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    QFile::remove(LawnFile);
    QVERIFY(writeLawn(LawnFile, QStringList(30, QString(40, u'.'))));
}

void NewUserTest::recordVideoFromTheMenuAndAButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the button") << "button";
    QTest::newRow("the Simulation menu") << "menu";
}

void NewUserTest::recordVideoFromTheMenuAndAButton()
{
    QFETCH(QString, how);
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QSKIP("no ffmpeg to record with");
    Window w;
    auto* recorder = w.form.findChild<VideoRecorder*>();
    QVERIFY(recorder);
    const QString file = folder_.filePath("run.mp4");
    recorder->setFileChooser([file] { return file; });
    QVERIFY(w.child<QMenu>("MenuSimulation")->actions().contains(recorder->action()));
    auto* sign = w.child<QLabel>("LabelRecording");
    const auto toggle = [&] {
        if (how == "button")
            w.click("ButtonRecord");
        else
            w.child<QAction>("ActionRecordVideo")->trigger();
    };
    QVERIFY(!sign->isVisibleTo(&w.form));
    QCOMPARE(w.caption("ButtonRecord"), "Record video...");
    toggle();
    QVERIFY(recorder->recording());
    QVERIFY(sign->isVisibleTo(&w.form));
    QCOMPARE(w.caption("ButtonRecord"), "Stop recording");
    QCOMPARE(shownText(recorder->action()->text()), "Stop recording");
    toggle();
    QVERIFY(!recorder->recording());
    QVERIFY(!sign->isVisibleTo(&w.form));
    QCOMPARE(w.caption("ButtonRecord"), "Record video...");
    QVERIFY(QFile::exists(file));
    QVERIFY(w.reports.isEmpty());
}

void NewUserTest::videoFramesShowWhatTheViewShows_data()
{
    QTest::addColumn<MowerChoice>("choice");
    QTest::addColumn<bool>("grassView");
    QTest::newRow("the lawn") << MowerChoice{} << false;
    MowerChoice station;
    station.station = "38, 28";
    QTest::newRow("a station") << station << false;
    QTest::newRow("the grass view, a station and a calendar") << stationBatteryAndGrowth() << true;
    MowerChoice growth;
    growth.growth = "40";
    QTest::newRow("the grass view") << growth << true;
}

void NewUserTest::videoFramesShowWhatTheViewShows()
{
    QFETCH(MowerChoice, choice);
    QFETCH(bool, grassView);
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.form.setMower(choice);
    w.child<QAction>("ActionZoom100")->trigger();
    if (grassView)
        w.child<QAction>("ActionGrassView")->trigger();
    // Some of the lawn cut and grown again, with the mower out on it.
    w.clickLawn(10, 12);
    w.runWith([&](int n) {
        if (n == 300)
            w.click("ButtonStart");
    });
    w.form.showTime();
    auto* view = w.child<LawnView>("Image1");
    QCOMPARE(view->covered(), grassView);
    QCOMPARE(view->shownRect(), QRect(0, 0, 40, 30));

    // The lawn's part of the frame against the view's own picture, pixel
    // for pixel: the lawn or the grass, the station and the marker.
    const QImage frame = w.form.findChild<VideoRecorder*>()->frame();
    const bool calendar = w.model().setup.battery || w.model().setup.station;
    QCOMPARE(frame.size(), lawnFrameSize(QSize(40, 30), calendar));
    const int left = (frame.width() - 40) / 2;
    const QImage inFrame = frame.copy(left, 0, 40, 30).convertToFormat(QImage::Format_RGB32);
    const QImage inView = view->grab(QRect(0, 0, 40, 30)).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(inFrame, inView);
    // The calendar line under the time, written in black.
    if (calendar) {
        const QImage line = frame.copy(0, 30 + 24, frame.width(), 24);
        int dark = 0;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x)
                dark += qGray(line.pixel(x, y)) < 100;
        QVERIFY(dark > 50);
    }
}

void NewUserTest::paceReachedWithAStation_data()
{
    QTest::addColumn<MowerChoice>("choice");
    MowerChoice battery;
    battery.batteryRun = "10";
    battery.batteryCharge = "30";
    QTest::newRow("a battery, no station") << battery;
    MowerChoice station = battery;
    station.station = "38, 28";
    // Three quarters of its calendar the mower charges at its station.
    QTest::newRow("a station") << station;
    station.hours = "00:00-00:20";
    // And most of the day it waits there for its hours.
    QTest::newRow("a station and working hours") << station;
}

void NewUserTest::paceReachedWithAStation()
{
    QFETCH(MowerChoice, choice);
    Window w;
    w.form.setMower(choice);
    w.child<QComboBox>("ComboPace")->setCurrentIndex(4); // 10000x
    // The test's clock moves only by the pacer's waits: the calendar (with
    // a station) or the mowing time (without) at exactly the pace chosen.
    QCOMPARE(paceTold(w), "Running at 10000x, reached 10000x");
    QVERIFY(w.reports.isEmpty());
}

void NewUserTest::readoutsAfterTheDialogAsInAFreshWindow_data()
{
    QTest::addColumn<MowerChoice>("choice");
    MowerChoice station;
    station.station = "38, 28";
    QTest::newRow("a station") << station;
    MowerChoice growth;
    growth.growth = "4";
    QTest::newRow("a growth") << growth;
    QTest::newRow("a station, a battery and a growth") << stationBatteryAndGrowth();
}

void NewUserTest::readoutsAfterTheDialogAsInAFreshWindow()
{
    QFETCH(MowerChoice, choice);
    QStringList fresh;
    {
        Window w;
        w.form.setMower(choice);
        fresh = readouts(w);
    }
    // The same choice taken after a run of the classic mower, no Reset: the
    // readouts tell what a fresh window would.
    Window w;
    w.clickLawn(10, 12);
    w.runWith([&](int n) {
        if (n == 500)
            w.click("ButtonStart");
    });
    QVERIFY(w.model().Simulation.Time > 0);
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("EditStation")->setText(choice.station);
        dialog->findChild<QLineEdit*>("EditBatteryRun")->setText(choice.batteryRun);
        dialog->findChild<QLineEdit*>("EditBatteryCharge")->setText(choice.batteryCharge);
        dialog->findChild<QLineEdit*>("EditGrowth")->setText(choice.growth);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("ButtonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }));
    QVERIFY(w.form.mowerChoice() == choice);
    QCOMPARE(readouts(w), fresh);
    QCOMPARE(w.model().Simulation.Time, 0.0L);
    QVERIFY(w.form.status().contains("the clock at 0"));
    // A mower set down at its station, not yet out: at the station.
    if (!choice.station.isEmpty())
        QCOMPARE(w.label("LabelState"), "at the station");
    QVERIFY(w.reports.isEmpty());
}

void NewUserTest::oldErrorsLeaveTheStatusBar_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a station on black, mended by a right-click on lawn") << "station";
    QTest::newRow("a speed that is no number, mended in its field") << "speed";
}

void NewUserTest::oldErrorsLeaveTheStatusBar()
{
    QFETCH(QString, fault);
    QVERIFY(writeLawn(LawnFile, {"##.....", ".......", "......."}));
    Window w;
    auto* speed = w.child<QLineEdit>("EditSpeed");
    if (fault == "station")
        w.clickLawn(0, 0, Qt::RightButton);
    else
        speed->setText("fast");
    QVERIFY2(w.form.status().startsWith("Error: "), qPrintable(w.form.status()));
    QCOMPARE(w.reports.size(), 1);
    if (fault == "station")
        w.clickLawn(4, 1, Qt::RightButton);
    else
        speed->setText("0.5");
    QVERIFY2(!w.form.status().contains("Error"), qPrintable(w.form.status()));
    QCOMPARE(w.reports.size(), 1);
}

void NewUserTest::mowerDialogSaysWhatIsWrongBesideTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("framed"); // the fields the message names
    QTest::newRow("a cut width that is no number")
        << "EditCutWidth" << "wide" << QStringList{"EditCutWidth"};
    QTest::newRow("a battery run without its charge")
        << "EditBatteryRun" << "60" << QStringList{"EditBatteryRun", "EditBatteryCharge"};
    QTest::newRow("hours without a station") << "EditHours" << "09:00-17:00" << QStringList{"EditHours"};
    QTest::newRow("a station on no pixel of the lawn")
        << "EditStation" << "99, 99" << QStringList{"EditStation"};
}

void NewUserTest::mowerDialogSaysWhatIsWrongBesideTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, framed);
    Window w;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        auto* ok = dialog->findChild<QDialogButtonBox*>("ButtonBox")->button(QDialogButtonBox::Ok);
        auto* error = dialog->findChild<QLabel*>("LabelError");
        QVERIFY(ok->isEnabled());
        QVERIFY(!error->isVisible());
        auto* edit = dialog->findChild<QLineEdit*>(field);
        edit->setText(text);
        // As it is typed: red text below, red frames, OK waiting.
        QVERIFY(error->isVisible());
        QVERIFY(!ok->isEnabled());
        for (QLineEdit* each : dialog->findChildren<QLineEdit*>())
            QCOMPARE(each->styleSheet().contains("#c00000"), framed.contains(each->objectName()));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        // Put right, all goes.
        edit->clear();
        QVERIFY(!error->isVisible());
        QVERIFY(ok->isEnabled());
        for (QLineEdit* each : dialog->findChildren<QLineEdit*>())
            QVERIFY(each->styleSheet().isEmpty());
    }));
    QVERIFY(w.reports.isEmpty());
    QVERIFY(w.form.mowerChoice() == MowerChoice{});
}

void NewUserTest::restoreDefaultsAsksAndForgetsTheMower_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("cancelled") << false;
}

void NewUserTest::restoreDefaultsAsksAndForgetsTheMower()
{
    QFETCH(bool, yes);
    Window w;
    MowerChoice choice = stationBatteryAndGrowth();
    choice.strategy = Strategy::Lanes;
    choice.cutWidth = "0.5";
    w.form.setMower(choice);
    QVERIFY(w.model().rule && w.model().cutter && w.model().grass.on());
    w.confirmed = yes;
    w.child<QAction>("ActionRestoreDefaults")->trigger();
    QCOMPARE(w.questions.size(), 1);
    QVERIFY(w.questions[0].contains("charging station"));
    if (!yes) {
        QVERIFY(w.form.mowerChoice() == choice);
        QVERIFY(w.model().rule && w.model().grass.on());
        QVERIFY(!QSettings().allKeys().isEmpty());
        return;
    }
    QVERIFY(w.form.mowerChoice() == MowerChoice{});
    QVERIFY(!w.model().rule && !w.model().cutter && !w.model().grass.on());
    QVERIFY(!w.model().setup.battery && !w.model().setup.station);
    QVERIFY(!w.child<LawnView>("Image1")->station());
    for (const char* name : {"LabelCalendar", "LabelState", "LabelBattery", "LabelKept"})
        QVERIFY2(!w.child<QLabel>(name)->isVisibleTo(&w.form), name);
    QVERIFY(!w.child<QAction>("ActionGrassView")->isEnabled());
    QVERIFY(QSettings().allKeys().isEmpty());
    QCOMPARE(w.form.status(), "Settings back to their defaults");
    // And the next window starts with the classic mower.
    Window next(QLocale::c(), TForm1::DefaultLawnFile, Window::Settings::Kept);
    QVERIFY(next.form.mowerChoice() == MowerChoice{});
}

void NewUserTest::emptyStartSaysHowToOpenALawn()
{
    QVERIFY(QFile::remove(LawnFile));
    Window w;
    // The classic error box first, then the hint in the view and below.
    QCOMPARE(w.reports.size(), 1);
    QCOMPARE(w.form.status(), "No lawn: open one with File > Open lawn... (Ctrl+O)");
    auto* view = w.child<LawnView>("Image1");
    QCOMPARE(view->message(), w.form.status());
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    const QImage shown = view->grab().toImage();
    int text = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            text += qGray(shown.pixel(x, y)) < 100;
    QVERIFY(text > 100);
    // A lawn opened, the hint goes.
    QVERIFY(writeLawn("garden.bmp", OpenLawn));
    w.form.setFileChoosers([](const QString&) { return QStringLiteral("garden.bmp"); }, {});
    w.click("ButtonOpen");
    QVERIFY(view->message().isEmpty());
    QCOMPARE(w.form.status(), "garden.bmp: 7 x 5 pixels");
}

void NewUserTest::mowerDialogExplainsEachFieldInItsTooltip()
{
    Window w;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        for (QWidget* field : dialog->findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QComboBox*>(field) &&
                !qobject_cast<QCheckBox*>(field))
                continue;
            QVERIFY2(field->toolTip().size() > 20, qPrintable(field->objectName()));
        }
        // What was a paragraph of help is a line.
        QVERIFY(dialog->findChild<QLabel*>("LabelMowerHint")->text().size() < 120);
    }));
}

void NewUserTest::noMarkerOffASmallerLawn()
{
    Window w;
    auto* view = w.child<LawnView>("Image1");
    w.clickLawn(30, 20);
    QVERIFY(!view->markerRect().isEmpty());
    // On the lawn's edge, where a position rounds to the pixel beyond, it
    // shows.
    for (const QPointF at : {QPointF(39.6, 10), QPointF(-0.6, 10), QPointF(20, 29.7)}) {
        view->showStep(0, 0, 0, 0, at, 0);
        QVERIFY(!view->markerRect().isEmpty());
    }
    view->showStep(0, 0, 0, 0, QPointF(30, 20), 0);
    QVERIFY(writeLawn("small.bmp", OpenLawn));
    w.form.openLawn("small.bmp");
    // Off the 7 x 5 lawn the mower shows nowhere, beside it or over it.
    QVERIFY(view->markerRect().isEmpty());
    w.clickLawn(3, 2);
    QVERIFY(!view->markerRect().isEmpty());
    QVERIFY(view->shownRect().contains(view->markerRect().center()));
}

void NewUserTest::grassLegendShowsSwatchesAndAScaleInMillimetres_data()
{
    QTest::addColumn<QString>("tolerance"); // the dialog's text
    QTest::addColumn<double>("millimetres");
    QTest::newRow("the default tolerance") << "" << 10.0;
    QTest::newRow("4 mm") << "4" << 4.0;
    QTest::newRow("25 mm") << "25" << 25.0;
}

void NewUserTest::grassLegendShowsSwatchesAndAScaleInMillimetres()
{
    QFETCH(QString, tolerance);
    QFETCH(double, millimetres);
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    MowerChoice growth;
    growth.growth = "4";
    growth.tolerance = tolerance;
    w.form.setMower(growth);
    auto* scale = w.child<GrassScale>("GrassScale");
    QVERIFY(!scale->isVisible());
    w.child<QAction>("ActionGrassView")->trigger();
    QVERIFY(scale->isVisible());
    QCOMPARE(scale->tolerance(), millimetres);
    // Its colours where it says the heights are: those of the grass view.
    const QImage bar = scale->grab().toImage();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <= 12;
    };
    for (const double share : {0.0, 0.25, 0.5, 1.0, 1.25, 1.5, 2.0}) {
        const double mm = share * millimetres;
        const QColor seen = bar.pixelColor(scale->columnOf(mm), GrassScale::BarHeight / 2);
        const QColor want = QColor::fromRgb(grassColor(mm, millimetres));
        QVERIFY2(near(seen, want), qPrintable(QStringLiteral("%1 mm: %2, not %3")
                                                  .arg(mm).arg(seen.name(), want.name())));
    }
    // Swatches instead of colours' names: deep green kept, red too long.
    const auto swatch = [&](const char* name) {
        return w.child<QLabel>(name)->pixmap().toImage().pixelColor(1, 1);
    };
    QCOMPARE(swatch("Label13"), QColor::fromRgb(grassColor(millimetres, millimetres)));
    QCOMPARE(swatch("Label15"), QColor::fromRgb(grassColor(2 * millimetres, millimetres)));
    QVERIFY(w.label("Label13").isEmpty());
    // The lawn's legend again with the view off.
    w.child<QAction>("ActionGrassView")->trigger();
    QVERIFY(!scale->isVisible());
    QCOMPARE(w.label("Label13"), "GREEN");
    QVERIFY(w.child<QLabel>("Label13")->pixmap().isNull());
}

void NewUserTest::chartFollowsTheMowedShare()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    auto* dock = w.child<QWidget>("DockChart");
    QVERIFY(!dock->isVisible());
    w.child<QAction>("ActionChart")->trigger();
    QVERIFY(dock->isVisible());
    auto* chart = w.child<RunChart>("RunChart");
    QCOMPARE(chart->coverage(), (QList<QPointF>{{0, 0}}));
    w.clickLawn(10, 12);
    w.runWith([&](int n) {
        if (n == 3000)
            w.click("ButtonStart");
    });
    // A point at each tenth of a percent the readout showed, never going
    // back in time or in share, the last one the readout's.
    const QList<QPointF> points = chart->coverage();
    QVERIFY(points.size() > 10);
    for (qsizetype i = 1; i < points.size(); ++i) {
        QVERIFY(points[i].x() >= points[i - 1].x());
        QVERIFY(points[i].y() > points[i - 1].y());
    }
    QCOMPARE(points.last().y(), static_cast<double>(w.model().picture.coverage()) * 100);
    QVERIFY(points.last().x() > 0);
    QVERIFY(points.last().x() <= static_cast<double>(w.model().Simulation.Time) / 3600);
    QVERIFY(chart->kept().isEmpty());
    // Reset: afresh.
    w.click("ButtonReset");
    QCOMPARE(chart->coverage(), (QList<QPointF>{{0, 0}}));
}

void NewUserTest::chartKeptShareAtEachMidnight()
{
    Window w;
    // Half an hour's work a day, the mower waiting at its station through
    // the night. The grass starts at the tolerance and grows 4 mm a day with
    // 10 kept: for two days the pixels kept at midnight are those cut so
    // far, the mowed share.
    MowerChoice choice = stationBatteryAndGrowth();
    choice.batteryRun = "3";
    choice.batteryCharge = "2";
    choice.hours = "09:00-09:30";
    w.form.setMower(choice);
    auto* chart = w.child<RunChart>("RunChart");
    QList<double> mowedAtMidnight;
    w.runWith([&](int) {
        const long double clock = w.model().Simulation.Clock();
        if (clock >= 86400.0L * (mowedAtMidnight.size() + 1) && mowedAtMidnight.size() < 2)
            mowedAtMidnight << static_cast<double>(w.model().picture.coverage()) * 100;
        if (clock > 2 * 86400 + 3600)
            w.click("ButtonStart");
    });
    QVERIFY(w.reports.isEmpty());
    const QList<QPointF> kept = chart->kept();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(mowedAtMidnight.size(), 2);
    for (int day = 1; day <= 2; ++day) {
        QCOMPARE(kept[day - 1].x(), double(day));
        QVERIFY(mowedAtMidnight[day - 1] > 0);
        QVERIFY2(qAbs(kept[day - 1].y() - mowedAtMidnight[day - 1]) < 1e-9,
                 qPrintable(QStringLiteral("day %1: kept %2, mowed %3")
                                .arg(day).arg(kept[day - 1].y()).arg(mowedAtMidnight[day - 1])));
    }
    QVERIFY(w.child<QWidget>("ChartKept")->isVisibleTo(chart));
}

void NewUserTest::dayStripShowsTodayFromMidnight()
{
    Window w;
    auto* strip = w.child<DayStrip>("DayStrip");
    QVERIFY(strip->isHidden());
    // Half an hour's work a day with a battery of three minutes, to ten in
    // the morning of day 2.
    MowerChoice choice = stationBatteryAndGrowth();
    choice.batteryRun = "3";
    choice.batteryCharge = "2";
    choice.hours = "09:00-09:30";
    w.form.setMower(choice);
    QVERIFY(!strip->isHidden());
    QCOMPARE(strip->day(), 1);
    w.runWith([&](int) {
        if (w.model().Simulation.Clock() > 86400 + 10 * 3600)
            w.click("ButtonStart");
    });
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(strip->day(), 2);
    const QList<DayStrip::Sample>& samples = strip->samples();
    // From midnight, where the mower waited since the day before, to now.
    QCOMPARE(samples.first().clock, 86400.0);
    QCOMPARE(samples.first().state, MowerState::Waiting);
    QCOMPARE(samples.last().clock, static_cast<double>(w.model().Simulation.Clock()));
    for (qsizetype i = 1; i < samples.size(); ++i)
        QVERIFY(samples[i].clock >= samples[i - 1].clock);
    QSet<int> states;
    for (const DayStrip::Sample& sample : samples) {
        states << static_cast<int>(sample.state);
        QVERIFY(sample.battery && *sample.battery >= 0 && *sample.battery <= 100);
    }
    for (const MowerState state : {MowerState::Waiting, MowerState::Mowing, MowerState::GoingHome,
                                   MowerState::Charging})
        QVERIFY2(states.contains(static_cast<int>(state)), mowerStateName(state));
    // Today's totals fill the day so far; the night was waiting, the work
    // fits the half hour and the way home at its end.
    const DayStrip::Totals t = strip->totals();
    QCOMPARE(t.mowing + t.travel + t.charging + t.waiting, samples.last().clock - 86400);
    QVERIFY(t.waiting >= 9 * 3600 - 1);
    QVERIFY(t.mowing > 0 && t.mowing <= 30 * 60);
    QVERIFY(t.tripsHome >= 1);
    QVERIFY(strip->totalsText().startsWith("Today: mowing 0."));
    // Reset: the day afresh, at the station.
    w.click("ButtonReset");
    QCOMPARE(strip->samples().size(), 1);
    QCOMPARE(strip->day(), 1);
}

void NewUserTest::enterInTheMowerDialogPressesOk_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("in a field") << "EditCutWidth";
    QTest::newRow("on the strategy box") << "ComboStrategy";
}

void NewUserTest::enterInTheMowerDialogPressesOk()
{
    QFETCH(QString, focus);
    Window w;
    bool closed = false;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("EditCutWidth")->setText("0.5");
        QWidget* at = dialog->findChild<QWidget*>(focus);
        at->setFocus();
        QTest::keyClick(at, Qt::Key_Return);
        closed = !dialog->isVisible();
    }));
    QVERIFY(closed);
    QCOMPARE(w.form.mowerChoice().cutWidth, "0.5");
    QVERIFY(w.model().cutter);
}

QTEST_MAIN(NewUserTest)
#include "test_newuser.moc"
