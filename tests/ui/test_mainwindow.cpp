// The window around the form: a lawn view that grows with the window and
// zooms, with presses landing on the pixel the screen shows; the menus,
// shortcuts, tooltips and mnemonics; the status bar and a run state that
// tells the truth however a run ends; settings kept from one window to the
// next; planning off the window's thread with a progress dialog. Every test
// works in a temporary folder that holds a small lawn as "area2.bmp".

#include "core/errors.h"
#include "core/lanes/lanesmower.h"
#include "core/movementrule.h"
#include "ui/backgroundwork.h"
#include "ui/keptsettings.h"
#include "ui/lawnview.h"
#include "ui/mainform.h"
#include "ui/mowersettings.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <tuple>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>

Q_DECLARE_METATYPE(MowerChoice)

namespace {

const QString LawnFile = QStringLiteral("area2.bmp");

// A choice with every field of the Mower... dialog, which fits the 7 x 5
// lawn of 20 m.
MowerChoice everyField()
{
    MowerChoice choice;
    choice.strategy = Strategy::Lanes;
    choice.cutWidth = "0.25";
    choice.laneAngleDegrees = "30;60";
    choice.batteryRun = "60";
    choice.batteryCharge = "30";
    choice.turnTime = "2";
    choice.slopeDrift = "1.5";
    choice.edgePass = true;
    choice.station = "6, 4";
    choice.hours = "09:00-17:00";
    choice.growth = "4";
    choice.tolerance = "12";
    choice.keepPercent = "90";
    return choice;
}

// Every field of two setups alike.
bool sameSetup(const MowerSetup& a, const MowerSetup& b)
{
    const auto battery = [](const MowerSetup& s) {
        return s.battery ? std::pair(s.battery->run, s.battery->charge) : std::pair(-1.0L, -1.0L);
    };
    return a.strategy == b.strategy && a.cutWidth == b.cutWidth &&
           a.sessionAngles() == b.sessionAngles() && battery(a) == battery(b) &&
           a.turnTime == b.turnTime && a.slopeDrift == b.slopeDrift && a.edgePass == b.edgePass &&
           a.station == b.station && a.hours.text() == b.hours.text() && a.growth == b.growth &&
           a.tolerance == b.tolerance && a.keepPercent == b.keepPercent;
}
constexpr QSize Designed(693, 585); // the form's client area

// A lawn whose every pixel tells where it is: red is its column, green its
// row, blue 200 (so never black). At most 256 pixels a side.
bool writeColourLawn(const QString& fileName, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor(x, y, 200));
    return image.save(fileName, "PNG");
}

// Resizes the window so that its client area is `client`.
void resizeClientArea(Window& w, QSize client)
{
    const QSize around = w.form.size() - w.child<QWidget>("ClientArea")->size();
    w.form.resize(client + around);
}

// The picture pixel a press at `at` in the view reported; none when the
// view reported nothing.
std::optional<QPoint> pressAt(LawnView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QSignalSpy pressed(view, &LawnView::mouseDown);
    QTest::mouseClick(view, button, {}, at);
    if (pressed.isEmpty())
        return std::nullopt;
    return QPoint(pressed.last().at(2).toInt(), pressed.last().at(3).toInt());
}

