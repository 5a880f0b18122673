// The Mower... dialog's settings of the way home, the start points, the
// start day and the lanes' overlap: the dialog's choice sets the same mower
// as the command line's options for the same texts, a bad value is refused
// beside the field it names and changes nothing, and the choice is kept
// for the next window. Every test works in a temporary folder that holds
// the plain 7 x 5 lawn as "area2.bmp" (20 m wide: 20/7 m a pixel).

#include "runs/settings.h"
#include "tools/batchcommandline.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The name is relative, so it resolves only once init() has made the temporary folder the current
// one. The command line's side is given the same name.
const QString LawnFile = QStringLiteral("area2.bmp");

// The dialog's fields by name and what to type or choose in each: a line
// edit takes the text, a list box the item of that text.
using Typed = QList<QPair<QString, QString>>;

// Fields are filled in the order of the list, so the dialog sees each change on its own, with the
// later ones still to come. A failed check leaves only this helper: the test is marked as failed,
// but the caller goes on.
void type(QDialog* dialog, const Typed& typed)
{
    for (const auto& [name, text] : typed) {
        if (auto* edit = dialog->findChild<QLineEdit*>(name)) {
            // setText() emits textChanged but not textEdited, so the dialog hears of this text
            // through the former alone.
            edit->setText(text);
        } else if (auto* combo = dialog->findChild<QComboBox*>(name)) {
            // findText() matches the whole text and its case by default and gives -1 when no item
            // fits, which the next check turns into a failure naming the field.
            const int index = combo->findText(text);
            QVERIFY2(index >= 0, qPrintable(name + ": no item " + text));
            combo->setCurrentIndex(index);
        } else {
            QFAIL(qPrintable("no field " + name));
        }
    }
}

// The dialog must hold a button box named "ButtonBox" with a standard Ok button; neither lookup is
// checked here.
QPushButton* okButton(QDialog* dialog)
{
    return dialog->findChild<QDialogButtonBox*>("ButtonBox")->button(QDialogButtonBox::Ok);
}

// isVisible() is also false while a parent is hidden, so this tells something only while the
// dialog is on the screen. No message and a hidden one both read as the empty string.
QString shownError(QDialog* dialog)
{
    auto* label = dialog->findChild<QLabel*>("LabelError");
    return label->isVisible() ? label->text() : QString();
}

// The mower of the command line's options, read as verdano-batch reads them.
MowerSetup commandLineMower(const QStringList& options)
{
    // The list has no program name in front: the options come first and the lawn file follows them
    // as the last argument.
    std::vector<std::string> args;
    for (const QString& option : options)
        args.push_back(option.toStdString());
    args.push_back(LawnFile.toStdString());
    const BatchOptions batch = parseBatchOptions(args);
    // Each run of the batch is of one of its strategies.
    MowerSetup mower = batch.mower;
    // With no strategy among the options the one in batch.mower stands. Of several only the first
    // would count; the rows here name one at most.
    if (!batch.strategies.empty())
        mower.strategy = batch.strategies.front();
    return mower;
}

// The first field in which two mowers differ; empty when none does.
QString difference(const MowerSetup& a, const MowerSetup& b)
{
    // A mower without a battery is given the pair (-1, -1), so two such mowers compare as equal
    // and an empty battery is never read.
    const auto battery = [](const MowerSetup& m) {
        return m.battery ? std::pair(m.battery->run, m.battery->charge) : std::pair(-1.0L, -1.0L);
    };
    // The comparisons are exact, without a tolerance, since both sides should come from the same
    // numbers. A field of MowerSetup that has no row here is not compared, so a new setting needs
    // its row or a difference in it passes unnoticed.
    const std::pair<const char*, bool> same[] = {
        {"strategy", a.strategy == b.strategy},
        {"cutWidth", a.cutWidth == b.cutWidth},
        {"laneAngleDegrees", a.laneAngleDegrees == b.laneAngleDegrees},
        {"laneAnglesDegrees", a.laneAnglesDegrees == b.laneAnglesDegrees},
        {"laneOverlap", a.laneOverlap == b.laneOverlap},
        {"battery", battery(a) == battery(b)},
        {"turnTime", a.turnTime == b.turnTime},
        {"edgePass", a.edgePass == b.edgePass},
        {"slopeDrift", a.slopeDrift == b.slopeDrift},
        {"station", a.station == b.station},
        {"hours", a.hours == b.hours},
        {"startDay", a.startDay == b.startDay},
        {"wayHome", a.wayHome == b.wayHome},
        {"boundaryLawnOnTheLeft", a.boundaryLawnOnTheLeft == b.boundaryLawnOnTheLeft},
        {"guide", a.guide == b.guide},
        {"guideCorridor", a.guideCorridor == b.guideCorridor},
        {"startPoints", a.startPoints == b.startPoints},
        {"growth", a.growth == b.growth},
        {"tolerance", a.tolerance == b.tolerance},
        {"keepPercent", a.keepPercent == b.keepPercent},
    };
    // Returning the name rather than a bool lets a QCOMPARE against the empty string print which
    // field went wrong.
    for (const auto& [name, equal] : same)
        if (!equal)
            return QString::fromLatin1(name);
    return {};
}

} // namespace

