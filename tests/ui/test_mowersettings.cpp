// The Mower... dialog and what it changes in the window: the lanes mower
// and the disc cutter in the model, lanes runs to their end, placing a
// lanes mower, the calendar readout of a battery, the charging station
// with its working hours, placed with the right button, and the grass: its
// settings, its view and the Kept readout. Every test works in
// a temporary folder that holds a small lawn as "area2.bmp".

#include "core/disccutter.h"
#include "core/lanes/lanesmower.h"
#include "core/readouts.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnpictures.h"
#include "ui/lawnview.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

Q_DECLARE_METATYPE(MowerChoice)

namespace {

const QString LawnFile = QStringLiteral("area2.bmp");

// The plain 12 x 7 room whose lanes route is known by hand: from (0, 0)
// lanes on rows 1 and 4, then down to row 6 and along it for what they
// left, 39 steps.
const QStringList Room(7, QString(12, u'.'));
constexpr int RoomRouteSteps = 39;


template <class T>
T* field(QDialog* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(name);
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Fills the dialog's fields with `choice` and presses OK.
void answer(QDialog* dialog, const MowerChoice& choice)
{
    field<QComboBox>(dialog, "ComboStrategy")->setCurrentIndex(choice.strategy == Strategy::Lanes ? 1 : 0);
    field<QLineEdit>(dialog, "EditCutWidth")->setText(choice.cutWidth);
    field<QLineEdit>(dialog, "EditLaneAngle")->setText(choice.laneAngleDegrees);
    field<QLineEdit>(dialog, "EditBatteryRun")->setText(choice.batteryRun);
    field<QLineEdit>(dialog, "EditBatteryCharge")->setText(choice.batteryCharge);
    field<QLineEdit>(dialog, "EditTurnTime")->setText(choice.turnTime);
    field<QLineEdit>(dialog, "EditSlopeDrift")->setText(choice.slopeDrift);
    field<QCheckBox>(dialog, "CheckEdgePass")->setChecked(choice.edgePass);
    field<QLineEdit>(dialog, "EditStation")->setText(choice.station);
    field<QLineEdit>(dialog, "EditHours")->setText(choice.hours);
    field<QLineEdit>(dialog, "EditGrowth")->setText(choice.growth);
    field<QLineEdit>(dialog, "EditTolerance")->setText(choice.tolerance);
    field<QLineEdit>(dialog, "EditKeep")->setText(choice.keepPercent);
    field<QLineEdit>(dialog, "EditBodyWidth")->setText(choice.bodyWidth);
    QTest::mouseClick(field<QDialogButtonBox>(dialog, "ButtonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

// What the dialog says is wrong, beside its fields (empty: nothing).
QString shownError(QDialog* dialog)
{
    auto* label = field<QLabel>(dialog, "LabelError");
    return label->isVisible() ? label->text() : QString();
}

const LanesMower* lanesOf(Window& w)
{
    return dynamic_cast<const LanesMower*>(w.model().rule.get());
}

// `choice` with the grass's three texts.
MowerChoice withGrass(MowerChoice choice, const QString& growth, const QString& tolerance = {},
                      const QString& keep = {})
{
    choice.growth = growth;
    choice.tolerance = tolerance;
    choice.keepPercent = keep;
    return choice;
}

// `choice` with a body `width` metres across.
MowerChoice withBody(MowerChoice choice, const QString& width)
{
    choice.bodyWidth = width;
    return choice;
}

bool keptShown(Window& w)
{
    return !w.child<QWidget>("LabelKeptStatic")->isHidden() &&
           !w.child<QWidget>("LabelKept")->isHidden();
}

// Colours alike to within rounding: a pixel's height a step's time after
// the instant the test names.
bool nearColour(QColor seen, QRgb expected)
{
    return std::abs(seen.red() - qRed(expected)) <= 2 &&
           std::abs(seen.green() - qGreen(expected)) <= 2 &&
           std::abs(seen.blue() - qBlue(expected)) <= 2;
}

bool calendarShown(Window& w)
{
    return !w.child<QWidget>("LabelCalendarStatic")->isHidden() &&
           !w.child<QWidget>("LabelCalendar")->isHidden();
}

} // namespace

class MowerSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void startsClassic();
    void dialogSetsRuleCutterAndBattery_data();
    void dialogSetsRuleCutterAndBattery();
    void badValueChangesNothing_data();
    void badValueChangesNothing();
    void cancelAfterARefusedValue();

    void lanesRunMowsTheRoomAndEnds_data();
    void lanesRunMowsTheRoomAndEnds();
    void placementWithLanes();

    void calendarReadout_data();
    void calendarReadout();
    void calendarFollowsTheRun();

    void rightClickPlacesTheStation();
    void bodyFromTheDialog();
    void bodyReachShowsBeforeARun_data();
    void bodyReachShowsBeforeARun();
    void stationAndHoursFromTheDialog_data();
    void stationAndHoursFromTheDialog();
    void dayOfAMowerWithAStation();

    void grassFromTheDialog_data();
    void grassFromTheDialog();
    void grassViewColours();
    void keptReadoutAfterAPlacement();

private:
    QTemporaryDir folder_;
};

void MowerSettingsTest::init()
{
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    QFile::remove(LawnFile);
    QVERIFY(writeLawn(LawnFile, OpenLawn));
}

void MowerSettingsTest::startsClassic()
{
    Window w;
    QVERIFY(!w.model().rule);
    QVERIFY(!w.model().cutter);
    QVERIFY(!w.model().setup.battery);
    QVERIFY(w.child<QWidget>("LabelCalendarStatic")->isHidden());
    QVERIFY(w.child<QWidget>("LabelCalendar")->isHidden());

    // The dialog opens on the classic choice: random, every field empty,
    // the angle offered only for lanes.
    MowerChoice shown{Strategy::Lanes, "x", "x", "x", "x"};
    bool angleOffered = true;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), "Mower");
        shown.strategy = field<QComboBox>(dialog, "ComboStrategy")->currentText() == "Lanes" ? Strategy::Lanes : Strategy::Random;
        shown.cutWidth = field<QLineEdit>(dialog, "EditCutWidth")->text();
        shown.laneAngleDegrees = field<QLineEdit>(dialog, "EditLaneAngle")->text();
        shown.batteryRun = field<QLineEdit>(dialog, "EditBatteryRun")->text();
        shown.batteryCharge = field<QLineEdit>(dialog, "EditBatteryCharge")->text();
        angleOffered = field<QLineEdit>(dialog, "EditLaneAngle")->isEnabled();
        field<QComboBox>(dialog, "ComboStrategy")->setCurrentIndex(1);
        QVERIFY(field<QLineEdit>(dialog, "EditLaneAngle")->isEnabled());
    }));
    QVERIFY(shown == MowerChoice{});
    QVERIFY(!angleOffered);
    // Cancelled: still the classic mower.
    QVERIFY(!w.model().rule);
    QVERIFY(w.reports.isEmpty());

    // Back to the classic choice after another: the classic mower again.
    w.form.setMower({Strategy::Lanes, "0.3", "45", "60", "30"});
    QVERIFY(w.model().rule && w.model().cutter && calendarShown(w));
    w.form.setMower({});
    QVERIFY(!w.model().rule);
    QVERIFY(!w.model().cutter);
    QVERIFY(!calendarShown(w));
}

