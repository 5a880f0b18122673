// The main window as a user drives it: its controls, the lawn view and the
// mower's marker, runs started and stopped with the button and held to the
// pace, the fields, Reset, opening and saving lawns, the error report and
// closing. Every test works in a temporary folder that holds a small lawn as
// "area2.bmp".

#include "core/readouts.h"
#include "ui/errorreport.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnpictures.h"
#include "ui/lawnview.h"
#include "ui/mainform.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <tuple>

namespace {

const QString LawnFile = QStringLiteral("area2.bmp");

bool onLawn(long double x, long double y, long double cx, long double cy)
{
    return std::fabs(x - cx) <= 1.0L && std::fabs(y - cy) <= 1.0L;
}

// Does `shown` (the lawn view as painted, 1:1) show the picture's colours
// everywhere but under the marker?
bool showsPicture(const QImage& shown, const LawnPicture& picture, const QRect& marker)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TGraphicsColor c = picture.pixel(x, y);
            if (!marker.contains(x, y) &&
                shown.pixelColor(x, y) != QColor(c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff))
                return false;
        }
    return true;
}

// Does the view show a picture of `picture` pixels fitted into it: from its
// upper left corner, as wide or as high as the view, within it, and in the
// picture's proportions to a pixel?
bool fitsTheView(const LawnView* view, QSize picture)
{
    const QRect shown = view->shownRect();
    const QSize size = view->size();
    return view->fitting() && shown.topLeft() == QPoint(0, 0) && shown.width() <= size.width() &&
           shown.height() <= size.height() &&
           (shown.width() == size.width() || shown.height() == size.height()) &&
           std::abs(static_cast<long long>(shown.width()) * picture.height() -
                    static_cast<long long>(shown.height()) * picture.width()) <=
               picture.width() + picture.height();
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void components_data();
    void components();
    void windowAndOptions();
    void startupWithoutLawn();

    void clickPaintsTwoStamps_data();
    void clickPaintsTwoStamps();
    void lawnViewShowsThePictureOpaque();
    void markerShowsTheMowerOnScreenOnly();

    void startStopCaptionsAndReset();
    void lawnViewCatchesUpWithTheRun_data();
    void lawnViewCatchesUpWithTheRun();
    void clickDuringRunMovesTheMower();
    void secondStartInTheSameRefreshRunsNested();
    void stuckMowerStopsTheRun_data();
    void stuckMowerStopsTheRun();
    void fastModeRefreshes_data();
    void fastModeRefreshes();
    void startSeedsFromTheTickCount();
    void paceHoldsTheRun_data();
    void paceHoldsTheRun();
    void paceChangeCountsFromTheNextStep();
    void waitingRunAnswersAtOnce_data();
    void waitingRunAnswersAtOnce();

    void errorInAStepEndsTheRun();
    void errorInANestedHandlerLetsTheRunGoOn();
    void fieldsTakeTheirValues();

    void resetLoadsTheLawnAgain();
    void resetWithoutAReadableLawnChangesNothing_data();
    void resetWithoutAReadableLawnChangesNothing();
    void openByArgument();
    void openByDialog();
    void openByDrop_data();
    void openByDrop();
    void openingABadFileChangesNothing_data();
    void openingABadFileChangesNothing();
    void outOfMemorySaysSo();

    void largeLawnIsScaledToFit_data();
    void largeLawnIsScaledToFit();

    void save_data();
    void save();
    void saveByDialog_data();
    void saveByDialog();

    void mowedReadout_data();
    void mowedReadout();

    void designedSpeedInSystemLocale();

    void closeDuringARunEndsAfterTheRun();
    void closeWhileIdle();

private:
    QTemporaryDir folder_;
};

void MainFormTest::init()
{
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    QDir(LawnFile).removeRecursively();
    QFile::remove(LawnFile);
    QVERIFY(writeLawn(LawnFile, OpenLawn));
}

void MainFormTest::components_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("autoSize"); // only the position is fixed
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    const auto row = [](const char* name, const char* kind, const QString& text, QRect rect,
                        bool autoSize, int pixelSize = 11, bool bold = false) {
        QTest::newRow(name) << QString(kind) << text << rect << autoSize << pixelSize << bold;
    };
    // The lawn view keeps its place and size, and fits the 7 x 5 lawn into
    // it: 425 x 304 pixels.
    row("Image1", "LawnView", "", QRect(44, 8, 425, 513), false);
    row("ButtonOpen", "QPushButton", "Open lawn...", QRect(484, 12, 75, 25), false);
    row("ButtonSave", "QPushButton", "Save...", QRect(568, 12, 75, 25), false);
    row("Label6", "QLabel", "top", QRect(4, 8, 20, 14), true, 11, true);
    // Beside the picture's bottom edge, as at 496 beside the form's 513 rows.
    row("Label7", "QLabel", "bottom", QRect(4, 8 + 304 - 25, 40, 14), true, 11, true);
    row("Label4", "QLabel", "Click on the lawn to place the mower, then press start.",
        QRect(484, 48, 139, 40), false);
    row("ButtonStart", "QPushButton", "Start", QRect(484, 88, 75, 25), false);
    row("ButtonReset", "QPushButton", "Reset", QRect(568, 88, 75, 25), false);
    row("Label10", "QLabel", "Legend:", QRect(485, 128, 40, 14), true);
    row("Label11", "QLabel", "BLACK", QRect(492, 144, 35, 14), true);
    row("Label12", "QLabel", "Obstacles (pavement, trees, etc)", QRect(533, 144, 177, 16), false);
    row("Label13", "QLabel", "GREEN", QRect(492, 160, 39, 14), true);
    row("Label14", "QLabel", "Lawn", QRect(533, 160, 177, 16), false);
    row("Label15", "QLabel", "BLUE", QRect(492, 176, 29, 14), true);
    row("Label16", "QLabel", "Lawn (mowed)", QRect(533, 176, 177, 16), false);
    row("LabelTimeStatic", "QLabel", "Time:", QRect(484, 218, 45, 21), true, 16, true);
    row("LabelTime", "QLabel", "00:00:00", QRect(560, 216, 90, 21), false, 16, true);
    row("LabelPathStatic", "QLabel", "Path:", QRect(484, 242, 44, 21), true, 16, true);
    row("LabelPath", "QLabel", "0 m", QRect(560, 242, 98, 21), false, 16, true);
    row("AngleStatic", "QLabel", "Angle:", QRect(485, 272, 31, 14), true);
    row("LabelAngle", "QLabel", "360 °", QRect(560, 272, 90, 14), false);
    row("LabelMowedStatic", "QLabel", "Mowed:", QRect(485, 296, 38, 14), true);
    row("LabelMowed", "QLabel", "0.0 %", QRect(560, 296, 90, 14), false);
    // Shown only with a battery, which the window starts without.
    row("LabelCalendarStatic", "QLabel", "Calendar:", QRect(485, 312, 47, 14), true);
    row("LabelCalendar", "QLabel", "________", QRect(560, 312, 130, 14), false);
    // Shown only with a charging station (the battery with a battery too).
    // Shown only with grass that grows.
    row("LabelKeptStatic", "QLabel", "Kept:", QRect(604, 488, 28, 14), true);
    row("LabelKept", "QLabel", "________", QRect(604, 502, 86, 14), false);
    row("LabelStateStatic", "QLabel", "State:", QRect(604, 522, 30, 14), true);
    row("LabelState", "QLabel", "________", QRect(604, 536, 86, 14), false);
    row("LabelBatteryStatic", "QLabel", "Battery:", QRect(604, 552, 40, 14), true);
    row("LabelBattery", "QLabel", "________", QRect(604, 566, 86, 14), false);
    row("Label1", "QLabel", "Width (m)", QRect(484, 330, 46, 14), true);
    row("Label2", "QLabel", "Height (m)", QRect(576, 330, 49, 14), true);
    row("EditWidth", "QLineEdit", "20", QRect(484, 346, 73, 21), false);
    row("EditHeight", "QLineEdit", "40", QRect(576, 346, 73, 21), false);
    row("Label3", "QLabel", "Speed (m/s)", QRect(485, 386, 59, 14), true);
    // The window's locale here writes a decimal point.
    row("EditSpeed", "QLineEdit", "0.5", QRect(485, 402, 76, 21), false);
    row("CheckBoxFast", "QCheckBox", "Fast simulation", QRect(576, 402, 87, 17), true);
    row("LabelPace", "QLabel", "Pace", QRect(485, 434, 25, 14), true);
    row("ComboPace", "QComboBox", "100x", QRect(485, 450, 121, 22), false);
    row("ButtonMower", "QPushButton", "Mower...", QRect(616, 450, 75, 25), false);
    row("Image2", "QLabel", "", QRect(472, 520, 128, 64), false);
    row("Label8", "QLabel", "top", QRect(472, 521, 16, 14), true);
    row("Label9", "QLabel", "bottom", QRect(567, 521, 33, 14), true);
    row("CheckBoxSlope", "QCheckBox", "Slope", QRect(8, 549, 45, 17), true);
    row("Label5", "QLabel",
        "If enabled, the lawn has a slope from top part of the lawn to bottom part of the lawn.",
        QRect(64, 552, 394, 14), true);
}