void wheel(QWidget* widget, QPoint at, int angle)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint by)
{
    QTest::mousePress(widget, button, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(widget, from + by * i / 4);
    QTest::mouseRelease(widget, button, {}, from + by);
}

// A movement rule that plans slowly, as a large lawn does, asking the
// progress hook at every millisecond, and then has nothing to drive.
class SlowPlan : public MovementRule {
public:
    explicit SlowPlan(int milliseconds) : milliseconds_(milliseconds) {}
    void Prepare(const Model& model) override
    {
        if (planned)
            return;
        onWindowThread = QThread::currentThread() == qApp->thread();
        for (int i = 0; i < milliseconds_; ++i) {
            const Hooks& hooks = model.hooks;
            if (hooks.progress && !hooks.progress(static_cast<double>(i) / milliseconds_))
                throw EAbort();
            QThread::msleep(1);
        }
        planned = true;
    }
    bool Next(long double&, long double&, long double&) override { return false; }
    std::string name() const override { return "slow"; }
    std::atomic<bool> onWindowThread{true};
    bool planned = false;

private:
    int milliseconds_;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void resizeAndZoom_data();
    void resizeAndZoom();
    void smallestSizeShowsEverything();
    void wheelZoomsAboutThePointerAndDragsMove();
    void scrollBarsWhileZoomedIn();

    void menusShortcutsAndTooltips();
    void quitAndSaveHeatmapFromTheMenu();

    void everyWayARunEnds_data();
    void everyWayARunEnds();
    void startThatCannotStartSaysWhy_data();
    void startThatCannotStartSaysWhy();
    void placementShowsTheReadouts();

    void settingsKeptAcrossWindows();
    void recentFileThatIsGoneLeavesTheList();
    void keptMowerChoiceThatNoLongerFits_data();
    void keptMowerChoiceThatNoLongerFits();

    void planningRunsOffTheWindowThread_data();
    void planningRunsOffTheWindowThread();
    void backgroundWorkRaisesHereWhatItRaised();

private:
    QTemporaryDir folder_;
};

void MainWindowTest::init()
{
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    QFile::remove(LawnFile);
    QVERIFY(writeLawn(LawnFile, OpenLawn));
}

void MainWindowTest::resizeAndZoom_data()
{
    QTest::addColumn<QSize>("client"); // the client area's size
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QSize>("lawn");
    const QSize sizes[] = {Designed, QSize(700, 600), QSize(1000, 800), QSize(1280, 960)};
    const char* zooms[] = {"fit", "100 %", "zoomed in", "wheel"};
    for (const QSize client : sizes)
        for (const char* zoom : zooms)
            for (const QSize lawn : {QSize(7, 5), QSize(250, 60)})
                QTest::addRow("%dx%d %s %dx%d", client.width(), client.height(), zoom,
                              lawn.width(), lawn.height())
                    << client << QString(zoom) << lawn;
}

void MainWindowTest::resizeAndZoom()
{
    QFETCH(QSize, client);
    QFETCH(QString, zoom);
    QFETCH(QSize, lawn);
    QVERIFY(writeColourLawn("colours.png", lawn));
    Window w(QLocale::c(), "colours.png");
    w.form.show();
    resizeClientArea(w, client);
    QCOMPARE(w.child<QWidget>("ClientArea")->size(), client);

    // The view takes what the window grew by; the column on the right
    // moves with the right edge, the readouts at its foot with it, and the
    // slope's row below moves with the bottom, its picture beside its text:
    // each keeps its own layout. The first 12 pixels of width widen the
    // right margin, which the legend's text nearly touches at the form's size.
    const QSize grown(std::max(0, client.width() - Designed.width() - 12),
                      client.height() - Designed.height());
    auto* view = w.child<LawnView>("Image1");
    QCOMPARE(view->geometry(), QRect(QPoint(44, 8), QSize(425, 513) + grown));
    QCOMPARE(w.child<QWidget>("ButtonStart")->pos(), QPoint(484 + grown.width(), 88));
    QCOMPARE(w.child<QWidget>("ComboPace")->pos(), QPoint(485 + grown.width(), 450));
    QCOMPARE(w.child<QWidget>("Image2")->pos(), QPoint(472, 520 + grown.height()));
    QCOMPARE(w.child<QWidget>("LabelKept")->pos(), QPoint(604 + grown.width(), 502));
    QCOMPARE(w.child<QWidget>("LabelState")->pos(), QPoint(604 + grown.width(), 536));
    QCOMPARE(w.child<QWidget>("ButtonRecord")->pos(), QPoint(485 + grown.width(), 484));
    QCOMPARE(w.child<QWidget>("CheckBoxSlope")->pos(), QPoint(8, 549 + grown.height()));
    QCOMPARE(w.child<QWidget>("Label5")->pos(), QPoint(64, 552 + grown.height()));

    if (zoom == "100 %")
        w.child<QAction>("ActionZoom100")->trigger();
    else if (zoom == "zoomed in")
        for (int i = 0; i < 3; ++i)
            w.child<QAction>("ActionZoomIn")->trigger();
    else if (zoom == "wheel")
        wheel(view, QPoint(100, 60), 2 * 120);
    QCOMPARE(view->fitting(), zoom == "fit");
    if (zoom == "fit") {
        // Fitted: as wide or as high as the view, small lawns enlarged.
        const QRect shown = view->shownRect();
        QVERIFY(shown.width() == view->width() || shown.height() == view->height());
    }

    // The labels beside the picture follow its shown top and bottom.
    const QRect shown = view->shownRect().translated(view->pos());
    auto* top = w.child<QWidget>("Label6");
    auto* bottom = w.child<QWidget>("Label7");
    QCOMPARE(top->isVisible(), shown.top() >= view->y());
    if (top->isVisible())
        QCOMPARE(top->y(), shown.top());
    QCOMPARE(bottom->isVisible(), shown.bottom() <= view->geometry().bottom());
    // Beside the picture's last rows, where it is taller than the label.
    if (bottom->isVisible() && shown.height() > 2 * bottom->height()) {
        QVERIFY(bottom->geometry().bottom() <= shown.bottom());
        QVERIFY(bottom->y() >= shown.bottom() - 30);
    }

    // A picture smaller than the view: at its upper left at the form's
    // size, as the form has it, moved by what the view grew, up to the
    // middle of the view (no band on one side only).
    // The view's part beside its scroll bars, shown along a side where the
    // picture is larger than the view.
    const QRect placed = view->shownRect();
    const auto* across = view->findChild<QWidget*>("LawnScrollX");
    const auto* down = view->findChild<QWidget*>("LawnScrollY");
    const QSize seen = view->size() - QSize(down->isVisible() ? down->width() : 0,
                                            across->isVisible() ? across->height() : 0);
    const QSize grewSeen = seen - QSize(425, 513);
    for (const auto& [before, after, grew] :
         {std::tuple(placed.left(), seen.width() - 1 - placed.right(), std::max(0, grewSeen.width())),
          std::tuple(placed.top(), seen.height() - 1 - placed.bottom(), std::max(0, grewSeen.height()))}) {
        if (before < 0 || after < 0)
            continue; // larger than the view along that side: dragged
        if (grew == 0)
            QCOMPARE(before, 0);
        else if (2 * grew >= before + after)
            QVERIFY2(std::abs(before - after) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(before).arg(after)));
        else
            QCOMPARE(before, grew);
    }

    // A press lands on the picture pixel the screen shows under it, pixel
    // boundaries included (enlarged pixels are not smoothed, so each view
    // pixel shows one picture pixel); beside the picture it places nothing.
    view->showStep(0, 0, 0, 0, QPointF(-1e7, -1e7), 0); // the marker out of the way
    const QImage screen = view->grab().toImage();
    int onPicture = 0;
    // Over the view, and over the part of it that shows the picture, which
    // may be a few pixels in its middle.
    const QRect picture = view->shownRect() & view->rect();
    for (const QRect& area : {view->rect(), picture})
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            // (QTest takes a null point for the view's centre.)
            const QPoint at(area.x() + area.width() * i / 9 + std::min(j % 3 + 1, area.width() - 1),
                            area.y() + area.height() * j / 9 + std::min(i % 2, area.height() - 1));
            const QColor seen = screen.pixelColor(at);
            const std::optional<QPoint> pressed = pressAt(view, at);
            if (seen.blue() != 200) {
                QVERIFY2(!pressed, qPrintable(QStringLiteral("(%1, %2)").arg(at.x()).arg(at.y())));
                continue;
            }
            ++onPicture;
            QVERIFY(pressed);
            QCOMPARE(*pressed, QPoint(seen.red(), seen.green()));
        }
    QVERIFY(onPicture > 0);
    QVERIFY(w.reports.isEmpty());
}