void MowerSettingsTest::dialogSetsRuleCutterAndBattery_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<MowerChoice>("choice");
    QTest::addColumn<bool>("lanes");
    QTest::addColumn<double>("laneDegrees");
    QTest::addColumn<double>("cutWidth"); // metres; 0: the classic stamps
    QTest::addColumn<double>("batteryRun"); // minutes; 0: no battery
    QTest::addColumn<double>("batteryCharge");

    QTest::newRow("lanes") << "C" << MowerChoice{Strategy::Lanes, "", "", "", ""} << true << 0.0 << 0.0
                           << 0.0 << 0.0;
    QTest::newRow("lanes up and down, a disc") << "C" << MowerChoice{Strategy::Lanes, " 0.25 ", "90", "", ""}
                                               << true << 90.0 << 0.25 << 0.0 << 0.0;
    // A random mower has no lanes, whatever the angle field says.
    QTest::newRow("random with a disc and a battery")
        << "C" << MowerChoice{Strategy::Random, "0.5", "no angle", "60", "0"} << false << 0.0 << 0.5 << 60.0
        << 0.0;
    QTest::newRow("decimal comma") << "de_DE" << MowerChoice{Strategy::Lanes, "0,25", "-22,5", "1,5", "0,5"}
                                   << true << -22.5 << 0.25 << 1.5 << 0.5;
}

void MowerSettingsTest::dialogSetsRuleCutterAndBattery()
{
    QFETCH(QString, locale);
    QFETCH(MowerChoice, choice);
    QFETCH(bool, lanes);
    QFETCH(double, laneDegrees);
    QFETCH(double, cutWidth);
    QFETCH(double, batteryRun);
    QFETCH(double, batteryCharge);
    Window w{QLocale(locale)};
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        answer(dialog, choice);
        QVERIFY(!dialog->isVisible());
    }));
    QVERIFY(w.reports.isEmpty());

    QCOMPARE(lanesOf(w) != nullptr, lanes);
    QCOMPARE(w.model().rule != nullptr, lanes);
    if (lanes)
        QCOMPARE(lanesOf(w)->laneAngleRadians(), laneAngleFromDegrees(laneDegrees));
    const auto* disc = dynamic_cast<const DiscCutter*>(w.model().cutter.get());
    QCOMPARE(w.model().cutter != nullptr, cutWidth > 0);
    if (cutWidth > 0) {
        QVERIFY(disc);
        QCOMPARE(static_cast<double>(disc->diameter()), cutWidth);
    }
    const auto& battery = w.model().setup.battery;
    QCOMPARE(battery.has_value(), batteryRun > 0);
    QCOMPARE(calendarShown(w), batteryRun > 0);
    if (battery) {
        QCOMPARE(static_cast<double>(battery->run), batteryRun);
        QCOMPARE(static_cast<double>(battery->charge), batteryCharge);
    }

    // The dialog opens again with the texts as they were typed.
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        QCOMPARE(field<QLineEdit>(dialog, "EditCutWidth")->text(), choice.cutWidth);
        QCOMPARE(field<QLineEdit>(dialog, "EditLaneAngle")->text(), choice.laneAngleDegrees);
        QCOMPARE(field<QComboBox>(dialog, "ComboStrategy")->currentIndex(), lanes ? 1 : 0);
    }));
}