void MainFormTest::components()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, rect);
    QFETCH(bool, autoSize);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    Window w;
    const QByteArray name = QTest::currentDataTag();
    QWidget* widget = w.child<QWidget>(name.constData());
    QCOMPARE(widget->metaObject()->className(), kind);
    QCOMPARE(widget->parentWidget(), w.child<QWidget>("ClientArea"));
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        shown = shownText(button->text());
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        shown = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        shown = combo->currentText();
    QCOMPARE(shown, text);
    if (autoSize) {
        QCOMPARE(widget->pos(), rect.topLeft());
        // Sized to its caption: nothing of it is cut off.
        QVERIFY(widget->width() >= widget->sizeHint().width());
    } else {
        QCOMPARE(widget->geometry(), rect);
    }
    QCOMPARE(widget->font().pixelSize(), pixelSize);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().family(), "Liberation Sans");
    QVERIFY(w.reports.isEmpty());
}

void MainFormTest::windowAndOptions()
{
    Window w;
    QCOMPARE(w.form.objectName(), "Form1");
    QCOMPARE(w.form.windowTitle(), "Verdano Simulation");
    QCOMPARE(w.form.pos(), QPoint(187, 108));
    // The form's client area, between the menu bar and the status bar.
    QCOMPARE(w.child<QWidget>("ClientArea")->size(), QSize(693, 585));
    QCOMPARE(w.form.centralWidget(), w.child<QWidget>("ClientArea"));
    QVERIFY(w.child<QCheckBox>("CheckBoxSlope")->isChecked());
    QVERIFY(!w.child<QCheckBox>("CheckBoxFast")->isChecked());
    QVERIFY(w.enabled("ButtonReset"));
    QVERIFY(w.child<QLabel>("Label4")->wordWrap());

    // Tab order: as the controls are laid out, row by row from the top.
    QStringList order;
    QWidget* widget = w.child<QWidget>("ButtonStart");
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != "ButtonStart");
    QCOMPARE(order, (QStringList{"ButtonStart", "ButtonReset", "EditWidth", "EditHeight",
                                 "EditSpeed", "CheckBoxFast", "ComboPace", "ButtonMower",
                                 "ButtonRecord", "CheckBoxSlope", "ButtonOpen", "ButtonSave"}));
    QCOMPARE(w.child<QComboBox>("ComboPace")->count(), 6);
    QStringList paces;
    for (int i = 0; i < 6; ++i)
        paces << w.child<QComboBox>("ComboPace")->itemText(i);
    QCOMPARE(paces, (QStringList{"real time", "10x", "100x", "1000x", "10000x",
                                 "as fast as possible"}));

    // The slope picture: light cyan sky over a green hillside with a grey
    // edge falling from the upper left to the lower right.
    const QImage slope = w.child<QLabel>("Image2")->pixmap().toImage();
    QCOMPARE(slope.size(), QSize(128, 64));
    QCOMPARE(slope.pixelColor(120, 5), QColor(128, 255, 255));
    QCOMPARE(slope.pixelColor(5, 60), QColor(0, 255, 0));
    int leftEdge = -1;
    int rightEdge = -1;
    for (int y = 0; y < 64; ++y) {
        if (slope.pixelColor(0, y) == QColor(128, 128, 128) && leftEdge < 0)
            leftEdge = y;
        if (slope.pixelColor(127, y) == QColor(128, 128, 128) && rightEdge < 0)
            rightEdge = y;
    }
    QVERIFY(leftEdge >= 0 && rightEdge >= 0);
    QVERIFY(leftEdge < rightEdge);
}

void MainFormTest::startupWithoutLawn()
{
    QVERIFY(QFile::remove(LawnFile));
    Window w;
    QCOMPARE(w.reports, QStringList{report("Unable to open file \"area2.bmp\"")});
    // The fields were read before the lawn; the readouts keep their placeholders.
    QCOMPARE(w.model().Area.Width, 20.0L);
    QCOMPARE(w.model().Area.Height, 40.0L);
    QCOMPARE(w.model().Mower.Speed, 0.5L);
    QCOMPARE(w.model().Area.PixelWidth, 0);
    QCOMPARE(w.label("LabelTime"), "_____");
    QCOMPARE(w.label("LabelPath"), "_____");
    QCOMPARE(w.label("LabelAngle"), "________");
    QCOMPARE(w.child<QWidget>("Image1")->size(), QSize(425, 513));

    // Every candidate is off the empty picture: the first time step divides
    // by its width of 0 pixels, and the window goes on after the report.
    w.clickLawn(10, 10);
    QCOMPARE(w.reports.size(), 2);
    QCOMPARE(w.reports[1], report("Division by zero"));
}