void MainWindowTest::smallestSizeShowsEverything()
{
    Window w;
    w.form.show();
    // Smaller than the form is not allowed: every control keeps its place.
    w.form.resize(300, 200);
    QCOMPARE(w.child<QWidget>("ClientArea")->size(), Designed);
    QCOMPARE(w.child<QWidget>("ButtonMower")->geometry(), QRect(616, 450, 75, 25));
    // Larger and back: as it was.
    resizeClientArea(w, QSize(900, 700));
    resizeClientArea(w, Designed);
    QCOMPARE(w.child<QWidget>("Image1")->geometry(), QRect(44, 8, 425, 513));
    QCOMPARE(w.child<QWidget>("ButtonMower")->geometry(), QRect(616, 450, 75, 25));
    QCOMPARE(w.child<QWidget>("Label7")->pos(), QPoint(4, 8 + 304 - 25));
}

// Zoomed in beyond the view, scroll bars show along the sides the picture
// overflows and move it; they end where its far edge meets them, and a
// press on a bar places no mower.
void MainWindowTest::scrollBarsWhileZoomedIn()
{
    QVERIFY(writeColourLawn("colours.png", QSize(60, 20)));
    Window w(QLocale::c(), "colours.png");
    w.form.show();
    auto* view = w.child<LawnView>("Image1");
    auto* across = view->findChild<QScrollBar*>("LawnScrollX");
    auto* down = view->findChild<QScrollBar*>("LawnScrollY");
    QVERIFY(across && down);
    // Fitted: the whole picture shows, and no bar.
    QVERIFY(!across->isVisible() && !down->isVisible());

    // Wide enough to overflow the view's width only.
    view->setScale(view->width() / 40.0, QPointF(0, 0));
    QVERIFY(across->isVisible());
    QVERIFY(!down->isVisible());
    QCOMPARE(across->geometry().bottom(), view->height() - 1);
    QCOMPARE(across->value(), -view->shownRect().left());
    across->setValue(across->maximum());
    // The picture's right edge meets the view's.
    QCOMPARE(view->shownRect().right(), view->width() - 1);
    const QPoint onPicture(view->width() / 2, 50);
    QCOMPARE(pressAt(view, onPicture), std::optional<QPoint>(view->picturePixelAt(onPicture)));
    across->setValue(0);
    QCOMPARE(view->shownRect().left(), 0);
    // A press on the bar is the bar's.
    const long double x = w.model().Mower.X;
    QVERIFY(!pressAt(view, across->geometry().center()));
    QCOMPARE(w.model().Mower.X, x);

    // Larger than the view both ways: both bars, each beside the other, and
    // the picture's lower right corner shows above and left of them.
    view->setScale(LawnView::LargestScale, QPointF(0, 0));
    QVERIFY(across->isVisible() && down->isVisible());
    QCOMPARE(across->width(), view->width() - down->width());
    QCOMPARE(down->height(), view->height() - across->height());
    across->setValue(across->maximum());
    down->setValue(down->maximum());
    QCOMPARE(view->shownRect().bottomRight(),
             QPoint(view->width() - 1 - down->width(), view->height() - 1 - across->height()));
    // Dragged back, the bars follow.
    view->pan(QPoint(10000, 10000));
    QCOMPARE(across->value(), 0);
    QCOMPARE(down->value(), 0);

    // Fitted again: no bar.
    view->setFit();
    QVERIFY(!across->isVisible() && !down->isVisible());
}