// Qt Test calls the private slots by itself: init() before each test and again before each data
// row, and a slot ending in _data to fill the table of the test of that name.
class MowerChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void sameMowerAsTheCommandLine_data();
    void sameMowerAsTheCommandLine();
    void badValueNamesItsField_data();
    void badValueNamesItsField();
    void keptForTheNextWindow();
    void captionsAreTheSettingsTables();
    void pickOnLawnSetsTheStation();

private:
    // One folder serves all the tests and is removed along with this object, so what a test leaves
    // in it is still there for the next one.
    QTemporaryDir folder_;
};

void MowerChoiceTest::init()
{
    // isValid() is false when the folder could not be created. The current folder has to be set
    // before the two steps below, because they use the lawn's relative name.
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    // The result is ignored on purpose: before the first test there is no file to remove.
    QFile::remove(LawnFile);
    QVERIFY(writeLawn(LawnFile, OpenLawn));
}

void MowerChoiceTest::sameMowerAsTheCommandLine_data()
{
    // The values of a row are streamed in the order of these columns, and QFETCH finds them by the
    // same names and types.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QStringList>("options");

    // The rows on hours and ways home build on this, as those settings are refused without a
    // station. The blank after the comma is deliberate: the option says "3,2" and must give the
    // same pixel.
    const Typed station{{"EditStation", "3, 2"}};
    // With nothing typed and no options, this compares the dialog's defaults with those of the
    // command line.
    QTest::newRow("nothing new") << "C" << Typed{} << QStringList{};
    QTest::newRow("lanes overlapping by 25 %")
        << "C" << Typed{{"ComboStrategy", "Lanes"}, {"EditCutWidth", "0.5"}, {"EditLaneOverlap", "25"}}
        << QStringList{"--strategy", "lanes", "--cut-width", "0.5", "--lane-overlap", "25"};
    // 0 is the lowest overlap allowed, so it has to be taken as a value and not as an error.
    QTest::newRow("lanes overlapping by 0")
        << "C" << Typed{{"ComboStrategy", "Lanes"}, {"EditLaneOverlap", "0"}}
        << QStringList{"--strategy", "lanes", "--lane-overlap", "0"};
    QTest::newRow("weekday hours from a Saturday")
        << "C"
        << station + Typed{{"EditHours", "Mon-Fri 09:00-17:00, Sat 10:00-12:00"}, {"ComboStartDay", "Sat"}}
        << QStringList{"--station", "3,2", "--hours", "Mon-Fri 09:00-17:00, Sat 10:00-12:00",
                       "--start-day", "Sat"};
    QTest::newRow("home along the boundary")
        << "C" << station + Typed{{"ComboWayHome", "Along the boundary"}}
        << QStringList{"--station", "3,2", "--way-home", "boundary"};
    QTest::newRow("home along the boundary, the lawn on the left")
        << "C"
        << station + Typed{{"ComboWayHome", "Along the boundary"},
                           {"ComboBoundaryDirection", "Right (lawn on the left)"},
                           {"EditGuideCorridor", "1.5"}}
        << QStringList{"--station", "3,2", "--way-home", "boundary", "--boundary-direction",
                       "right", "--guide-corridor", "1.5"};
    // The wire runs 3 pixels to the right and 2 along the other axis, 5 x 20/7 = 14.29 m, so the
    // start point at 10.5 m lies past the bend but still on the wire. The shares add up to 40 +
    // 12.5 = 52.5 %.
    QTest::newRow("home along a guide wire with start points")
        << "C"
        << station + Typed{{"ComboWayHome", "Along the guide wire"},
                           {"EditGuide", "3,2;6,2;6,4"},
                           {"EditGuideCorridor", "0.25"},
                           {"EditStartPoints", "5:40,10.5:12.5"}}
        << QStringList{"--station", "3,2", "--way-home", "guide", "--guide", "3,2;6,2;6,4",
                       "--guide-corridor", "0.25", "--start-points", "5:40,10.5:12.5"};
    // Start points from the station by the shortest way; spaces in the
    // wire read as nothing.
    QTest::newRow("start points, the shortest way home")
        << "C" << station + Typed{{"EditGuide", " 3,2; 0,2 "}, {"EditStartPoints", "2:50"}}
        << QStringList{"--station", "3,2", "--guide", "3,2;0,2", "--start-points", "2:50"};
    // The locale's decimal comma: the points separated by ';'.
    QTest::newRow("decimal comma")
        << "de_DE"
        << station + Typed{{"ComboStrategy", "Lanes"},
                           {"EditLaneOverlap", "12,5"},
                           {"ComboWayHome", "Along the guide wire"},
                           {"EditGuide", "3,2;6,2"},
                           {"EditGuideCorridor", "0,5"},
                           {"EditStartPoints", "2,5:40; 8:10"}}
        << QStringList{"--strategy", "lanes", "--lane-overlap", "12.5", "--station", "3,2",
                       "--way-home", "guide", "--guide", "3,2;6,2", "--guide-corridor", "0.5",
                       "--start-points", "2.5:40,8:10"};
}