void MowerSettingsTest::badValueChangesNothing_data()
{
    QTest::addColumn<MowerChoice>("choice");
    QTest::addColumn<QString>("message");
    QTest::newRow("cut width no number")
        << MowerChoice{Strategy::Lanes, "wide", "", "", ""} << "Cut width (m): \"wide\" is an invalid float";
    QTest::newRow("cut width 0") << MowerChoice{Strategy::Lanes, "0", "", "", ""}
                                 << "Cut width (m): \"0\" is not a width above 0 metres";
    QTest::newRow("cut width below 0") << MowerChoice{Strategy::Random, "-0.2", "", "", ""}
                                       << "Cut width (m): \"-0.2\" is not a width above 0 metres";
    QTest::newRow("lane angle no number") << MowerChoice{Strategy::Lanes, "", "north", "", ""}
                                          << "Lane angle (°): \"north\" is an invalid float";
    QTest::newRow("a decimal comma where the locale writes a point")
        << MowerChoice{Strategy::Lanes, "0,25", "", "", ""} << "Cut width (m): \"0,25\" is an invalid float";
    QTest::newRow("battery run only")
        << MowerChoice{Strategy::Lanes, "", "", "60", ""}
        << "Battery: give both the run and the charge time in minutes, or leave both empty for "
           "no battery";
    QTest::newRow("battery charge only")
        << MowerChoice{Strategy::Lanes, "", "", "", "30"}
        << "Battery: give both the run and the charge time in minutes, or leave both empty for "
           "no battery";
    QTest::newRow("battery run 0")
        << MowerChoice{Strategy::Lanes, "", "", "0", "30"}
        << "Battery run (min): \"0\" is not a run time above 0 and up to a year (525600 minutes)";
    QTest::newRow("battery run beyond a year")
        << MowerChoice{Strategy::Lanes, "", "", "525601", "30"}
        << "Battery run (min): \"525601\" is not a run time above 0 and up to a year (525600 "
           "minutes)";
    QTest::newRow("charge below 0")
        << MowerChoice{Strategy::Lanes, "", "", "60", "-1"}
        << "Charge (min): \"-1\" is not a charge time from 0 up to a year (525600 minutes)";
    // Right values before it, which would change the rule and the cutter.
    QTest::newRow("a charge of 1e300 minutes")
        << MowerChoice{Strategy::Random, "0.5", "", "60", "1e300"}
        << "Charge (min): \"1e300\" is not a charge time from 0 up to a year (525600 minutes)";
    // The lawn is 20 m wide.
    QTest::newRow("cut width wider than the lawn")
        << MowerChoice{Strategy::Lanes, "30", "", "", ""}
        << "Cut width (m): \"30\" is not a width no wider than the lawn (20 m)";
    QTest::newRow("cut width 1e9") << MowerChoice{Strategy::Random, "1e9", "", "60", "30"}
                                   << "Cut width (m): \"1e9\" is not a width no wider than the "
                                      "lawn (20 m)";
    QTest::newRow("charge no number") << MowerChoice{Strategy::Lanes, "", "", "60", "1e99999"}
                                      << "Charge (min): \"1e99999\" is an invalid float";
    const MowerChoice lanes{Strategy::Lanes, "", "", "", ""};
    QTest::newRow("body width 0") << withBody(lanes, "0")
                                  << "Body width (m): \"0\" is not a width above 0 metres";
    QTest::newRow("body wider than the lawn")
        << withBody(lanes, "30")
        << "Body width (m): \"30\" is not a width no wider than the lawn (20 m)";
    QTest::newRow("a cut wider than the body")
        << withBody(MowerChoice{Strategy::Random, "0.5", "", "", ""}, "0.3")
        << "Cut width (m): \"0.5\" is not a cut no wider than the body (0.3 m)";
    QTest::newRow("growth no number") << withGrass(lanes, "fast")
                                      << "Growth (mm/day): \"fast\" is an invalid float";
    QTest::newRow("growth below 0")
        << withGrass(lanes, "-4")
        << "Growth (mm/day): \"-4\" is not a growth of 0 (none) or from 0.001 up to 10000 mm a day";
    QTest::newRow("growth too slow to see")
        << withGrass(lanes, "0.0001")
        << "Growth (mm/day): \"0.0001\" is not a growth of 0 (none) or from 0.001 up to 10000 mm a day";
    QTest::newRow("tolerance 0") << withGrass(lanes, "4", "0")
                                 << "Tolerance (mm): \"0\" is not a tolerance above 0 and up to 10000 mm";
    QTest::newRow("tolerance no number") << withGrass(lanes, "4", "10 mm")
                                         << "Tolerance (mm): \"10 mm\" is an invalid float";
    QTest::newRow("keep above 100") << withGrass(lanes, "4", "10", "101")
                                    << "Keep (%): \"101\" is not a share from 0 to 100 %";
    // Right values before it, the growth among them, which would start the grass.
    QTest::newRow("a keep share below 0 after a right growth")
        << withGrass(MowerChoice{Strategy::Random, "0.5", "", "60", "30"}, "4", "12", "-1")
        << "Keep (%): \"-1\" is not a share from 0 to 100 %";
}

void MowerSettingsTest::badValueChangesNothing()
{
    QFETCH(MowerChoice, choice);
    QFETCH(QString, message);
    Window w;
    // What was chosen before stays, and so does the route planned for it.
    const MowerChoice before{Strategy::Lanes, "0.3", "30", "60", "30"};
    w.form.setMower(before);
    w.click("ButtonStart"); // the route of the 7 x 5 lawn, to its end
    QVERIFY(w.model().Simulation.Finished);
    const MovementRule* rule = w.model().rule.get();
    const Cutter* cutter = w.model().cutter.get();
    const QString calendar = w.label("LabelCalendar");

    bool keptOpen = false;
    QString said;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        answer(dialog, choice);
        keptOpen = dialog->isVisible();
        said = shownError(dialog);
        // Everything as typed, to be put right.
        QCOMPARE(field<QLineEdit>(dialog, "EditCutWidth")->text(), choice.cutWidth);
        QCOMPARE(field<QLineEdit>(dialog, "EditBatteryCharge")->text(), choice.batteryCharge);
    }));
    QVERIFY(keptOpen);
    // Said in the dialog, never in the box that offers to end the program.
    QCOMPARE(said, ErrorReport::sentence(message));
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(w.model().rule.get(), rule);
    QCOMPARE(w.model().cutter.get(), cutter);
    QVERIFY(w.form.mowerChoice() == before);
    QVERIFY(calendarShown(w));
    QCOMPARE(w.label("LabelCalendar"), calendar);
    QVERIFY(!w.model().grass.on());
    QVERIFY(!keptShown(w));
    // The same choice again keeps the rule, whose route is driven to its end.
    w.form.setMower(before);
    QCOMPARE(w.model().rule.get(), rule);
    QVERIFY(!lanesOf(w)->needsPlan(w.model()));
}