void MainWindowTest::wheelZoomsAboutThePointerAndDragsMove()
{
    QVERIFY(writeColourLawn("colours.png", QSize(60, 60)));
    Window w(QLocale::c(), "colours.png");
    w.form.show();
    auto* view = w.child<LawnView>("Image1");
    const QPoint at = view->viewPixelOf(30, 30);
    QCOMPARE(pressAt(view, at), QPoint(30, 30));

    // The wheel zooms about the pointer: the pixel under it stays there.
    const double fitted = view->scale();
    wheel(view, at, 3 * 120);
    QVERIFY(!view->fitting());
    QVERIFY(view->scale() > 1.9 * fitted);
    QCOMPARE(pressAt(view, at), QPoint(30, 30));
    QCOMPARE(w.child<QLabel>("LabelZoom")->text(),
             QString::number(std::round(view->scale() * 1000) / 10) + " %");

    // Dragging with the middle button moves the picture and places nothing.
    const long double x = w.model().Mower.X;
    const QRect before = view->shownRect();
    drag(view, Qt::MiddleButton, at, QPoint(-40, -25));
    QCOMPARE(view->shownRect(), before.translated(-40, -25));
    QCOMPARE(w.model().Mower.X, x);
    // The picture's top edge is out of the view now, and its label with it.
    QVERIFY(view->shownRect().top() < 0);
    QVERIFY(!w.child<QWidget>("Label6")->isVisible());

    // So does the left button with Space held, once the view has the keys.
    view->setFocus();
    QTest::keyPress(view, Qt::Key_Space);
    drag(view, Qt::LeftButton, at, QPoint(15, 10));
    QTest::keyRelease(view, Qt::Key_Space);
    QCOMPARE(view->shownRect(), before.translated(-25, -15));
    QCOMPARE(w.model().Mower.X, x);

    // Not beyond the picture's edges.
    drag(view, Qt::MiddleButton, at, QPoint(3000, 3000));
    QCOMPARE(view->shownRect().topLeft(), QPoint(0, 0));
    QVERIFY(w.child<QWidget>("Label6")->isVisible());

    // Fit again follows the view.
    w.child<QAction>("ActionFit")->trigger();
    QVERIFY(view->fitting());
    QCOMPARE(view->scale(), fitted);
    QVERIFY(w.child<QAction>("ActionFit")->isChecked());
    QVERIFY(w.reports.isEmpty());
}