void MainFormTest::clickPaintsTwoStamps_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    // The right button places the charging station instead.
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void MainFormTest::clickPaintsTwoStamps()
{
    QFETCH(Qt::MouseButton, button);
    Window w;
    w.child<QCheckBox>("CheckBoxSlope")->setChecked(false);
    w.clickLawn(3, 2, button);

    // One step to the right of the clicked pixel, no time for blocked tries.
    QCOMPARE(w.model().Mower.X, 4.0L);
    QCOMPARE(w.model().Mower.Y, 2.0L);
    QCOMPARE(w.model().Simulation.Time, 0.0L);
    int blue = 0;
    int lightBlue = 0;
    const LawnPicture& picture = w.model().picture;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TGraphicsColor c = picture.pixel(x, y);
            if (c == MowedColor || c == MowedLightColor) {
                // Both stamps lie around the mower's new place.
                QVERIFY(std::abs(x - 4) <= 2 && std::abs(y - 2) <= 2);
                ++(c == MowedColor ? blue : lightBlue);
            }
        }
    QVERIFY(blue > 0);
    QVERIFY(lightBlue > 0);
}

void MainFormTest::lawnViewShowsThePictureOpaque()
{
    QVERIFY(writeLawn(LawnFile, QStringList(20, QString(30, u'.'))));
    Window w;
    w.clickLawn(3, 2);
    w.model().picture.setPixel(20, 0, ObstacleColor);
    w.model().picture.setPixel(29, 19, 0x336699);

    // What the screen shows at 100 %, pixel for pixel, with blue as blue
    // (not red) and no pixel let through from behind; the marker aside.
    auto* view = w.child<LawnView>("Image1");
    view->setScale(1);
    const QImage shown = view->grab(view->shownRect()).toImage();
    const LawnPicture& picture = w.model().picture;
    QCOMPARE(shown.size(), QSize(picture.width(), picture.height()));
    QVERIFY(showsPicture(shown, picture, view->markerRect()));
    QCOMPARE(shown.pixelColor(29, 19), QColor(0x99, 0x66, 0x33));
    QCOMPARE(shown.pixelColor(20, 0), QColor(0, 0, 0));
}

void MainFormTest::markerShowsTheMowerOnScreenOnly()
{
    QVERIFY(writeLawn(LawnFile, QStringList(40, QString(60, u'.'))));
    Window w;
    w.child<QCheckBox>("CheckBoxSlope")->setChecked(false);
    auto* view = w.child<LawnView>("Image1");
    view->setScale(1);
    w.clickLawn(40, 25);
    QCOMPARE(w.model().Mower.X, 41.0L);

    // The picture holds the stamps and nothing else: the same click on the
    // core alone paints the same words.
    Model core;
    core.setPicture(loadLawnPicture(LawnFile));
    core.Mower.X = 40;
    core.Mower.Y = 25;
    core.Mower.Move();
    QVERIFY(std::equal(core.picture.data(), core.picture.data() + 60 * 40,
                       w.model().picture.data()));

    // On screen: a red-orange disc on the mower's pixel, a dark tick ahead
    // of it (heading 0 is to the right), the picture everywhere else.
    const auto isMarker = [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 60; };
    QImage shown = view->grab(view->shownRect()).toImage();
    QVERIFY(isMarker(shown.pixelColor(39, 25)));
    QVERIFY(shown.pixelColor(41 + LawnView::TickLength - 1, 25).value() < 100);
    QVERIFY(view->markerRect().contains(41, 25));
    QVERIFY(showsPicture(shown, w.model().picture, view->markerRect()));

    // Moved: painted where it is, and the picture shows again where it was.
    const QRect before = view->markerRect();
    w.clickLawn(5, 5);
    shown = view->grab(view->shownRect()).toImage();
    QVERIFY(isMarker(shown.pixelColor(4, 5)));
    QVERIFY(!before.intersects(view->markerRect()));
    QVERIFY(showsPicture(shown, w.model().picture, view->markerRect()));

    // During a run it follows the mower at every refresh.
    int lost = 0;
    w.runWith([&](int refresh) {
        const QPoint at(qRound(static_cast<double>(w.model().Mower.X)),
                        qRound(static_cast<double>(w.model().Mower.Y)));
        if (!view->markerRect().adjusted(3, 3, -3, -3).contains(at))
            ++lost;
        if (refresh == 50)
            w.click("ButtonStart");
    });
    QCOMPARE(lost, 0);
}

void MainFormTest::startStopCaptionsAndReset()
{
    Window w;
    w.form.show();
    QStringList seen;
    const auto state = [&] {
        seen << w.caption("ButtonStart") << (w.enabled("ButtonReset") ? "Reset" : "no Reset")
             << (w.enabled("ButtonOpen") ? "Open" : "no Open")
             << (w.enabled("ButtonMower") ? "Mower" : "no Mower");
    };
    const int refreshes = w.runWith([&](int refresh) {
        if (refresh == 1)
            state();
        if (refresh == 3) {
            w.click("ButtonStart");
            state();
        }
    });
    // A run works on the lawn loaded before it started and with the mower
    // it started with: no Reset, no Open, no Mower dialog.
    QCOMPARE(seen, (QStringList{"Stop", "no Reset", "no Open", "no Mower", "Start", "Reset",
                                "Open", "Mower"}));
    // The stop is seen before the next step.
    QCOMPARE(refreshes, 3);
    QVERIFY(w.model().Simulation.Stopped);
    QVERIFY(!w.form.running());
    QVERIFY(w.label("LabelTime") != "00:00:00");
    QVERIFY(w.label("LabelPath") != "0 m");
    QVERIFY(w.label("LabelMowed") != "0.0 %");
    QVERIFY(w.reports.isEmpty());
}

// What the screen shows of the lawn at 100 %, as the window was last
// painted (the offscreen platform's screen is the window's backing store).
QImage lawnOnScreen(TForm1& form)
{
    const auto* view = form.findChild<LawnView*>("Image1");
    const QRect shown = view->shownRect().translated(view->mapTo(&form, QPoint(0, 0)));
    return form.screen()->grabWindow(form.winId()).toImage().copy(shown);
}

bool screenShowsPicture(TForm1& form)
{
    return showsPicture(lawnOnScreen(form), form.model().picture,
                        form.findChild<LawnView*>("Image1")->markerRect());
}

void MainFormTest::lawnViewCatchesUpWithTheRun_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("every step") << false << 300;
    QTest::newRow("fast") << true << 3;
}