// OK on a refused value, then Cancel: the mower, the readouts and the
// dialog's texts are those from before the dialog opened, and the next run
// goes on as the one before did.
void MowerSettingsTest::cancelAfterARefusedValue()
{
    Window w;
    const MowerChoice before{Strategy::Random, "0.5", "", "30", "60"};
    w.form.setMower(before);
    const auto runAWhile = [&w] {
        w.runWith([&w](int refresh) {
            if (refresh == 3)
                w.click("ButtonStart");
        });
    };
    runAWhile();
    const long double time = w.model().Simulation.Time;
    QVERIFY(time > 0);
    const QString calendar = w.label("LabelCalendar");
    const MowerSetup setup = w.model().setup;
    const Cutter* cutter = w.model().cutter.get();

    bool refused = false;
    QString said;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        answer(dialog, {Strategy::Lanes, "0.25", "45", "30", "1e300"});
        refused = dialog->isVisible();
        said = shownError(dialog);
        QTest::mouseClick(
            field<QDialogButtonBox>(dialog, "ButtonBox")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }));
    QVERIFY(refused);
    QVERIFY(w.reports.isEmpty());
    QVERIFY(said.startsWith("Charge (min): \"1e300\""));
    QVERIFY(w.form.mowerChoice() == before);
    QVERIFY(w.model().setup.strategy == Strategy::Random);
    QVERIFY(w.model().setup.cutWidth == setup.cutWidth);
    QVERIFY(w.model().setup.battery.has_value());
    QCOMPARE(w.model().setup.battery->charge, setup.battery->charge);
    QCOMPARE(w.model().cutter.get(), cutter);
    QVERIFY(!w.model().rule);
    QCOMPARE(w.label("LabelCalendar"), calendar);

    runAWhile();
    QVERIFY(w.reports.isEmpty());
    QVERIFY(w.model().Simulation.Time > time);
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        QCOMPARE(field<QLineEdit>(dialog, "EditCutWidth")->text(), before.cutWidth);
        QCOMPARE(field<QLineEdit>(dialog, "EditBatteryCharge")->text(), before.batteryCharge);
    }));
}

void MowerSettingsTest::lanesRunMowsTheRoomAndEnds_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("every step shown") << false;
    // Fewer steps than one refresh of fast mode: the end shows all the same.
    QTest::newRow("fast") << true;
}

void MowerSettingsTest::lanesRunMowsTheRoomAndEnds()
{
    QFETCH(bool, fast);
    QVERIFY(writeLawn(LawnFile, Room));
    Window w;
    w.child<QCheckBox>("CheckBoxFast")->setChecked(fast);
    w.form.setMower({Strategy::Lanes, "", "", "", ""});
    const LawnPicture& picture = w.model().picture;

    // Lanes are drawn as they are driven: no more is cut than the steps so far.
    QList<std::uint64_t> mowed;
    w.runWith([&](int) { mowed << picture.mowedPixels(); });
    if (!fast) {
        QVERIFY(mowed.size() >= RoomRouteSteps);
        QVERIFY(mowed[0] < picture.lawnPixels() / 4);
        QVERIFY(std::is_sorted(mowed.begin(), mowed.end()));
    }
    // The route's end ends the run, which says so, and everything is cut.
    QVERIFY(w.model().Simulation.Finished);
    QVERIFY(w.model().Simulation.Stopped);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QVERIFY(w.enabled("ButtonReset"));
    QVERIFY(w.enabled("ButtonMower"));
    QCOMPARE(picture.mowedPixels(), picture.lawnPixels());
    QCOMPARE(w.model().Simulation.StepCount, std::uint64_t{RoomRouteSteps});
    // 39 steps of 20/12 m at 0.5 m/s: 130 s and 65 m, shown also in fast mode.
    QCOMPARE(w.label("LabelTime"), "00:02:10");
    QCOMPARE(w.label("LabelPath"), "65 m");
    QCOMPARE(w.label("LabelMowed"), "100.0 %");
    QVERIFY(w.reports.isEmpty());

    // Start again: the route is done, and the run ends at once.
    w.click("ButtonStart");
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QCOMPARE(w.model().Simulation.StepCount, std::uint64_t{RoomRouteSteps});
    // After Reset a new route from where the mower stands is driven on the
    // fresh lawn.
    w.click("ButtonReset");
    QCOMPARE(picture.mowedPixels(), 0u);
    w.click("ButtonStart");
    QCOMPARE(w.model().Simulation.StepCount, lanesOf(w)->routeSteps());
    QCOMPARE(lanesOf(w)->stepsDriven(), lanesOf(w)->routeSteps());
    QCOMPARE(picture.mowedPixels(), picture.lawnPixels());
    QVERIFY(w.reports.isEmpty());
}