void MowerChoiceTest::sameMowerAsTheCommandLine()
{
    QFETCH(QString, locale);
    QFETCH(Typed, typed);
    QFETCH(QStringList, options);
    // The locale rules only the dialog's texts; the options are always written with a decimal
    // point. Under de_DE "12,5" typed must equal "12.5" as an option.
    Window w{QLocale(locale)};
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        type(dialog, typed);
        QCOMPARE(shownError(dialog), QString());
        // A disabled button ignores the click below, so this check tells a refused value apart
        // from a click that failed to close the dialog.
        QVERIFY(okButton(dialog)->isEnabled());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }));
    QVERIFY(w.reports.isEmpty());
    // The expected mower is compared twice: with the model's setup, and with the form's texts read
    // afresh. The second reading is told 20 m and 7 pixels, the lawn's width in both units, from
    // which lengths along the wire follow.
    const MowerSetup expected = commandLineMower(options);
    QCOMPARE(difference(w.model().setup, expected), QString());
    // And once more through the texts the dialog hands on.
    QCOMPARE(difference(readMowerChoice(w.form.mowerChoice(), QLocale(locale), 20, 7), expected),
             QString());

    // The dialog opens again on what was chosen.
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        // The texts must come back exactly as typed, blanks included: " 3,2; 0,2 " keeps its
        // spaces although they mean nothing to the wire. A choice rebuilt from the parsed values
        // would fail here.
        for (const auto& [name, text] : typed) {
            if (auto* edit = dialog->findChild<QLineEdit*>(name))
                QCOMPARE(edit->text(), text);
            else
                QCOMPARE(dialog->findChild<QComboBox*>(name)->currentText(), text);
        }
    }));
}