void MainWindowTest::menusShortcutsAndTooltips()
{
    Window w;
    // The menus and what they hold, with their shortcuts.
    QStringList menus;
    for (QAction* action : w.form.menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{"&File", "S&imulation", "&View", "&Help"}));
    const auto entries = [&](const char* menu) {
        QStringList found;
        for (QAction* action : w.child<QMenu>(menu)->actions())
            if (!action->isSeparator())
                found << shownText(action->text()) + (action->shortcut().isEmpty()
                                                          ? QString()
                                                          : " " + action->shortcut().toString());
        return found;
    };
    QCOMPARE(entries("MenuFile"), (QStringList{"Open lawn... Ctrl+O", "Open Recent",
                                               "Save lawn... Ctrl+S", "Save heatmap...",
                                               "Restore defaults", "Quit Ctrl+Q"}));
    QCOMPARE(entries("MenuSimulation"),
             (QStringList{"Start F5", "Reset F6", "Mower... Ctrl+M", "Will it keep my lawn?...",
                          "Record video... Ctrl+R"}));
    QCOMPARE(entries("MenuView"),
             (QStringList{"Fit Ctrl+0", "100 % Ctrl+1", "Zoom in Ctrl++", "Zoom out Ctrl+-",
                          "Grass height", "Chart"}));
    QCOMPARE(entries("MenuHelp"), QStringList{"About Verdano"});
    QVERIFY(TForm1::aboutText().contains(QRegularExpression("^Verdano [0-9]+\\.[0-9]+")));

    // Every control says what it does; every button and check box has a
    // mnemonic of its own, none taken by a menu.
    std::set<QChar> keys;
    for (QAction* action : w.form.menuBar()->actions())
        keys.insert(action->text()[action->text().indexOf(u'&') + 1].toLower());
    QWidget* client = w.child<QWidget>("ClientArea");
    for (QWidget* widget : client->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<LawnView*>(widget);
        if (!control || widget->parentWidget() != client)
            continue;
        QVERIFY2(!widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const qsizetype mark = button->text().indexOf(u'&');
            QVERIFY2(mark >= 0, qPrintable(button->text()));
            QVERIFY2(keys.insert(button->text()[mark + 1].toLower()).second, qPrintable(button->text()));
        }
    }
    // The desktop entry's icon: a green lawn.
    const QImage icon = w.form.windowIcon().pixmap(32, 32).toImage();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixelColor(16, 4), QColor(0x22, 0xb8, 0x22));
}

void MainWindowTest::quitAndSaveHeatmapFromTheMenu()
{
    Window w;
    QString suggested;
    w.form.setFileChoosers({}, [&](const QString&, const QString& name) {
        suggested = name;
        return TForm1::SaveChoice{};
    });
    w.child<QAction>("ActionSaveHeatmap")->trigger();
    QCOMPARE(suggested, "area2-heatmap.png");
    w.child<QAction>("ActionSaveLawn")->trigger();
    QCOMPARE(suggested, "area2-mowed.png");

    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QTest::keyClick(&w.form, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.form.isVisible());
}

void MainWindowTest::everyWayARunEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::newRow("Stop") << "button" << "Stopped";
    QTest::newRow("Stop in the menu") << "menu" << "Stopped";
    QTest::newRow("F5") << "F5" << "Stopped";
    QTest::newRow("a stuck mower") << "stuck" << "The mower is stuck: it found no free move";
    QTest::newRow("a finished route")
        << "lanes" << "Route finished: Reset, or click on the lawn, to plan a new route";
    QTest::newRow("an error in a step") << "error" << "Error: Division by zero.";
}

void MainWindowTest::everyWayARunEnds()
{
    QFETCH(QString, how);
    QFETCH(QString, status);
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    if (how == "stuck") {
        w.model().setPicture(LawnPicture(7, 5, ObstacleColor));
        w.model().Mower.X = 3;
        w.model().Mower.Y = 2;
    }
    if (how == "lanes")
        w.model().rule = std::make_unique<LanesMower>();
    bool wasRunning = false;
    w.runWith([&](int refresh) {
        if (refresh == 1)
            wasRunning = w.caption("ButtonStart") == "Stop" && !w.enabled("ButtonReset") &&
                         !w.child<QAction>("ActionOpen")->isEnabled() &&
                         w.form.status().startsWith("Running at 100x");
        if (refresh != 3)
            return;
        if (how == "button")
            w.click("ButtonStart");
        else if (how == "menu")
            w.child<QAction>("ActionStartStop")->trigger();
        else if (how == "F5")
            QTest::keyClick(&w.form, Qt::Key_F5);
        else if (how == "error")
            w.child<QLineEdit>("EditSpeed")->setText("0");
    });
    if (how != "stuck")
        QVERIFY(wasRunning);
    QVERIFY(!w.form.running());
    QVERIFY(w.model().Simulation.Stopped);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QCOMPARE(shownText(w.child<QAction>("ActionStartStop")->text()), "Start");
    for (const char* name : {"ButtonReset", "ButtonOpen", "ButtonMower"})
        QVERIFY2(w.enabled(name), name);
    for (const char* name : {"ActionReset", "ActionOpen", "ActionMower"})
        QVERIFY2(w.child<QAction>(name)->isEnabled(), name);
    QVERIFY(w.child<QMenu>("MenuRecent")->isEnabled());
    QCOMPARE(w.form.status(), status);
    QCOMPARE(w.reports.size(), how == "error" ? 1 : 0);
}