void MowerSettingsTest::placementWithLanes()
{
    Window w;
    w.form.setMower({Strategy::Lanes, "", "", "", ""});
    w.clickLawn(3, 2);
    // Set down where it was placed and cut there, without a step: the same
    // cut as the core's at that point, and no time.
    QCOMPARE(w.model().Mower.X, 3.0L);
    QCOMPARE(w.model().Mower.Y, 2.0L);
    QCOMPARE(w.model().Simulation.Time, 0.0L);
    QCOMPARE(w.model().Simulation.StepCount, 0u);
    Model core;
    core.setPicture(loadLawnPicture(LawnFile));
    core.Area.Width = 20;
    core.Mower.X = 3;
    core.Mower.Y = 2;
    core.Mower.Cut();
    QVERIFY(w.model().picture.isMowed(3, 2));
    QVERIFY(std::equal(core.picture.data(), core.picture.data() + 7 * 5,
                       w.model().picture.data()));

    // A click during the run moves the mower; the route is planned again
    // from there at once, and driven to the end.
    QVERIFY(writeLawn(LawnFile, Room));
    w.click("ButtonReset");
    bool replanned = false;
    long double distance = -1;
    w.runWith([&](int refresh) {
        if (refresh == 5) {
            w.clickLawn(10, 6);
            replanned = !lanesOf(w)->needsPlan(w.model()) && w.model().Mower.X == 10 &&
                        w.model().Mower.Y == 6;
        }
        if (refresh == 6)
            distance = std::hypot(w.model().Mower.X - 10, w.model().Mower.Y - 6);
    });
    QVERIFY(replanned);
    // One step on from the click: at most a pixel long.
    QVERIFY(distance > 0 && distance <= 1);
    QVERIFY(w.model().Simulation.Finished);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QCOMPARE(w.model().picture.mowedPixels(), w.model().picture.lawnPixels());
    QVERIFY(w.reports.isEmpty());
}

void MowerSettingsTest::calendarReadout_data()
{
    QTest::addColumn<QString>("run");    // minutes
    QTest::addColumn<QString>("charge"); // minutes
    QTest::addColumn<double>("time");    // seconds mowed
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing mowed") << "60" << "90" << 0.0 << "00:00:00 (0 charges)";
    QTest::newRow("one full run") << "60" << "90" << 3600.0 << "01:00:00 (0 charges)";
    // 3601 s + 90 min.
    QTest::newRow("a second into the next") << "60" << "90" << 3601.0 << "02:30:01 (1 charge)";
    // 7200.5 s + 2 x 90 min = 18000.5 s, which rounds to even.
    QTest::newRow("half a second") << "60" << "90" << 7200.5 << "05:00:00 (2 charges)";
    // Runs of 90 s: 200 s take three, with two charges of 30 s.
    QTest::newRow("parts of minutes") << "1.5" << "0.5" << 200.0 << "00:04:20 (2 charges)";
    QTest::newRow("charging at once") << "30" << "0" << 7000.0 << "01:56:40 (3 charges)";
}

void MowerSettingsTest::calendarReadout()
{
    QFETCH(QString, run);
    QFETCH(QString, charge);
    QFETCH(double, time);
    QFETCH(QString, expected);
    Window w;
    w.form.setMower({Strategy::Random, "", "", run, charge});
    QVERIFY(calendarShown(w));
    QCOMPARE(w.label("LabelCalendar"), "00:00:00 (0 charges)");
    w.model().Simulation.Time = time;
    w.form.showTime();
    QCOMPARE(w.label("LabelCalendar"), expected);
    // The mowing time itself is unchanged beside it.
    QCOMPARE(w.label("LabelTime"), QString::fromStdString(timeReadout(time)));
    w.click("ButtonReset");
    QCOMPARE(w.label("LabelCalendar"), "00:00:00 (0 charges)");
    // No battery: no calendar.
    w.form.setMower({});
    QVERIFY(!calendarShown(w));
    QVERIFY(w.reports.isEmpty());
}

void MowerSettingsTest::calendarFollowsTheRun()
{
    Window w;
    // Lanes from (0, 0) make one pixel a step, 40/7 s each; runs of 6 s and
    // charges of a minute.
    w.form.setMower({Strategy::Lanes, "", "", "0.1", "1"});
    w.runWith([&](int refresh) {
        if (refresh == 3)
            w.click("ButtonStart");
    });
    // 120/7 s = 17.1 s: three runs, two charges, 137.1 s.
    QCOMPARE(w.label("LabelTime"), "00:00:17");
    QCOMPARE(w.label("LabelCalendar"), "00:02:17 (2 charges)");
}

// A body from the dialog: the mower's setup has it, it is kept, and a
// click where it does not fit is refused (6 m on the 20 m lawn of 7
// pixels: 2.1 pixels across, which fit nowhere on the picture's edge).
void MowerSettingsTest::bodyFromTheDialog()
{
    Window w;
    const MowerChoice body = withBody(MowerChoice{Strategy::Random, "4", "", "", ""}, "6");
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) { answer(dialog, body); }));
    QVERIFY(w.reports.isEmpty());
    QVERIFY(w.form.mowerChoice() == body);
    QVERIFY(w.model().setup.bodyWidth == 6.0L);
    QVERIFY(mowerChoiceFromKept(keptMowerChoice(body)) == body);
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        QCOMPARE(field<QLineEdit>(dialog, "EditBodyWidth")->text(), "6");
        dialog->reject();
    }));

    w.clickLawn(0, 0);
    QCOMPARE(w.reports.size(), 1);
    QVERIFY2(w.reports[0].contains("where the body fits"), qPrintable(w.reports[0]));
    QCOMPARE(w.model().picture.mowedPixels(), 0u);
    w.clickLawn(1, 1);
    QCOMPARE(w.reports.size(), 1);
    QVERIFY(w.model().picture.mowedPixels() > 0);
}