void MowerChoiceTest::badValueNamesItsField_data()
{
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QString>("field"); // the field framed in red
    // The message is given in its plain form; the test passes it through ErrorReport::sentence()
    // before comparing it with what the dialog shows.
    QTest::addColumn<QString>("message");

    const Typed station{{"EditStation", "3, 2"}};
    const Typed lanes{{"ComboStrategy", "Lanes"}};
    // The upper end is excluded: 100 is refused here, while 0 is accepted in the other table.
    QTest::newRow("overlap of 100 %")
        << lanes + Typed{{"EditLaneOverlap", "100"}} << "EditLaneOverlap"
        << "Lane overlap (%): \"100\" is not an overlap from 0 up to less than 100 % of the cut width";
    QTest::newRow("overlap no number") << lanes + Typed{{"EditLaneOverlap", "some"}} << "EditLaneOverlap"
                                       << "Lane overlap (%): \"some\" is an invalid float";
    // The message quotes the setting's own word "boundary", not the list item's text "Along the
    // boundary".
    QTest::newRow("way home without a station")
        << Typed{{"ComboWayHome", "Along the boundary"}} << "ComboWayHome"
        << "Way home: \"boundary\" is not of use without a charging station";
    // The missing wire is blamed on the way home that needs it, so the frame belongs on the list
    // box and not on the empty wire field.
    QTest::newRow("guide way without a wire")
        << station + Typed{{"ComboWayHome", "Along the guide wire"}} << "ComboWayHome"
        << "Way home: \"guide\" is not a way along a guide wire without a guide wire of two points "
           "or more";
    // The wire begins at pixel (4, 2) but the station is at (3, 2); the first point has to be the
    // station itself.
    QTest::newRow("wire not from the station")
        << station + Typed{{"EditGuide", "4,2;6,2"}} << "EditGuide"
        << "Guide wire (px): \"4,2;6,2\" is not a guide wire that starts at the charging station";
    QTest::newRow("wire no pixels")
        << station + Typed{{"EditGuide", "3,2;east"}} << "EditGuide"
        << "Guide wire (px): \"3,2;east\" is not a guide wire \"X1,Y1;X2,Y2;...\" in picture pixels "
           "from the station";
    // The picture's columns run from 0 to 6, so a wire along row 2 towards x = 9 leaves it at x =
    // 7.
    QTest::newRow("wire off the lawn")
        << station + Typed{{"EditGuide", "3,2;9,2"}} << "EditGuide"
        << "Guide wire (px): \"3,2;9,2\" is not a guide wire on lawn: it crosses the picture's edge "
           "at (7, 2)";
    QTest::newRow("corridor too wide")
        << station + Typed{{"ComboWayHome", "Along the boundary"}, {"EditGuideCorridor", "101"}}
        << "EditGuideCorridor"
        << "Wire corridor (m): \"101\" is not a corridor from 0 up to 100 metres wide";
    QTest::newRow("start points without a wire")
        << station + Typed{{"EditStartPoints", "2:50"}} << "EditStartPoints"
        << "Start points (m:%): \"2:50\" is not start points without a guide wire";
    // Each share is possible alone, but 60 + 50 = 110 %.
    QTest::newRow("start points over 100 %")
        << station + Typed{{"EditGuide", "3,2;6,2"}, {"EditStartPoints", "1:60,2:50"}}
        << "EditStartPoints"
        << "Start points (m:%): \"1:60,2:50\" is not start points whose shares add up to 100 % at most";
    QTest::newRow("start points no pair")
        << station + Typed{{"EditGuide", "3,2;6,2"}, {"EditStartPoints", "2-50"}} << "EditStartPoints"
        << "Start points (m:%): \"2-50\" is not start points \"D1:P1,D2:P2\" (metres along the "
           "guide wire, percent of the sessions)";
    // The wire is 3 pixels of 20/7 m.
    QTest::newRow("start point beyond the wire's end")
        << station + Typed{{"EditGuide", "3,2;6,2"}, {"EditStartPoints", "9:50"}} << "EditStartPoints"
        << "Start points (m:%): \"9:50\" is not start points on the guide wire: it is 8.57 m long";
    QTest::newRow("weekday hours without a station")
        << Typed{{"EditHours", "Sat 10:00-12:00"}} << "EditHours"
        << "Working hours: \"Sat 10:00-12:00\" is not of use without a charging station";
}

void MowerChoiceTest::badValueNamesItsField()
{
    QFETCH(Typed, typed);
    QFETCH(QString, field);
    QFETCH(QString, message);
    Window w;
    // A copy taken before the dialog opens, to show at the end that the refused value left the
    // model untouched.
    const MowerSetup before = w.model().setup;
    QString said;
    // It starts as true, the failing value, so a callback that breaks off early cannot pass for a
    // disabled button.
    bool okOffered = true;
    QString framed;
    QStringList others;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        type(dialog, typed);
        said = shownError(dialog);
        okOffered = okButton(dialog)->isEnabled();
        // A field counts as framed when it carries a style sheet of its own; the error label is
        // left out because its style is no frame. The expected field's name goes to framed and any
        // other to others, which must stay empty: just one field may be marked.
        for (QWidget* widget : dialog->findChildren<QWidget*>())
            if (!widget->styleSheet().isEmpty() && widget->objectName() != "LabelError")
                (widget->objectName() == field ? framed : others.emplaceBack()) = widget->objectName();
        // Enter, which presses OK when it is offered, takes nothing.
        QTest::keyClick(dialog, Qt::Key_Return);
        // The key is handled before keyClick() returns, so a dialog that had accepted it would be
        // hidden by now.
        QVERIFY(dialog->isVisible());
    }));
    QCOMPARE(said, ErrorReport::sentence(message));
    QVERIFY(!okOffered);
    QCOMPARE(framed, field);
    QCOMPARE(others, QStringList());
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(difference(w.model().setup, before), QString());
}