void MainWindowTest::startThatCannotStartSaysWhy_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("status");
    QTest::newRow("no lawn") << "no lawn" << "There is no lawn: open one with Open lawn...";
    QTest::newRow("the mower outside a smaller lawn")
        << "outside" << "The mower is outside this lawn: click to place it";
    QTest::newRow("a finished route")
        << "finished" << "Route finished: Reset, or click on the lawn, to plan a new route";
}

void MainWindowTest::startThatCannotStartSaysWhy()
{
    QFETCH(QString, why);
    QFETCH(QString, status);
    if (why == "no lawn")
        QVERIFY(QFile::remove(LawnFile));
    Window w;
    if (why == "outside") {
        w.clickLawn(6, 4);
        QVERIFY(writeLawn(LawnFile, {"...", "...", "..."}));
        w.click("ButtonReset");
    }
    if (why == "finished") {
        w.model().rule = std::make_unique<LanesMower>();
        w.runWith([](int) {});
        QVERIFY(w.model().Simulation.Finished);
        w.form.showTime();
    }
    const std::uint64_t steps = w.model().Simulation.StepCount;
    const long double time = w.model().Simulation.Time;
    const qsizetype reports = w.reports.size();
    w.runWith([](int) {});
    QCOMPARE(w.form.status(), status);
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QCOMPARE(w.model().Simulation.StepCount, steps);
    QCOMPARE(w.model().Simulation.Time, time);
    QCOMPARE(w.reports.size(), reports);
}

void MainWindowTest::placementShowsTheReadouts()
{
    Window w;
    QCOMPARE(w.label("LabelMowed"), "0.0 %");
    w.clickLawn(3, 2);
    QVERIFY(w.model().picture.mowedPixels() > 0);
    // What a refresh would show, shown already.
    const QStringList shown{w.label("LabelTime"), w.label("LabelPath"), w.label("LabelAngle"),
                            w.label("LabelMowed")};
    QVERIFY(shown[3] != "0.0 %");
    w.form.showTime();
    QCOMPARE((QStringList{w.label("LabelTime"), w.label("LabelPath"), w.label("LabelAngle"),
                          w.label("LabelMowed")}),
             shown);
}