void MowerSettingsTest::rightClickPlacesTheStation()
{
    QVERIFY(writeLawn(LawnFile, {".......", "...#...", ".......", ".......", "......."}));
    Window w;
    QVERIFY(w.child<QWidget>("LabelState")->isHidden());
    w.clickLawn(5, 3, Qt::RightButton);
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(w.form.mowerChoice().station, "5, 3");
    QVERIFY(w.model().setup.station == PicturePixel({5, 3}));
    QCOMPARE(w.child<LawnView>("Image1")->station(), QPoint(5, 3));
    // Not placed by hand yet: the mower waits at the station, and nothing
    // was cut.
    QCOMPARE(w.model().Mower.X, 5.0L);
    QCOMPARE(w.model().Mower.Y, 3.0L);
    QCOMPARE(w.model().picture.mowedPixels(), 0u);
    QVERIFY(!w.child<QWidget>("LabelState")->isHidden());
    QVERIFY(calendarShown(w));
    QVERIFY(w.child<QWidget>("LabelBattery")->isHidden()); // no battery
    QCOMPARE(w.label("LabelCalendar"), "Day 1, 00:00");

    // On black: reported, and the station stays where it was.
    w.clickLawn(3, 1, Qt::RightButton);
    QCOMPARE(w.reports,
             QStringList{report("Charging station (x, y): \"3, 1\" is not on lawn: that pixel is black")});
    QVERIFY(w.model().setup.station == PicturePixel({5, 3}));

    // Once placed by hand the mower stays where it was put.
    w.clickLawn(1, 1);
    const long double x = w.model().Mower.X, y = w.model().Mower.Y;
    w.clickLawn(0, 4, Qt::RightButton);
    QVERIFY(w.model().setup.station == PicturePixel({0, 4}));
    QCOMPARE(w.model().Mower.X, x);
    QCOMPARE(w.model().Mower.Y, y);
    // Reset sets it at the station again.
    w.click("ButtonReset");
    QCOMPARE(w.model().Mower.X, 0.0L);
    QCOMPARE(w.model().Mower.Y, 4.0L);
}

// Two 9 x 9 rooms joined by a passage one pixel wide (0.95 m on the 20 m
// lawn of 21 pixels). A body wider than the passage, set down in the left
// room, leaves the right room out of reach, in its own colour in the view
// at once, with the legend naming it; a narrower one leaves none; without
// a body the view shows the lawn alone. The lawn's own pixels never change.
void MowerSettingsTest::bodyReachShowsBeforeARun_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("overlaid");
    QTest::addColumn<bool>("atOnce"); // fits in the corner a new window leaves the mower in
    QTest::addColumn<bool>("farOutOfReach");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<bool>("band"); // along the near room's left edge
    QTest::newRow("no body") << "" << false << false << false << "" << false;
    QTest::newRow("narrower than the passage") << "0.5" << true << true << false << "" << false;
    QTest::newRow("wider than the passage") << "2.5" << true << false << true << "" << false;
    // A 2.6-pixel body with a cutter of 0.5 pixels leaves a band of about
    // a pixel along every edge.
    QTest::newRow("wider, with a narrow cutter") << "2.5" << true << false << true << "0.5" << true;
}

void MowerSettingsTest::bodyReachShowsBeforeARun()
{
    QFETCH(QString, body);
    QFETCH(bool, overlaid);
    QFETCH(bool, atOnce);
    QFETCH(bool, farOutOfReach);
    QFETCH(QString, cut);
    QFETCH(bool, band);
    MowerChoice choice = withBody(MowerChoice{}, body);
    choice.cutWidth = cut;
    QStringList rows(9, QStringLiteral("........." "###" "........."));
    rows[4] = QString(21, u'.');
    QVERIFY(writeLawn(LawnFile, rows));
    Window w;
    w.form.show();
    auto* view = w.child<LawnView>("Image1");
    auto* legend = w.child<QLabel>("LabelReach");
    w.form.setMower(choice);
    QVERIFY(w.reports.isEmpty());
    // At once, from where the mower stands; nothing while it stands where
    // its body does not fit.
    QCOMPARE(view->overlaid(), atOnce);
    QCOMPARE(!legend->isHidden(), atOnce);
    const std::vector<TGraphicsColor> before(w.model().picture.data(),
                                             w.model().picture.data() + 21 * 9);
    w.clickLawn(4, 4);
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(view->overlaid(), overlaid);
    QCOMPARE(!legend->isHidden(), overlaid);
    if (overlaid) {
        QVERIFY(legend->text().contains("Out of reach"));
        QVERIFY(legend->text().contains("Edge band"));
    }

    const QImage shown = view->grab().toImage();
    const auto colourAt = [&](int x, int y) { return shown.pixel(view->viewPixelOf(x, y)) | 0xFF000000u; };
    const QRgb grey = outOfReachColor();
    // The far room, clear of its walls.
    for (int y = 2; y <= 6; ++y)
        for (int x = 14; x <= 18; ++x) {
            const QString where = QStringLiteral("(%1, %2)").arg(x).arg(y);
            QVERIFY2((colourAt(x, y) == grey) == farOutOfReach, qPrintable(where));
        }
    // The near room's middle, beside the mower, is never out of reach.
    QVERIFY(colourAt(2, 7) != grey);
    QCOMPARE(colourAt(0, 6) == edgeBandColor(), band);
    // At 1:1 too, which paints the lawn by another path.
    view->setScale(1);
    const QImage one = view->grab().toImage();
    QCOMPARE((one.pixel(view->viewPixelOf(18, 8)) | 0xFF000000u) == grey, farOutOfReach);
    QCOMPARE((one.pixel(view->viewPixelOf(0, 6)) | 0xFF000000u) == edgeBandColor(), band);
    // The lawn's own pixels hold no reach: only the cut changed them.
    const LawnPicture& lawn = w.model().picture;
    for (int i = 0; i < 21 * 9; ++i) {
        const int x = i % 21, y = i / 21;
        if (!lawn.isMowed(x, y))
            QCOMPARE(lawn.data()[i], before[static_cast<std::size_t>(i)]);
    }
    // The body taken away and chosen again, with the mower where it stands.
    w.form.setMower(MowerChoice{});
    QVERIFY(!view->overlaid());
    QVERIFY(legend->isHidden());
    w.form.setMower(choice);
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(view->overlaid(), overlaid);
}