void MowerChoiceTest::keptForTheNextWindow()
{
    MowerChoice chosen;
    chosen.strategy = Strategy::Lanes;
    chosen.laneOverlap = "20";
    chosen.station = "3, 2";
    chosen.hours = "Sat 10:00-12:00";
    // Days count from Monday as 0, so 6 is Sunday.
    chosen.startDay = 6;
    chosen.wayHome = WayHome::Guide;
    // The direction belongs to the way along the boundary, yet it must be kept even though the way
    // home chosen here is the guide wire.
    chosen.boundaryLawnOnTheLeft = true;
    chosen.guide = "3,2;6,2";
    chosen.guideCorridor = "0.5";
    chosen.startPoints = "2:30";
    // Declared outside the block so that it outlives the first window, which is destroyed before
    // the settings are read.
    MowerSetup setup;
    {
        Window w;
        w.form.setMower(chosen);
        QVERIFY(w.reports.isEmpty());
        setup = w.model().setup;
    }
    // Kept by the settings table's keys, as the user's settings file shows them.
    {
        const QSettings settings;
        // Choices are stored as words, not numbers: day 6 as "Sun", the lawn on the left as
        // "right". Renaming one of these words or keys would make settings already saved
        // unreadable.
        const std::pair<const char*, const char*> kept[] = {
            {"laneOverlap", "20"},          {"startDay", "Sun"}, {"wayHome", "guide"},
            {"boundaryDirection", "right"}, {"guide", "3,2;6,2"}, {"guideCorridor", "0.5"},
            {"startPoints", "2:30"},
        };
        for (const auto& [key, text] : kept)
            QCOMPARE(settings.value(QStringLiteral("mower/") + key).toString(), text);
    }
    Window again{QLocale::c(), TForm1::DefaultLawnFile, Window::Settings::Kept};
    QVERIFY(again.reports.isEmpty());
    // This compares the choice as typed, the next line the mower made from it.
    QVERIFY(again.form.mowerChoice() == chosen);
    QCOMPARE(difference(again.model().setup, setup), QString());
    // Two windows that both dropped a setting would still agree with each other, so these two
    // values are checked on their own.
    QCOMPARE(again.model().setup.wayHome, WayHome::Guide);
    QCOMPARE(again.model().setup.startDay, 6);
    // A kept choice of names it does not know reads as the default.
    QVariantMap odd = keptMowerChoice(chosen).toMap();
    // The three entries are found by their value, not their key, and overwritten in place; value()
    // gives a reference and no entry is added or removed, so the iterator stays valid.
    for (auto it = odd.begin(); it != odd.end(); ++it)
        if (it.value().toString() == "guide" || it.value().toString() == "Sun" ||
            it.value().toString() == "right")
            it.value() = QStringLiteral("sideways");
    const MowerChoice read = mowerChoiceFromKept(odd);
    QCOMPARE(read.wayHome, WayHome::Shortest);
    QCOMPARE(read.startDay, 0);
    QCOMPARE(read.boundaryLawnOnTheLeft, false);
}

void MowerChoiceTest::captionsAreTheSettingsTables()
{
    Window w;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        // Each row pairs a label's object name with a key that the settings table must know, as
        // the result of settingOfKey() is used unchecked. Each label also needs its field set as
        // its buddy, since the tool tip is read through it.
        const std::pair<const char*, const char*> rows[] = {
            {"LabelLaneOverlap", "lane_overlap"},   {"LabelStartDay", "start_day"},
            {"LabelWayHome", "way_home"},           {"LabelBoundaryDirection", "boundary_direction"},
            {"LabelGuide", "guide"},                {"LabelGuideCorridor", "guide_corridor"},
            {"LabelStartPoints", "start_points"},
        };
        for (const auto& [name, key] : rows) {
            auto* label = dialog->findChild<QLabel*>(name);
            QVERIFY2(label, name);
            // The caption is passed with its length, so it need not end in a zero byte.
            QCOMPARE(label->text(), QString::fromUtf8(settingOfKey(key)->label.data(), static_cast<qsizetype>(
                                                      settingOfKey(key)->label.size())));
            // Each field says what it means.
            QVERIFY2(!label->buddy()->toolTip().isEmpty(), name);
        }
    }));
}