void MainFormTest::lawnViewCatchesUpWithTheRun()
{
    QFETCH(bool, fast);
    QFETCH(int, refreshes);
    // Large enough that the stamps of one refresh touch only a part of it.
    QStringList rows(30, QString(40, u'.'));
    rows[10] = QString(10, u'.') + QString(20, u'#') + QString(10, u'.');
    QVERIFY(writeLawn(LawnFile, rows));
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.child<LawnView>("Image1")->setScale(1);
    w.child<QCheckBox>("CheckBoxFast")->setChecked(fast);
    w.clickLawn(20, 20);
    w.runWith([&](int refresh) {
        // Ended as a stuck mower ends it: no click that would paint anyway.
        if (refresh == refreshes)
            w.form.ButtonStartClick();
    });
    QVERIFY(w.model().picture.mowedPixels() > 100);
    // The screen shows the lawn as the run left it, without further input.
    QTRY_VERIFY(screenShowsPicture(w.form));
}

void MainFormTest::clickDuringRunMovesTheMower()
{
    Window w;
    w.form.show();
    w.clickLawn(5, 3);
    bool jumped = false;
    const int refreshes = w.runWith([&](int refresh) {
        if (refresh == 2) {
            w.clickLawn(1, 1);
            jumped = onLawn(w.model().Mower.X, w.model().Mower.Y, 1, 1);
        }
        if (refresh == 5)
            w.click("ButtonStart");
    });
    QVERIFY(jumped);
    QCOMPARE(refreshes, 5);
}

void MainFormTest::secondStartInTheSameRefreshRunsNested()
{
    Window w;
    w.form.show();
    int depth = 0;
    QList<int> depths;
    const int refreshes = w.runWith([&](int refresh) {
        ++depth;
        depths << depth;
        if (refresh == 1) {
            // Stop, then Start again: a new run inside this refresh.
            w.click("ButtonStart");
            w.click("ButtonStart");
        }
        if (refresh == 4)
            w.click("ButtonStart");
        --depth;
    });
    // The outer run ends only after the inner one and the refresh around it.
    QCOMPARE(refreshes, 4);
    QCOMPARE(depths, (QList<int>{1, 2, 2, 2}));
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QVERIFY(w.enabled("ButtonReset"));
    QVERIFY(w.model().Simulation.Stopped);
}

void MainFormTest::stuckMowerStopsTheRun_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<QString>("time");
    // 73 blocked tries and the step itself: 74 pixels of 20/7 m at 0.5 m/s.
    QTest::newRow("refresh every step") << false << 1 << "00:07:03";
    // No waiting for the 2000th step; the readouts keep their old values.
    QTest::newRow("fast") << true << 0 << "00:00:00";
}

void MainFormTest::stuckMowerStopsTheRun()
{
    QFETCH(bool, fast);
    QFETCH(int, refreshes);
    QFETCH(QString, time);
    Window w;
    w.child<QCheckBox>("CheckBoxFast")->setChecked(fast);
    w.model().setPicture(LawnPicture(7, 5, ObstacleColor));
    w.model().Mower.X = 3;
    w.model().Mower.Y = 2;

    QCOMPARE(w.runWith([](int) {}), refreshes);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QVERIFY(w.enabled("ButtonReset"));
    QVERIFY(w.model().Simulation.Stopped);
    QVERIFY(std::fabs(w.model().Simulation.Time - 74 * (20.0L / 7 / 0.5L)) < 1e-12L);
    QCOMPARE(w.label("LabelTime"), time);
    QVERIFY(w.reports.isEmpty());
}

void MainFormTest::fastModeRefreshes_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("switchOnAtFirstRefresh");
    QTest::addColumn<QList<int>>("stepsAtRefresh");
    QTest::newRow("every step") << false << false << QList<int>{1, 2, 3};
    QTest::newRow("fast") << true << false << QList<int>{2000, 4000, 6000};
    // The flag is read after every step and the count starts afresh.
    QTest::newRow("switched on during the run") << false << true << QList<int>{1, 2001, 4001};
}

void MainFormTest::fastModeRefreshes()
{
    QFETCH(bool, fast);
    QFETCH(bool, switchOnAtFirstRefresh);
    QFETCH(QList<int>, stepsAtRefresh);
    Window w;
    auto* fastBox = w.child<QCheckBox>("CheckBoxFast");
    fastBox->setChecked(fast);
    w.clickLawn(3, 2);
    QList<int> seen;
    w.runWith([&](int refresh) {
        seen << static_cast<int>(w.model().Simulation.StepCount);
        if (refresh == 1 && switchOnAtFirstRefresh)
            fastBox->setChecked(true);
        if (refresh == 3)
            w.click("ButtonStart");
    });
    QCOMPARE(seen, stepsAtRefresh);
}

void MainFormTest::startSeedsFromTheTickCount()
{
    using State = std::tuple<long double, long double, long double>;
    constexpr int Steps = 300;
    const auto windowRun = [](std::uint32_t tick) {
        Window w;
        w.form.setTickCount([tick] { return tick; });
        w.model().Mower.X = 3;
        w.model().Mower.Y = 2;
        w.runWith([&](int refresh) {
            if (refresh == Steps)
                w.click("ButtonStart");
        });
        return State{w.model().Mower.X, w.model().Mower.Y, w.model().Mower.Angle};
    };
    // The same run straight on the core, its generator seeded with the tick.
    const auto coreRun = [](std::uint32_t tick) {
        Model m;
        m.setPicture(loadLawnPicture(LawnFile));
        m.Area.Width = 20;
        m.Mower.Speed = 0.5L;
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.hooks.slope = true;
        m.random.seed(tick);
        for (int i = 0; i < Steps; ++i)
            m.Simulation.Step();
        return State{m.Mower.X, m.Mower.Y, m.Mower.Angle};
    };
    QVERIFY(windowRun(7) == coreRun(7));
    QVERIFY(windowRun(123456) == coreRun(123456));
    QVERIFY(windowRun(7) != windowRun(8));
}

void MainFormTest::paceHoldsTheRun_data()
{
    QTest::addColumn<int>("choice"); // in the pace selector
    QTest::addColumn<bool>("fast");
    QTest::addColumn<double>("pace"); // simulated seconds a second; 0: no waiting
    QTest::newRow("real time") << 0 << false << 1.0;
    QTest::newRow("100x, the default") << 2 << false << 100.0;
    QTest::newRow("10000x") << 4 << false << 10000.0;
    QTest::newRow("as fast as possible") << 5 << false << 0.0;
    QTest::newRow("fast mode ignores the pace") << 0 << true << 0.0;
}