void MowerSettingsTest::stationAndHoursFromTheDialog_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::newRow("both") << "6, 4" << "09:00-17:00" << "";
    QTest::newRow("no spaces, two windows") << "6,4" << "9:00-12:00, 13:00-17:00" << "";
    QTest::newRow("station only") << " 0 , 0 " << "" << "";
    QTest::newRow("not two numbers") << "6" << ""
                                     << "Charging station (x, y): \"6\" is not two whole numbers x, y (picture pixels)";
    QTest::newRow("off the picture") << "7, 0" << ""
                                     << "Charging station (x, y): \"7, 0\" is not a pixel of the 7 x 5 picture";
    QTest::newRow("hours without a station")
        << "" << "09:00-17:00" << "Working hours: \"09:00-17:00\" is not of use without a charging station";
    QTest::newRow("hours backwards")
        << "1, 1" << "17:00-09:00"
        << "Working hours: \"17:00-09:00\" is not working hours HH:MM-HH:MM, several separated by "
           "commas in the order of the day, each may have days before it (Mon-Fri 09:00-17:00, "
           "Sat 10:00-12:00)";
}

void MowerSettingsTest::stationAndHoursFromTheDialog()
{
    QFETCH(QString, station);
    QFETCH(QString, hours);
    QFETCH(QString, message);
    Window w;
    bool keptOpen = false;
    QString said;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        field<QLineEdit>(dialog, "EditStation")->setText(station);
        field<QLineEdit>(dialog, "EditHours")->setText(hours);
        QTest::mouseClick(field<QDialogButtonBox>(dialog, "ButtonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        keptOpen = dialog->isVisible();
        said = shownError(dialog);
    }));
    QCOMPARE(keptOpen, !message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(said, ErrorReport::sentence(message));
        QVERIFY(w.reports.isEmpty());
        QVERIFY(!w.model().setup.station);
        return;
    }
    QVERIFY(w.reports.isEmpty());
    QVERIFY(w.model().setup.station);
    QCOMPARE(w.form.mowerChoice().hours, hours);
    QCOMPARE(QString::fromStdString(w.model().setup.hours.text()).isEmpty(), hours.isEmpty());
    // The day starts with the first working hours.
    QCOMPARE(w.label("LabelCalendar"), hours.isEmpty() ? "Day 1, 00:00" : "Day 1, 09:00");
}

void MowerSettingsTest::dayOfAMowerWithAStation()
{
    QVERIFY(writeLawn(LawnFile, QStringList(20, QString(30, u'.'))));
    Window w;
    // Every step shown, at the pace of the test's own clock.
    // A battery of three minutes, charged in two, half an hour a day.
    MowerChoice day;
    day.batteryRun = "3";
    day.batteryCharge = "2";
    day.station = "29, 19";
    day.hours = "09:00-09:30";
    w.form.setMower(day);
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(w.label("LabelBattery"), "100 %");
    QStringList states;
    QString lastCalendar;
    w.runWith([&](int) {
        const QString state = w.label("LabelState");
        if (states.isEmpty() || states.back() != state)
            states << state;
        lastCalendar = w.label("LabelCalendar");
        if (w.model().Simulation.Clock() > 86400 + 10 * 3600)
            w.click("ButtonStart");
    });
    QVERIFY2(w.reports.isEmpty(), qPrintable(w.reports.join(u'|')));
    for (const char* state : {"mowing", "going home", "charging", "going out", "waiting"})
        QVERIFY2(states.contains(state), state);
    QVERIFY(lastCalendar.startsWith("Day 2, "));
    QVERIFY(w.model().Simulation.Day().figures().tripsHome >= 2);
    QVERIFY(w.model().Simulation.Day().charge() >= 0);
}

void MowerSettingsTest::grassFromTheDialog_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<MowerChoice>("choice");
    QTest::addColumn<double>("growth"); // mm a day; 0: off
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("keep");
    const MowerChoice random{Strategy::Random, "", "", "", ""};
    QTest::newRow("off") << "C" << random << 0.0 << 10.0 << 95.0;
    QTest::newRow("growth only") << "C" << withGrass(random, "4") << 4.0 << 10.0 << 95.0;
    QTest::newRow("all three") << "C" << withGrass(random, " 2.5 ", "12", "90") << 2.5 << 12.0 << 90.0;
    QTest::newRow("decimal comma") << "de_DE" << withGrass(random, "0,5", "7,5", "99,5") << 0.5 << 7.5
                                   << 99.5;
}

