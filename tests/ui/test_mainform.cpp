// The main window as a user drives it: its controls, the lawn view, runs
// started and stopped with the button, the fields, Reset and the lawn file,
// the error report and closing. Every test works in a temporary folder that
// holds a small lawn as "area2.bmp".

#include "core/readouts.h"
#include "ui/errorreport.h"
#include "ui/lawnfile.h"
#include "ui/lawnview.h"
#include "ui/mainform.h"
#include "lawnfiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <tuple>

namespace {

const QString LawnFile = QStringLiteral("area2.bmp");

// A window whose error reports are recorded instead of shown, and whose runs
// are seeded with a fixed tick count.
struct Window {
    explicit Window(const QLocale& locale = QLocale::c())
        : form(
              nullptr,
              [this](const QString&, const QString& text) {
                  reports << text;
                  return true;
              },
              locale)
    {
        form.setTickCount([] { return 7u; });
    }

    Model& model() { return form.model(); }
    template <class T>
    T* child(const char* name)
    {
        T* widget = form.findChild<T*>(name);
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QString label(const char* name) { return child<QLabel>(name)->text(); }
    QString caption(const char* name) { return child<QAbstractButton>(name)->text(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    void click(const char* name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }
    void clickLawn(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(child<LawnView>("Image1"), button, {}, QPoint(x, y));
    }

    // Clicks Start and calls `atRefresh` with the number of each refresh,
    // after the window's own refresh. Returns the number of refreshes.
    int runWith(const std::function<void(int)>& atRefresh)
    {
        int refreshes = 0;
        const auto original = model().hooks.refresh;
        model().hooks.refresh = [&, original] {
            original();
            ++refreshes;
            // A run the test forgot to stop would never end.
            if (refreshes > 100000)
                model().Simulation.Stop();
            atRefresh(refreshes);
        };
        click("ButtonStart");
        model().hooks.refresh = original;
        return refreshes;
    }

    QStringList reports; // before the form: it reports while it is built
    TForm1 form;
};

QString report(const QString& message)
{
    return ErrorReport::text(message);
}

bool onLawn(long double x, long double y, long double cx, long double cy)
{
    return std::fabs(x - cx) <= 1.0L && std::fabs(y - cy) <= 1.0L;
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

    void errorInAStepEndsTheRunShowingStop();
    void errorInANestedHandlerLetsTheRunGoOn();
    void fieldsTakeTheirValues();

    void resetLoadsTheLawnAgain();
    void resetWithoutAReadableLawnChangesNothing_data();
    void resetWithoutAReadableLawnChangesNothing();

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
    // The lawn view takes the size of the 7 x 5 lawn.
    row("Image1", "LawnView", "", QRect(44, 8, 7, 5), false);
    row("Label6", "QLabel", "top", QRect(4, 8, 20, 14), true, 11, true);
    row("Label7", "QLabel", "bottom", QRect(4, 496, 40, 14), true, 11, true);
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
    row("Label1", "QLabel", "Width (m)", QRect(484, 330, 46, 14), true);
    row("Label2", "QLabel", "Height (m)", QRect(576, 330, 49, 14), true);
    row("EditWidth", "QLineEdit", "20", QRect(484, 346, 73, 21), false);
    row("EditHeight", "QLineEdit", "40", QRect(576, 346, 73, 21), false);
    row("Label3", "QLabel", "Speed (m/s)", QRect(485, 386, 59, 14), true);
    // The window's locale here writes a decimal point.
    row("EditSpeed", "QLineEdit", "0.5", QRect(485, 402, 76, 21), false);
    row("CheckBoxFast", "QCheckBox", "Fast simulation", QRect(576, 402, 87, 17), true);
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
    QCOMPARE(widget->parentWidget(), &w.form);
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        shown = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        shown = edit->text();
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
    QCOMPARE(w.form.size(), QSize(693, 585));
    QVERIFY(w.child<QCheckBox>("CheckBoxSlope")->isChecked());
    QVERIFY(!w.child<QCheckBox>("CheckBoxFast")->isChecked());
    QVERIFY(w.enabled("ButtonReset"));
    QVERIFY(w.child<QLabel>("Label4")->wordWrap());

    // Tab order: Start, Reset, fast, width, height, speed, slope.
    QStringList order;
    QWidget* widget = w.child<QWidget>("ButtonStart");
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != "ButtonStart");
    QCOMPARE(order, (QStringList{"ButtonStart", "ButtonReset", "CheckBoxFast", "EditWidth",
                                 "EditHeight", "EditSpeed", "CheckBoxSlope"}));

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
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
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
    Window w;
    w.clickLawn(3, 2);
    w.model().picture.setPixel(0, 0, ObstacleColor);
    w.model().picture.setPixel(6, 4, 0x336699);

    // What the screen shows, pixel for pixel, with blue as blue (not red)
    // and no pixel let through from behind.
    const QImage shown = w.child<LawnView>("Image1")->grab().toImage();
    const LawnPicture& picture = w.model().picture;
    QCOMPARE(shown.size(), QSize(picture.width(), picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TGraphicsColor c = picture.pixel(x, y);
            const QColor expected(c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff);
            QCOMPARE(shown.pixelColor(x, y), expected);
        }
    QCOMPARE(shown.pixelColor(6, 4), QColor(0x99, 0x66, 0x33));
}

void MainFormTest::startStopCaptionsAndReset()
{
    Window w;
    w.form.show();
    QStringList seen;
    const int refreshes = w.runWith([&](int refresh) {
        if (refresh == 1)
            seen << w.caption("ButtonStart") << (w.enabled("ButtonReset") ? "Reset" : "no Reset");
        if (refresh == 3) {
            w.click("ButtonStart");
            seen << w.caption("ButtonStart") << (w.enabled("ButtonReset") ? "Reset" : "no Reset");
        }
    });
    QCOMPARE(seen, (QStringList{"Stop", "no Reset", "Start", "Reset"}));
    // The stop is seen before the next step.
    QCOMPARE(refreshes, 3);
    QVERIFY(w.model().Simulation.Stopped);
    QVERIFY(!w.form.running());
    QVERIFY(w.label("LabelTime") != "00:00:00");
    QVERIFY(w.label("LabelPath") != "0 m");
    QVERIFY(w.label("LabelMowed") != "0.0 %");
    QVERIFY(w.reports.isEmpty());
}

// What the screen shows of the lawn view, as the window was last painted
// (the offscreen platform's screen is the window's backing store).
QImage lawnOnScreen(TForm1& form)
{
    const auto* view = form.findChild<QWidget*>("Image1");
    return form.screen()->grabWindow(form.winId()).toImage().copy(view->geometry());
}

bool screenShowsPicture(TForm1& form)
{
    const QImage shown = lawnOnScreen(form);
    const LawnPicture& picture = form.model().picture;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TGraphicsColor c = picture.pixel(x, y);
            if (shown.pixelColor(x, y) != QColor(c & 0xff, c >> 8 & 0xff, c >> 16 & 0xff))
                return false;
        }
    return true;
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

void MainFormTest::errorInAStepEndsTheRunShowingStop()
{
    Window w;
    w.form.show();
    const int refreshes = w.runWith([&](int refresh) {
        if (refresh == 2)
            w.child<QLineEdit>("EditSpeed")->setText("0");
    });
    QCOMPARE(refreshes, 2);
    QCOMPARE(w.reports, QStringList{report("Division by zero")});
    // The run was left by the error, not by the flag.
    QVERIFY(!w.form.running());
    QVERIFY(!w.model().Simulation.Stopped);
    QCOMPARE(w.caption("ButtonStart"), "Stop");
    QVERIFY(!w.enabled("ButtonReset"));

    const long double time = w.model().Simulation.Time;
    w.click("ButtonStart");
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QVERIFY(w.enabled("ButtonReset"));
    QVERIFY(w.model().Simulation.Stopped);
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
    QCOMPARE(w.child<QWidget>("Image1")->size(), QSize(9, 6));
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
    QCOMPARE(w.child<QWidget>("Image1")->size(), QSize(7, 5));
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