void MainFormTest::paceHoldsTheRun()
{
    QFETCH(int, choice);
    QFETCH(bool, fast);
    QFETCH(double, pace);
    Window w;
    w.child<QComboBox>("ComboPace")->setCurrentIndex(choice);
    w.child<QCheckBox>("CheckBoxFast")->setChecked(fast);
    w.clickLawn(3, 2);
    QList<long double> times;
    w.runWith([&](int refresh) {
        times << w.model().Simulation.Time;
        if (refresh == 6)
            w.click("ButtonStart");
    });
    // The first step starts the count; each later one waits until its
    // simulated time over the pace has passed (the test's clock moves only
    // when the pacer waits, so it is never behind).
    QList<double> expected;
    for (qsizetype i = 1; pace > 0 && i < times.size(); ++i)
        expected << static_cast<double>((times[i] - times[i - 1]) / pace);
    QCOMPARE(w.waits.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY(std::fabs(w.waits[i] - expected[i]) < 1e-6);
}

void MainFormTest::paceChangeCountsFromTheNextStep()
{
    Window w;
    auto* pace = w.child<QComboBox>("ComboPace");
    w.clickLawn(3, 2);
    QList<long double> times;
    w.runWith([&](int refresh) {
        times << w.model().Simulation.Time;
        if (refresh == 3)
            pace->setCurrentIndex(0); // real time
        if (refresh == 5)
            w.click("ButtonStart");
    });
    QCOMPARE(w.waits.size(), 4);
    // Steps 2 and 3 at 100x; the step after the change at real time.
    QVERIFY(std::fabs(w.waits[1] - static_cast<double>((times[2] - times[1]) / 100)) < 1e-6);
    QVERIFY(std::fabs(w.waits[2] - static_cast<double>(times[3] - times[2])) < 1e-6);
    QVERIFY(std::fabs(w.waits[3] - static_cast<double>(times[4] - times[3])) < 1e-6);
}

void MainFormTest::waitingRunAnswersAtOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("a faster pace") << "pace";
    QTest::newRow("fast mode") << "fast";
}

void MainFormTest::waitingRunAnswersAtOnce()
{
    QFETCH(QString, action);
    // The window's own clock and wait: at real time a step on this lawn is
    // 5.7 s, which the run waits for inside the event loop.
    TForm1 form(nullptr, [](const QString&, const QString&) { return true; });
    form.findChild<QComboBox*>("ComboPace")->setCurrentIndex(0);
    form.show();
    QTimer act;
    act.setSingleShot(true);
    QObject::connect(&act, &QTimer::timeout, &form, [&] {
        if (action == "stop")
            form.findChild<QPushButton*>("ButtonStart")->click();
        else if (action == "pace")
            form.findChild<QComboBox*>("ComboPace")->setCurrentIndex(5);
        else
            form.findChild<QCheckBox*>("CheckBoxFast")->setChecked(true);
    });
    int refreshes = 0;
    const auto original = form.model().hooks.refresh;
    form.model().hooks.refresh = [&] {
        ++refreshes;
        if (refreshes == 2)
            act.start(20);
        if (refreshes == 200)
            form.findChild<QPushButton*>("ButtonStart")->click();
        original();
    };
    QElapsedTimer run;
    run.start();
    form.ButtonStartClick();
    // Ended or sped up well before the 5.7 s the step was due after.
    QVERIFY2(run.elapsed() < 4000, qPrintable(QString::number(run.elapsed())));
    QCOMPARE(refreshes, action == "stop" ? 2 : 200);
}

void MainFormTest::errorInAStepEndsTheRun()
{
    Window w;
    w.form.show();
    const int refreshes = w.runWith([&](int refresh) {
        if (refresh == 2)
            w.child<QLineEdit>("EditSpeed")->setText("0");
    });
    QCOMPARE(refreshes, 2);
    QCOMPARE(w.reports, QStringList{report("Division by zero")});
    // The error ends the run as Stop does: the window shows it idle, and
    // the clock stays where the error left it.
    QVERIFY(!w.form.running());
    QVERIFY(w.model().Simulation.Stopped);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QVERIFY(w.enabled("ButtonReset"));
    QCOMPARE(w.form.status(), "Error: Division by zero.");

    // The next Start is a new run, which meets the same error at once.
    const long double time = w.model().Simulation.Time;
    w.click("ButtonStart");
    QCOMPARE(w.reports.size(), 2);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QCOMPARE(w.model().Simulation.Time, time);
}

void MainFormTest::errorInANestedHandlerLetsTheRunGoOn()
{
    Window w;
    w.form.show();
    const int refreshes = w.runWith([&](int refresh) {
        if (refresh == 2)
            w.child<QLineEdit>("EditSpeed")->setText("fast");
        if (refresh == 4)
            w.click("ButtonStart");
    });
    QCOMPARE(refreshes, 4);
    QCOMPARE(w.reports, QStringList{report("\"fast\" is an invalid float")});
    QCOMPARE(w.model().Mower.Speed, 0.5L);
    QCOMPARE(w.child<QLineEdit>("EditSpeed")->text(), "fast");
}

void MainFormTest::fieldsTakeTheirValues()
{
    Window w(QLocale("de_DE"));
    QCOMPARE(w.child<QLineEdit>("EditSpeed")->text(), "0,5");
    QTest::keyClicks(w.child<QLineEdit>("EditWidth"), ",25");
    QCOMPARE(w.model().Area.Width, 20.25L);
    w.child<QLineEdit>("EditHeight")->setText("1e2");
    QCOMPARE(w.model().Area.Height, 100.0L);
    QVERIFY(w.reports.isEmpty());

    // Typing "0.7" passes through "0." on the way: each text is converted
    // as it stands, and the field keeps what was typed.
    auto* speed = w.child<QLineEdit>("EditSpeed");
    speed->clear();
    QTest::keyClicks(speed, "0.7");
    QCOMPARE(w.reports, (QStringList{report("\"\" is an invalid float"),
                                     report("\"0.\" is an invalid float"),
                                     report("\"0.7\" is an invalid float")}));
    QCOMPARE(w.model().Mower.Speed, 0.0L);
    QCOMPARE(speed->text(), "0.7");
}

void MainFormTest::resetLoadsTheLawnAgain()
{
    Window w;
    w.clickLawn(3, 2);
    w.model().Simulation.Time = 3725;
    w.model().Mower.Angle = 1;
    w.form.showTime();
    QVERIFY(w.model().picture.mowedPixels() > 0);
    const long double x = w.model().Mower.X;

    QVERIFY(writeLawn(LawnFile, {".........", ".........", "....#....", ".........",
                                 ".........", "........."}));
    w.click("ButtonReset");
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(w.model().Area.PixelWidth, 9);
    QCOMPARE(w.model().Area.PixelHeight, 6);
    QVERIFY(fitsTheView(w.child<LawnView>("Image1"), QSize(9, 6)));
    QCOMPARE(w.model().picture.mowedPixels(), 0u);
    QCOMPARE(w.model().picture.pixel(4, 2), ObstacleColor);
    QCOMPARE(w.label("LabelTime"), "00:00:00");
    QCOMPARE(w.label("LabelPath"), "0 m");
    QCOMPARE(w.label("LabelAngle"), "360 °");
    QCOMPARE(w.label("LabelMowed"), "0.0 %");
    // The mower keeps its place; the heading starts again at 0.
    QCOMPARE(w.model().Mower.X, x);
    QCOMPARE(w.model().Mower.Angle, 0.0L);
}