// Pick on lawn closes the dialog; the next click on the lawn puts the
// station there and opens the dialog again with everything else as typed,
// the mower left where it was.
void MowerChoiceTest::pickOnLawnSetsTheStation()
{
    Window w;
    const long double x = w.model().Mower.X, y = w.model().Mower.Y;
    bool closed = false;
    QVERIFY(withMowerDialog(w, [&](QDialog* dialog) {
        // The hours go in before the station exists, leaving the dialog in a refused state; the
        // pick must work from there and carry both texts over.
        type(dialog, {{"EditHours", "Sat 10:00-12:00"}, {"ComboStartDay", "Sat"}});
        // Without a station the hours are refused until the pick.
        QVERIFY(!okButton(dialog)->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton*>("ButtonPickStation"), Qt::LeftButton);
        closed = !dialog->isVisible();
    }));
    QVERIFY(closed);
    // Either outcome will do: the dialog may have been deleted or merely hidden.
    QVERIFY(w.form.findChild<QDialog*>("MowerDialog") == nullptr ||
            !w.form.findChild<QDialog*>("MowerDialog")->isVisible());
    // The typed hours must not have reached the model yet: the pick hands them on without applying
    // them.
    QVERIFY(w.model().setup.hours.always());

    QString station, hours, day;
    bool okOffered = false;
    // Answered as soon as it shows, from inside its own event loop.
    QTimer answer;
    // The reopened dialog holds up the code that opened it until it closes, so the test answers
    // from a timer that fires inside the dialog's loop. The lambda writes to locals by reference;
    // the timer is declared after them and so is destroyed first.
    connect(&answer, &QTimer::timeout, &w.form, [&] {
        auto* dialog = w.form.findChild<QDialog*>("MowerDialog");
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the click, so that events handled during it cannot start a second answer.
        answer.stop();
        station = dialog->findChild<QLineEdit*>("EditStation")->text();
        hours = dialog->findChild<QLineEdit*>("EditHours")->text();
        day = dialog->findChild<QComboBox*>("ComboStartDay")->currentText();
        okOffered = okButton(dialog)->isEnabled();
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        // Were OK refused, the dialog would stay open and the test would hang in its loop;
        // rejecting it lets the checks below fail instead.
        if (dialog->isVisible())
            dialog->reject();
    });
    answer.start(10);
    // The wait that follows lets events run until the station's text arrives. The answer fills all
    // its variables in one call, so the other values are ready by then too.
    w.clickLawn(5, 3);
    // The dialog opens once the press is over.
    QTRY_COMPARE(station, QStringLiteral("5, 3"));
    QCOMPARE(hours, QStringLiteral("Sat 10:00-12:00"));
    QCOMPARE(day, QStringLiteral("Sat"));
    QVERIFY(okOffered);
    QVERIFY(w.reports.isEmpty());
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    QVERIFY(w.model().setup.station == (PicturePixel{5, 3}));
    // Saturday is day 5, counted from Monday as 0.
    QCOMPARE(w.model().setup.startDay, 5);
    // The pick placed no mower by hand: it lives at the new station.
    QVERIFY(w.model().Mower.X != x || w.model().Mower.Y != y);
    QCOMPARE(w.model().Mower.X, 5.0L);
    QCOMPARE(w.model().Mower.Y, 3.0L);

    // The next click places the mower again (which takes its first step
    // from there), the station where it is.
    w.clickLawn(1, 1);
    QVERIFY(w.model().setup.station == (PicturePixel{5, 3}));
    // The first step may move the mower a little, hence 1.5 on each axis. A mower left at the
    // station would be 4 off in X and fail.
    QVERIFY(std::abs(w.model().Mower.X - 1) <= 1.5L && std::abs(w.model().Mower.Y - 1) <= 1.5L);
}

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MowerChoiceTest)
#include "test_mowerchoice.moc"