void MainWindowTest::settingsKeptAcrossWindows()
{
    QSettings().clear();
    QVERIFY(QDir().mkpath("lawns") && QDir().mkpath("out"));
    const QString garden = QDir::current().absoluteFilePath("lawns/garden.bmp");
    QVERIFY(writeLawn(garden, {".........", "........."}));
    QRect geometry;
    {
        Window w(QLocale::c(), LawnFile, Window::Settings::Kept);
        w.form.show();
        w.child<QComboBox>("ComboPace")->setCurrentIndex(4);
        w.form.setMower(everyField());
        w.form.setFileChoosers([&](const QString&) { return garden; },
                               [](const QString&, const QString&) {
                                   return TForm1::SaveChoice{"out/saved.png",
                                                             TForm1::SavedPicture::MowedLawn};
                               });
        w.click("ButtonOpen");
        w.click("ButtonSave");
        QVERIFY(QFile::exists("out/saved.png"));
        w.child<QAction>("ActionZoom100")->trigger();
        w.form.setGeometry(QRect(QPoint(20, 30), w.form.size() + QSize(60, 40)));
        geometry = w.form.geometry();
        // The form's own fields are not kept.
        w.child<QLineEdit>("EditWidth")->setText("35");
        QVERIFY(w.form.close());
        QVERIFY(w.reports.isEmpty());
    }
    QStringList asked;
    {
        Window w(QLocale::c(), LawnFile, Window::Settings::Kept);
        QCOMPARE(w.child<QComboBox>("ComboPace")->currentIndex(), 4);
        QCOMPARE(w.form.pacer().pace(), 10000.0);
        QCOMPARE(w.form.geometry(), geometry);
        auto* view = w.child<LawnView>("Image1");
        QVERIFY(!view->fitting());
        QCOMPARE(view->scale(), 1.0);
        QCOMPARE(w.child<QLineEdit>("EditWidth")->text(), "20");
        QCOMPARE(w.form.lawnFile(), LawnFile);
        // The Mower... choice, taken as the dialog takes it: the mower
        // waits at its station.
        QVERIFY(w.form.mowerChoice() == everyField());
        QVERIFY(sameSetup(w.model().setup, readMowerChoice(everyField(), QLocale::c(), 20, 7)));
        QVERIFY(w.model().rule && w.model().cutter && w.model().grass.on());
        QCOMPARE(w.model().Mower.X, 6.0L);
        QCOMPARE(w.model().Mower.Y, 4.0L);
        QCOMPARE(w.child<LawnView>("Image1")->station(), QPoint(6, 4));
        const QList<QAction*> recent = w.child<QMenu>("MenuRecent")->actions();
        QCOMPARE(recent.first()->text(), "&1 garden.bmp");
        // Open and Save start in the folders they were in last.
        w.form.setFileChoosers([&](const QString& folder) { return asked << folder, QString(); },
                               [&](const QString& folder, const QString&) {
                                   return asked << folder, TForm1::SaveChoice{};
                               });
        w.click("ButtonOpen");
        w.click("ButtonSave");
        QCOMPARE(asked, (QStringList{QDir::current().absoluteFilePath("lawns"),
                                     QDir::current().absoluteFilePath("out")}));
        // A recent file opens from the menu.
        recent.first()->trigger();
        QCOMPARE(w.form.lawnFile(), garden);
        QCOMPARE(w.model().picture.width(), 9);

        // Restore defaults forgets it all, and says so at once.
        w.child<QAction>("ActionRestoreDefaults")->trigger();
        QVERIFY(QSettings().allKeys().isEmpty());
        QCOMPARE(w.child<QComboBox>("ComboPace")->currentIndex(), TForm1::DefaultPace);
        QVERIFY(view->fitting());
        QCOMPARE(w.child<QMenu>("MenuRecent")->actions().size(), 1); // "No files opened yet"
        QVERIFY(!w.child<QMenu>("MenuRecent")->actions().first()->isEnabled());
    }
    {
        Window w(QLocale::c(), LawnFile, Window::Settings::Kept);
        QCOMPARE(w.child<QComboBox>("ComboPace")->currentIndex(), TForm1::DefaultPace);
        QCOMPARE(w.form.pos(), QPoint(187, 108));
        QVERIFY(w.child<LawnView>("Image1")->fitting());
        QVERIFY(w.form.mowerChoice() == MowerChoice{});
        QVERIFY(!w.model().rule && !w.model().grass.on());
    }
}

void MainWindowTest::keptMowerChoiceThatNoLongerFits_data()
{
    QTest::addColumn<QVariant>("kept");
    QTest::addColumn<MowerChoice>("taken");
    QTest::addColumn<QString>("status");
    MowerChoice noStation = everyField();
    noStation.station.clear();
    noStation.hours.clear();
    MowerChoice farStation = everyField();
    farStation.station = "30, 3";
    QTest::newRow("station off this lawn")
        << keptMowerChoice(farStation) << noStation
        << "Left out of the kept Mower... choice: Charging station (x, y): \"30, 3\" is not a pixel "
           "of the 7 x 5 picture.";
    MowerChoice wide = everyField();
    wide.cutWidth = "30";
    MowerChoice noCutter = everyField();
    noCutter.cutWidth.clear();
    QTest::newRow("cutter wider than this lawn")
        << keptMowerChoice(wide) << noCutter
        << "Left out of the kept Mower... choice: Cut width (m): \"30\" is not a width no wider than "
           "the lawn (20 m).";
    MowerChoice twoWrong = wide;
    twoWrong.keepPercent = "200";
    MowerChoice noGrass = noCutter;
    noGrass.growth.clear();
    noGrass.tolerance.clear();
    noGrass.keepPercent.clear();
    QTest::newRow("two parts") << keptMowerChoice(twoWrong) << noGrass
                               << "Left out of the kept Mower... choice: Cut width (m): \"30\" is not "
                                  "a width no wider than the lawn (20 m). Keep (%): \"200\" is not a "
                                  "share from 0 to 100 %.";
    // A settings file written by hand, with the station's comma unquoted.
    MowerChoice byHand;
    byHand.station = "6, 4";
    byHand.growth = "4";
    QTest::newRow("written by hand")
        << QVariant(QVariantMap{{"station", QStringList{"6", "4"}}, {"growth", "4"}, {"edgePass", "false"}})
        << byHand << "Reset: the lawn as its file has it, the clock at 0";
    QTest::newRow("not a choice") << QVariant(QStringLiteral("lanes")) << MowerChoice{}
                                  << "Reset: the lawn as its file has it, the clock at 0";
}