void MainFormTest::resetWithoutAReadableLawnChangesNothing_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file
    QTest::addColumn<QString>("message");     // a prefix of the report

    QFile good(LawnFile);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bmp = good.readAll();
    // A header announcing 100000 x 100000 pixels of 24 bits.
    QByteArray huge = bmp.left(54);
    const auto put32 = [&](int offset, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[offset + i] = static_cast<char>(v >> (8 * i) & 0xff);
    };
    put32(18, 100000);
    put32(22, 100000);

    QTest::newRow("missing") << QByteArray() << "Unable to open file \"area2.bmp\".\n";
    QTest::newRow("empty") << QByteArray("\0", 0) << "Unable to read a picture from file \"area2.bmp\"";
    QTest::newRow("garbage") << QByteArray("no picture here, only words")
                             << "Unable to read a picture from file \"area2.bmp\"";
    QTest::newRow("header only") << bmp.left(54) << "The picture in file \"area2.bmp\" is truncated";
    QTest::newRow("last byte missing")
        << bmp.chopped(1) << "The picture in file \"area2.bmp\" is truncated";
    QTest::newRow("absurd size") << huge
                                 << "\"area2.bmp\" is 100000 x 100000 pixels; the limit is 100000000.";
}

void MainFormTest::resetWithoutAReadableLawnChangesNothing()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);

    Window w;
    w.clickLawn(3, 2);
    w.model().Simulation.Time = 3725;
    w.model().Mower.Path = 12;
    w.form.showTime();
    const QRect shown = w.child<LawnView>("Image1")->shownRect();
    const std::vector<TGraphicsColor> pixels(w.model().picture.data(),
                                             w.model().picture.data() + 7 * 5);
    const QStringList readouts{w.label("LabelTime"), w.label("LabelPath"), w.label("LabelAngle"),
                               w.label("LabelMowed")};

    QVERIFY(QFile::remove(LawnFile));
    if (QTest::currentDataTag() != QByteArray("missing")) {
        QFile bad(LawnFile);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        QCOMPARE(bad.write(contents), contents.size());
    }
    w.click("ButtonReset");

    QCOMPARE(w.reports.size(), 1);
    QVERIFY2(w.reports[0].startsWith(message), qPrintable(w.reports[0]));
    QCOMPARE(w.model().Area.PixelWidth, 7);
    QCOMPARE(w.model().Area.PixelHeight, 5);
    QCOMPARE(w.model().picture.width(), 7);
    QVERIFY(std::equal(pixels.begin(), pixels.end(), w.model().picture.data()));
    QCOMPARE(w.model().Simulation.Time, 3725.0L);
    QCOMPARE((QStringList{w.label("LabelTime"), w.label("LabelPath"), w.label("LabelAngle"),
                          w.label("LabelMowed")}),
             readouts);
    QCOMPARE(w.child<LawnView>("Image1")->shownRect(), shown);
}

// A lawn of `size` pixels written as PNG: green, with the lower right
// quarter black.
bool writePngLawn(const QString& fileName, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    for (int y = size.height() / 2; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixelColor(x, y, Qt::black);
    return image.save(fileName, "PNG");
}

// The file dialog named `name` once it is open: `answer` is given it, and
// then it is accepted, or rejected when `accept` is false.
void answerDialog(const QString& name, std::function<void(QFileDialog*)> answer, bool accept = true)
{
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w);
                dialog && dialog->objectName() == name && dialog->isVisible()) {
                answer(dialog);
                if (accept)
                    QMetaObject::invokeMethod(dialog, "accept");
                else
                    dialog->reject();
                return;
            }
        qWarning("no dialog %s", qPrintable(name));
    });
}

void MainFormTest::openByArgument()
{
    QVERIFY(writePngLawn("garden.png", QSize(9, 6)));
    {
        Window w(QLocale::c(), "garden.png");
        QVERIFY(w.reports.isEmpty());
        QCOMPARE(w.model().Area.PixelWidth, 9);
        QCOMPARE(w.form.windowTitle(), "Verdano Simulation - garden.png");
        QVERIFY(w.model().picture.keepsMowCounts());
        // Reset reloads that file.
        QVERIFY(writePngLawn("garden.png", QSize(12, 8)));
        w.click("ButtonReset");
        QCOMPARE(w.model().Area.PixelWidth, 12);
        QVERIFY(w.model().picture.keepsMowCounts());
    }
    {
        // The sample garden's name, wherever it lies, is the plain caption.
        QVERIFY(QDir().mkpath("elsewhere"));
        QVERIFY(writeLawn("elsewhere/area2.bmp", OpenLawn));
        Window w(QLocale::c(), QDir::current().absoluteFilePath("elsewhere/area2.bmp"));
        QCOMPARE(w.form.windowTitle(), "Verdano Simulation");
    }
    {
        // A file that is not there: reported as for the sample garden, and
        // Reset tries it again.
        Window w(QLocale::c(), "later.png");
        QCOMPARE(w.reports, QStringList{report("Unable to open file \"later.png\"")});
        QCOMPARE(w.form.windowTitle(), "Verdano Simulation - later.png");
        QCOMPARE(w.model().Area.PixelWidth, 0);
        QVERIFY(writePngLawn("later.png", QSize(5, 4)));
        w.click("ButtonReset");
        QCOMPARE(w.model().Area.PixelWidth, 5);
    }
}

void MainFormTest::openByDialog()
{
    QVERIFY(QDir().mkpath("lawns"));
    const QString garden = QDir::current().absoluteFilePath("lawns/garden.png");
    QVERIFY(writePngLawn(garden, QSize(9, 6)));
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    w.clickLawn(3, 2);
    w.model().Simulation.Time = 100;

    // Cancelled: nothing changes.
    answerDialog("OpenLawnDialog", [](QFileDialog*) {}, false);
    w.click("ButtonOpen");
    QCOMPARE(w.model().Area.PixelWidth, 7);
    QCOMPARE(w.form.lawnFile(), LawnFile);

    // The dialog opens in the lawn's folder; the chosen file is loaded the
    // way Reset loads, and becomes the lawn Reset reloads.
    QString folder;
    answerDialog("OpenLawnDialog", [&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        dialog->selectFile(garden);
    });
    w.click("ButtonOpen");
    QCOMPARE(folder, QDir::current().absolutePath());
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(w.form.lawnFile(), garden);
    QCOMPARE(w.model().Area.PixelWidth, 9);
    QCOMPARE(w.model().Area.PixelHeight, 6);
    QVERIFY(fitsTheView(w.child<LawnView>("Image1"), QSize(9, 6)));
    QCOMPARE(w.model().Simulation.Time, 0.0L);
    QCOMPARE(w.label("LabelTime"), "00:00:00");
    QCOMPARE(w.form.windowTitle(), "Verdano Simulation - garden.png");
    QVERIFY(w.model().picture.keepsMowCounts());
    QVERIFY(writePngLawn(garden, QSize(10, 10)));
    w.click("ButtonReset");
    QCOMPARE(w.model().Area.PixelWidth, 10);

    // Ctrl+O asks as the button does.
    int asked = 0;
    w.form.setFileChoosers([&](const QString&) { return ++asked, QString(); }, {});
    w.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QTest::keyClick(&w.form, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(asked, 1);
}

void MainFormTest::openByDrop_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("opened");
    QTest::newRow("one picture file") << 1 << false << true;
    QTest::newRow("two files") << 2 << false << false;
    // A run keeps the lawn it started on, as with Reset and Open.
    QTest::newRow("during a run") << 1 << true << false;
}