void MowerSettingsTest::grassFromTheDialog()
{
    QFETCH(QString, locale);
    QFETCH(MowerChoice, choice);
    QFETCH(double, growth);
    QFETCH(double, tolerance);
    QFETCH(double, keep);
    Window w{QLocale(locale)};
    auto* view = w.child<QAction>("ActionGrassView");
    QVERIFY(!view->isEnabled());
    QVERIFY(!keptShown(w));
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        answer(dialog, choice);
        QVERIFY(!dialog->isVisible());
    }));
    QVERIFY(w.reports.isEmpty());
    const MowerSetup& setup = w.model().setup;
    QCOMPARE(static_cast<double>(setup.growth), growth);
    QCOMPARE(static_cast<double>(setup.tolerance), tolerance);
    QCOMPARE(static_cast<double>(setup.keepPercent), keep);
    const bool grows = growth > 0;
    QCOMPARE(w.model().grass.on(), grows);
    QCOMPARE(keptShown(w), grows);
    QCOMPARE(view->isEnabled(), grows);
    // At the start every pixel stands at the tolerance, which is kept.
    if (grows)
        QCOMPARE(w.label("LabelKept"), "100" + QLocale(locale).decimalPoint() + "0 %");

    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        QCOMPARE(field<QLineEdit>(dialog, "EditGrowth")->text(), choice.growth);
        QCOMPARE(field<QLineEdit>(dialog, "EditTolerance")->text(), choice.tolerance);
        QCOMPARE(field<QLineEdit>(dialog, "EditKeep")->text(), choice.keepPercent);
    }));
    // Off again: no readout, no view.
    w.form.setMower(withGrass(choice, ""));
    QVERIFY(!w.model().grass.on());
    QVERIFY(!keptShown(w));
    QVERIFY(!view->isEnabled());
}

// The grass view on a lawn with an obstacle: a pixel the placement just
// cut is light green, one untouched since the start deep green (at the
// tolerance), the obstacle black; the classic view is back when it is
// switched off; and after a run the view shows what the batch's grass
// picture shows.
void MowerSettingsTest::grassViewColours()
{
    QVERIFY(writeLawn(LawnFile, {".......", "...#...", ".......", ".......", "......."}));
    Window w;
    w.form.show();
    MowerChoice choice;
    choice.growth = "4";
    choice.tolerance = "10";
    w.form.setMower(choice);
    auto* view = w.child<LawnView>("Image1");
    auto* grassView = w.child<QAction>("ActionGrassView");
    QVERIFY(grassView->isCheckable() && grassView->isEnabled() && !grassView->isChecked());
    w.clickLawn(5, 3);
    QCOMPARE(w.label("Label16"), "Lawn (mowed)");
    grassView->trigger();
    QVERIFY(view->covered());
    // The legend tells the grass's colours.
    QCOMPARE(w.label("Label14"), "Kept (light: just cut)");
    QCOMPARE(w.label("Label16"), "Too long (red: 2x the tolerance)");

    const LawnPicture& lawn = w.model().picture;
    // Colours at the view pixel of (x, y), clear of the marker.
    const auto shown = [&](int x, int y) {
        const QPoint at = view->viewPixelOf(x, y);
        if (view->markerRect().contains(at))
            return QColor();
        return QColor(view->grab().toImage().pixel(at));
    };
    int cut = 0, untouched = 0;
    for (int y = 0; y < lawn.height(); ++y)
        for (int x = 0; x < lawn.width(); ++x) {
            const QColor seen = shown(x, y);
            if (!seen.isValid())
                continue;
            const QString where = QStringLiteral("(%1, %2)").arg(x).arg(y);
            if (x == 3 && y == 1) {
                QCOMPARE(seen, QColor(Qt::black));
            } else if (lawn.isMowed(x, y)) {
                ++cut;
                QVERIFY2(nearColour(seen, grassColor(0, 10)), qPrintable(where));
            } else {
                ++untouched;
                QVERIFY2(nearColour(seen, grassColor(10, 10)), qPrintable(where));
            }
        }
    QVERIFY(cut > 0 && untouched > 0);
    QVERIFY(grassColor(0, 10) != grassColor(10, 10));

    // Off: the lawn's own colours.
    grassView->trigger();
    QVERIFY(!view->covered());
    QCOMPARE(shown(0, 0), QColor(0, 255, 0));
    QCOMPARE(w.label("Label14"), "Lawn");
    QCOMPARE(w.label("Label16"), "Lawn (mowed)");

    // A run of two days: its last state shows as the batch draws it.
    grassView->trigger();
    w.runWith([&](int) {
        if (w.model().Simulation.Clock() > 2 * 86400)
            w.click("ButtonStart");
    });
    QVERIFY(w.reports.isEmpty());
    const QImage picture = grassImage(w.model());
    int compared = 0;
    for (int y = 0; y < lawn.height(); ++y)
        for (int x = 0; x < lawn.width(); ++x)
            if (const QColor seen = shown(x, y); seen.isValid()) {
                QCOMPARE(seen.rgb(), picture.pixel(x, y));
                ++compared;
            }
    QVERIFY(compared > 25);
}

// The Kept readout follows a placement click, as the grass report counts.
void MowerSettingsTest::keptReadoutAfterAPlacement()
{
    QVERIFY(writeLawn(LawnFile, QStringList(8, QString(10, u'.'))));
    Window w;
    MowerChoice choice;
    choice.growth = "4";
    w.form.setMower(choice);
    // A day later nothing is kept any more.
    w.model().Simulation.Time = 86400;
    w.form.showTime();
    QCOMPARE(w.label("LabelKept"), "0.0 %");
    w.clickLawn(4, 4);
    const GrassReport report = grassReport(w.model());
    QVERIFY(report.kept > 0 && report.kept < 1);
    // Only what the click cut is kept.
    QCOMPARE(static_cast<double>(report.kept), static_cast<double>(w.model().picture.mowedPixels()) / 80);
    QCOMPARE(w.label("LabelKept"), QString::number(static_cast<double>(report.kept) * 100, 'f', 1) + " %");
}

QTEST_MAIN(MowerSettingsTest)
#include "test_mowersettings.moc"