// The window starts all the same, with what still fits, and says what it
// left out; the kept choice stays for a lawn it fits.
void MainWindowTest::keptMowerChoiceThatNoLongerFits()
{
    QFETCH(QVariant, kept);
    QFETCH(MowerChoice, taken);
    QFETCH(QString, status);
    QSettings().clear();
    KeptSettings().setMowerChoice(kept);
    Window w(QLocale::c(), LawnFile, Window::Settings::Kept);
    QVERIFY2(w.reports.isEmpty(), qPrintable(w.reports.join(u'|')));
    QVERIFY(w.form.mowerChoice() == taken);
    QVERIFY(sameSetup(w.model().setup, readMowerChoice(taken, QLocale::c(), 20, 7)));
    QCOMPARE(w.form.status(), status);
    QVERIFY(mowerChoiceFromKept(KeptSettings().mowerChoice()) == mowerChoiceFromKept(kept));
}

void MainWindowTest::recentFileThatIsGoneLeavesTheList()
{
    QSettings().clear();
    QVERIFY(writeLawn("kept.bmp", OpenLawn));
    KeptSettings kept;
    kept.addRecentFile("gone.bmp");
    kept.addRecentFile("kept.bmp");
    Window w(QLocale::c(), LawnFile, Window::Settings::Kept);
    auto* menu = w.child<QMenu>("MenuRecent");
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    QCOMPARE(entries, (QStringList{"&1 kept.bmp", "&2 gone.bmp", "", "&Clear list"}));
    menu->actions()[1]->trigger();
    QCOMPARE(w.reports.size(), 1);
    QVERIFY(w.reports[0].startsWith("Unable to open file"));
    QCOMPARE(kept.recentFiles(), QStringList{QDir::current().absoluteFilePath("kept.bmp")});
    QCOMPARE(w.form.lawnFile(), LawnFile);
}

void MainWindowTest::planningRunsOffTheWindowThread_data()
{
    QTest::addColumn<int>("milliseconds"); // the plan's length
    QTest::addColumn<bool>("cancel");
    QTest::newRow("short: no dialog") << 60 << false;
    QTest::newRow("long, cancelled") << 5000 << true;
}

void MainWindowTest::planningRunsOffTheWindowThread()
{
    QFETCH(int, milliseconds);
    QFETCH(bool, cancel);
    Window w;
    w.form.show();
    auto owned = std::make_unique<SlowPlan>(milliseconds);
    SlowPlan* plan = owned.get();
    w.model().rule = std::move(owned);

    // Meanwhile the window's event loop goes on; the dialog, once it shows,
    // is cancelled.
    int ticks = 0;
    bool dialogSeen = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        ++ticks;
        auto* dialog = w.form.findChild<QProgressDialog*>("WorkProgress");
        if (dialog && dialog->isVisible()) {
            dialogSeen = true;
            if (cancel)
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    watch.start(20);
    QElapsedTimer clock;
    clock.start();
    w.click("ButtonStart");
    const qint64 took = clock.elapsed();
    watch.stop();

    QVERIFY(!plan->onWindowThread);
    QCOMPARE(dialogSeen, milliseconds > ProgressDialogDelay.count());
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    QVERIFY(w.reports.isEmpty());
    QCOMPARE(w.caption("ButtonStart"), "Start");
    QVERIFY(w.enabled("ButtonReset"));
    if (cancel) {
        QVERIFY(took < milliseconds);
        QCOMPARE(w.form.status(), "Planning cancelled");
        QCOMPARE(w.model().Simulation.StepCount, 0u);
    } else {
        // Planned, the run went on and the rule had nothing to drive.
        QVERIFY(w.model().Simulation.Finished);
    }
}

void MainWindowTest::backgroundWorkRaisesHereWhatItRaised()
{
    QWidget parent;
    QVERIFY_THROWS_EXCEPTION(EDivByZero, runInBackground(&parent, "Work", [](const WorkProgress&) {
                                 throw EDivByZero();
                             }));
    // Told how far it is, the dialog follows; the work ends by itself.
    int told = 0;
    runInBackground(&parent, "Work", [&](const WorkProgress& progress) {
        for (int i = 0; i <= 400; ++i) {
            told += progress(i / 400.0);
            QThread::msleep(1);
        }
    });
    QCOMPARE(told, 401);
}

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