void MainFormTest::openByDrop()
{
    QFETCH(int, files);
    QFETCH(bool, running);
    QFETCH(bool, opened);
    QVERIFY(writePngLawn("dropped.png", QSize(9, 6)));
    Window w;
    w.form.show();
    QMimeData data;
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i)
        urls << QUrl::fromLocalFile(QDir::current().absoluteFilePath("dropped.png"));
    data.setUrls(urls);

    bool entered = false;
    const auto drop = [&] {
        // Over the width field, which would otherwise take the file's name.
        const QPoint at = w.child<QWidget>("EditWidth")->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w.form, &enter);
        entered = enter.isAccepted();
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w.form, &dropped);
    };
    if (running)
        w.runWith([&](int refresh) {
            if (refresh == 1)
                drop();
            if (refresh == 3)
                w.click("ButtonStart");
        });
    else
        drop();
    QCOMPARE(entered, opened);
    if (opened)
        QTRY_COMPARE(w.model().Area.PixelWidth, 9);
    QTest::qWait(0);
    QCOMPARE(w.model().Area.PixelWidth, opened ? 9 : 7);
    QCOMPARE(w.form.windowTitle(),
             opened ? "Verdano Simulation - dropped.png" : "Verdano Simulation");
    QCOMPARE(w.child<QLineEdit>("EditWidth")->text(), "20");
    QVERIFY(w.reports.isEmpty());
}

void MainFormTest::openingABadFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file
    QTest::addColumn<QString>("message");     // a prefix of the report
    QTest::newRow("missing") << QByteArray() << "Unable to open file \"bad.png\".";
    QTest::newRow("no picture") << QByteArray("only words")
                                << "Unable to read a picture from file \"bad.png\"";
}

void MainFormTest::openingABadFileChangesNothing()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    if (!contents.isEmpty()) {
        QFile bad("bad.png");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        QCOMPARE(bad.write(contents), contents.size());
    }
    Window w;
    w.clickLawn(3, 2);
    w.model().Simulation.Time = 100;
    const std::vector<TGraphicsColor> pixels(w.model().picture.data(),
                                             w.model().picture.data() + 7 * 5);
    w.form.setFileChoosers([](const QString&) { return QStringLiteral("bad.png"); }, {});
    w.click("ButtonOpen");
    QCOMPARE(w.reports.size(), 1);
    QVERIFY2(w.reports[0].startsWith(message), qPrintable(w.reports[0]));
    QVERIFY(std::equal(pixels.begin(), pixels.end(), w.model().picture.data()));
    QCOMPARE(w.model().Simulation.Time, 100.0L);
    QCOMPARE(w.form.lawnFile(), LawnFile);
    QCOMPARE(w.form.windowTitle(), "Verdano Simulation");
    // Reset still reloads the lawn it had.
    w.click("ButtonReset");
    QCOMPARE(w.reports.size(), 1);
    QCOMPARE(w.model().Simulation.Time, 0.0L);
}

void MainFormTest::outOfMemorySaysSo()
{
    Window w;
    w.form.setFileChoosers([](const QString&) -> QString { throw std::bad_alloc(); }, {});
    w.click("ButtonOpen");
    QCOMPARE(w.reports, QStringList{report("Out of memory")});
    QCOMPARE(w.model().Area.PixelWidth, 7);
}

void MainFormTest::largeLawnIsScaledToFit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // The view pixels whose centres fall on the picture: 700 rows at 425/900
    // are 330.6 view rows, of which 331 have their centre on the picture.
    QTest::newRow("the designed size, 1:1") << QSize(425, 513) << QSize(425, 513);
    QTest::newRow("wide") << QSize(900, 700) << QSize(425, 331);
    QTest::newRow("tall") << QSize(300, 1026) << QSize(150, 513);
    QTest::newRow("a strip") << QSize(2000, 10) << QSize(425, 2);
}

void MainFormTest::largeLawnIsScaledToFit()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QVERIFY(writePngLawn("big.png", picture));
    Window w(QLocale::c(), "big.png");
    w.form.show();
    auto* lawn = w.child<LawnView>("Image1");
    // The view keeps its place and the window its size; the picture and the
    // simulation keep every pixel.
    QCOMPARE(lawn->geometry(), QRect(44, 8, 425, 513));
    QCOMPARE(lawn->shownRect(), QRect(QPoint(0, 0), shown));
    QVERIFY(fitsTheView(lawn, picture));
    QCOMPARE(w.child<QWidget>("ClientArea")->size(), QSize(693, 585));
    QCOMPARE(w.model().Area.PixelWidth, picture.width());
    QCOMPARE(w.model().Area.PixelHeight, picture.height());

    // A click lands on the picture pixel whose part of the view it hit.
    QSignalSpy pressed(lawn, &LawnView::mouseDown);
    const double sx = static_cast<double>(picture.width()) / shown.width();
    const double sy = static_cast<double>(picture.height()) / shown.height();
    // (QTest takes a null point for the view's centre.)
    for (const QPoint at : {QPoint(1, 1), QPoint(shown.width() / 3, shown.height() / 2),
                            QPoint(shown.width() - 1, shown.height() - 1)}) {
        QTest::mouseClick(lawn, Qt::LeftButton, {}, at);
        const int x = pressed.last().at(2).toInt();
        const int y = pressed.last().at(3).toInt();
        QVERIFY(x >= 0 && x < picture.width() && y >= 0 && y < picture.height());
        QVERIFY2(std::fabs(x - (at.x() + 0.5) * sx) <= sx,
                 qPrintable(QStringLiteral("%1 -> %2").arg(at.x()).arg(x)));
        QVERIFY2(std::fabs(y - (at.y() + 0.5) * sy) <= sy,
                 qPrintable(QStringLiteral("%1 -> %2").arg(at.y()).arg(y)));
    }

    // The whole picture shows: lawn at the upper left, the black quarter
    // at the lower right.
    const QImage image = lawn->grab(lawn->shownRect()).toImage();
    QCOMPARE(image.size(), shown);
    QCOMPARE(image.pixelColor(shown.width() / 5, 0), QColor(0, 255, 0));
    QCOMPARE(image.pixelColor(shown.width() * 85 / 100, shown.height() * 6 / 10), QColor(0, 0, 0));
}

void MainFormTest::save_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("heatmap");
    QTest::addColumn<QByteArray>("format"); // empty: nothing written
    QTest::addColumn<QString>("message");   // a prefix of the report
    QTest::newRow("mowed lawn, PNG") << "mowed.png" << false << QByteArray("png") << "";
    QTest::newRow("mowed lawn, BMP") << "Mowed.BMP" << false << QByteArray("bmp") << "";
    QTest::newRow("heatmap") << "counts.png" << true << QByteArray("png") << "";
    QTest::newRow("another extension")
        << "mowed.jpg" << false << QByteArray()
        << "Unable to save \"mowed.jpg\": pictures are saved as PNG or BMP";
    QTest::newRow("no such folder") << "nowhere/mowed.png" << false << QByteArray()
                                    << "Unable to create file \"nowhere/mowed.png\"";
}

void MainFormTest::save()
{
    QFETCH(QString, name);
    QFETCH(bool, heatmap);
    QFETCH(QByteArray, format);
    QFETCH(QString, message);
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    // Three clicks in one place: pixels the stamps wrote more than once.
    for (int i = 0; i < 3; ++i)
        w.clickLawn(1, 2);
    const auto counts = w.model().picture.mowCounts();
    QVERIFY(*std::max_element(counts.begin(), counts.end()) > 1);

    QString folder;
    QString suggested;
    w.form.setFileChoosers({}, [&](const QString& f, const QString& n) {
        folder = f;
        suggested = n;
        return TForm1::SaveChoice{name, heatmap ? TForm1::SavedPicture::Heatmap
                                                : TForm1::SavedPicture::MowedLawn};
    });
    QTest::keyClick(&w.form, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(folder, QDir::current().absolutePath());
    QCOMPARE(suggested, "area2-mowed.png");

    if (format.isEmpty()) {
        QCOMPARE(w.reports.size(), 1);
        QVERIFY2(w.reports[0].startsWith(message), qPrintable(w.reports[0]));
        QVERIFY(!QFile::exists(name));
        return;
    }
    QVERIFY(w.reports.isEmpty());
    QImageReader reader(name);
    QCOMPARE(reader.format(), format);
    const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
    const QImage expected = heatmap ? heatmapImage(w.model().picture, "any title")
                                    : mowedImage(w.model().picture);
    QCOMPARE(saved.size(), expected.size());
    if (!heatmap)
        QCOMPARE(saved, expected);
}

void MainFormTest::saveByDialog_data()
{
    QTest::addColumn<bool>("grows");
    QTest::addColumn<int>("downs"); // in the list of the pictures offered
    QTest::addColumn<QString>("written"); // the file the dialog's choice writes
    QTest::newRow("mowed lawn") << false << 0 << "area2-mowed.png";
    QTest::newRow("heatmap") << false << 1 << "area2-heatmap.png";
    QTest::newRow("mowed lawn that grows") << true << 0 << "area2-mowed.png";
    QTest::newRow("grass height") << true << 2 << "area2-grass.png";
}

void MainFormTest::saveByDialog()
{
    QFETCH(bool, grows);
    QFETCH(int, downs);
    QFETCH(QString, written);
    QFile::remove(written);
    Window w;
    w.form.show();
    if (grows) {
        MowerChoice choice;
        choice.growth = "4";
        w.form.setMower(choice);
        w.model().Simulation.Time = 86400 / 2;
    }
    w.clickLawn(3, 2);
    answerDialog("SaveDialog", [&](QFileDialog* dialog) {
        // The grass heights only while the grass grows.
        QCOMPARE(dialog->nameFilters().size(), grows ? 3 : 2);
        // Chosen as a user chooses it, which also changes the suggested name.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(dialog->findChild<QComboBox*>("fileTypeCombo"), Qt::Key_Down);
    });
    w.click("ButtonSave");
    QVERIFY(w.reports.isEmpty());
    QVERIFY(QFile::exists(written));
    const QImage saved = QImage(written).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size() == QSize(7, 5), downs != 1);
    // The grass as the batch's picture draws it.
    if (downs == 2)
        QCOMPARE(saved, grassImage(w.model()));
}

void MainFormTest::mowedReadout_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("mowed"); // of the 35 lawn pixels
    QTest::addColumn<QString>("expected");
    QTest::newRow("point") << "C" << 13 << "37.1 %";
    QTest::newRow("comma") << "de_DE" << 13 << "37,1 %";
    QTest::newRow("all") << "C" << 35 << "100.0 %";
}

void MainFormTest::mowedReadout()
{
    QFETCH(QString, locale);
    QFETCH(int, mowed);
    QFETCH(QString, expected);
    Window w{QLocale(locale)};
    QVERIFY(w.reports.isEmpty());
    for (int i = 0; i < mowed; ++i)
        w.model().picture.mow(i % 7, i / 7, MowedColor);
    w.form.showTime();
    QCOMPARE(w.label("LabelMowed"), expected);
    w.click("ButtonReset");
    QCOMPARE(w.label("LabelMowed"), "0" + QLocale(locale).decimalPoint() + "0 %");
}

void MainFormTest::designedSpeedInSystemLocale()
{
    // Run by CTest under several LC_ALL settings as well.
    QStringList reports;
    TForm1 form(nullptr, [&](const QString&, const QString& text) { return reports << text, true; });
    const QString expected = QLocale::system().decimalPoint() == "," ? "0,5" : "0.5";
    QCOMPARE(form.findChild<QLineEdit*>("EditSpeed")->text(), expected);
    QCOMPARE(form.model().Mower.Speed, 0.5L);
    QCOMPARE(form.model().Area.PixelWidth, 7);
    QVERIFY(reports.isEmpty());
    const QByteArray lcAll = qgetenv("LC_ALL");
    if (lcAll.startsWith("de_DE"))
        QCOMPARE(expected, "0,5");
    if (lcAll.startsWith("en_US") || lcAll == "C")
        QCOMPARE(expected, "0.5");
}

void MainFormTest::closeDuringARunEndsAfterTheRun()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    bool closed = true;
    bool visible = false;
    int refreshes = 0;
    const auto original = w.model().hooks.refresh;
    w.model().hooks.refresh = [&] {
        original();
        ++refreshes;
        if (refreshes == 3) {
            closed = w.form.close();
            visible = w.form.isVisible();
            // Asked to end: reports now go to the console only.
            w.child<QLineEdit>("EditWidth")->setText("wide");
        }
        if (refreshes == 6)
            w.click("ButtonStart");
    };
    // The application's own event loop, which must end with the run.
    QTimer::singleShot(0, &w.form, [&] { w.click("ButtonStart"); });
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hang.start(60000);
    const int code = QCoreApplication::exec();
    hang.stop();

    QCOMPARE(code, 0);
    QVERIFY(!closed);
    QVERIFY(visible);
    QCOMPARE(refreshes, 6);
    QVERIFY(w.reports.isEmpty());
    QVERIFY(w.form.errorReport().ending());
}

void MainFormTest::closeWhileIdle()
{
    Window w;
    w.form.show();
    QVERIFY(w.form.close());
    QVERIFY(!w.form.isVisible());
}

QTEST_MAIN(MainFormTest)
#include "test_mainform.moc"
