#include "ui/mainform.h"

#include "core/battery.h"
#include "core/bodyreach.h"
#include "core/clearancemap.h"
#include "core/errors.h"
#include "core/mowerday.h"
#include "core/readouts.h"
#include "core/trig.h"
#include "lawnio/gardenplan.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnpictures.h"
#include "ui/analysisdialog.h"
#include "ui/anchoredlayout.h"
#include "ui/backgroundwork.h"
#include "ui/daystrip.h"
#include "ui/grassscale.h"
#include "ui/localenumbers.h"
#include "ui/mowerdialog.h"
#include "ui/runchart.h"
#include "ui/slopeillustration.h"
#include "ui/videorecorder.h"
#include "ui_mainform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QSaveFile>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>

namespace {

const QString MowedLawnFilter = QStringLiteral("Mowed lawn (*.png *.bmp)");
const QString HeatmapFilter = QStringLiteral("Mow-count heatmap (*.png *.bmp)");
const QString GrassFilter = QStringLiteral("Grass height picture (*.png *.bmp)");

// What Save offers: the filter of each picture and the end of the name it
// suggests.
struct SaveOffer {
    TForm1::SavedPicture picture;
    const QString& filter;
    QString suffix;
};
const SaveOffer SaveOffers[] = {
    {TForm1::SavedPicture::MowedLawn, MowedLawnFilter, QStringLiteral("-mowed")},
    {TForm1::SavedPicture::Heatmap, HeatmapFilter, QStringLiteral("-heatmap")},
    {TForm1::SavedPicture::GrassHeight, GrassFilter, QStringLiteral("-grass")},
};

const SaveOffer& offerOf(TForm1::SavedPicture picture)
{
    for (const SaveOffer& offer : SaveOffers)
        if (offer.picture == picture)
            return offer;
    return SaveOffers[0];
}

// The one local file a drag carries; empty for anything else.
QString draggedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls()[0].isLocalFile())
        return {};
    return data->urls()[0].toLocalFile();
}

// "02:30:01 (1 charge)": the calendar time in the time readout's format and
// the charges in it.
QString calendarReadout(long double calendarSeconds, std::uint64_t charges)
{
    const QString unit = charges == 1 ? QStringLiteral("charge") : QStringLiteral("charges");
    return QString::fromStdString(timeReadout(calendarSeconds)) +
           QStringLiteral(" (%1 %2)").arg(charges).arg(unit);
}

// "100x", "real time": a pace as the pace selector names it.
QString paceName(double pace)
{
    if (pace == 1)
        return QStringLiteral("real time");
    if (pace == Pacer::AsFastAsPossible)
        return QStringLiteral("as fast as possible");
    return QString::number(pace, 'f', 0) + u'x';
}

// "Running at 100x", "Running as fast as possible".
QString runningAt(double pace)
{
    return pace == Pacer::AsFastAsPossible ? QStringLiteral("Running as fast as possible")
                                           : QStringLiteral("Running at ") + paceName(pace);
}

// "9500x": a pace reached, to two significant digits.
QString paceReached(double pace)
{
    if (!(pace > 0) || !std::isfinite(pace))
        return QStringLiteral("0x");
    const double digits = std::pow(10.0, std::max(0.0, std::floor(std::log10(pace)) - 1));
    return QString::number(std::round(pace / digits) * digits, 'f', pace < 10 ? 1 : 0) + u'x';
}

// The system's tick count in milliseconds, wrapping at 32 bits.
std::uint32_t millisecondTicks()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TForm1::TForm1(QWidget* parent, ErrorReport::Box box, const QLocale& locale,
               const QString& lawnFile)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), errors_(std::move(box)),
      locale_(locale), tickCount_(&millisecondTicks), lawnFile_(lawnFile)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/verdano.svg")));
    applyDesignedSizes();
    // The Grass height view's colour bar, under the legend it belongs to.
    grassScale_ = new GrassScale(ui->ClientArea);
    grassScale_->setObjectName(QStringLiteral("GrassScale"));
    grassScale_->setGeometry(485, 193, 200, 22);
    grassScale_->hide();
    // A body's colours, in the legend's last row, which the grass's colour
    // bar takes when shown.
    reachLegend_ = new QLabel(ui->ClientArea);
    reachLegend_->setObjectName(QStringLiteral("LabelReach"));
    reachLegend_->setTextFormat(Qt::RichText);
    reachLegend_->setText(
        QStringLiteral("<span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span> Out of reach"
                       "&nbsp;&nbsp; <span style=\"background-color:%2\">&nbsp;&nbsp;&nbsp;&nbsp;</span>"
                       " Edge band")
            .arg(QColor::fromRgb(outOfReachColor()).name(), QColor::fromRgb(edgeBandColor()).name()));
    reachLegend_->setToolTip(QStringLiteral(
        "With a body: lawn past a passage narrower than the body, which the mower never reaches, "
        "and the band along edges its cutter never reaches, left for the trimmer"));
    reachLegend_->setGeometry(492, 194, 218, 16);
    reachLegend_->hide();
    layOutClientArea();
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(QStringLiteral("LabelZoom"));
    zoomLabel_->setToolTip(QStringLiteral("The lawn's zoom: screen pixels for each picture pixel"));
    statusBar()->addPermanentWidget(zoomLabel_);
    // View, Chart: a dock beside the client area, hidden until asked for.
    chart_ = new RunChart(this);
    chart_->setObjectName(QStringLiteral("RunChart"));
    auto* dock = new QDockWidget(QStringLiteral("Chart"), this);
    dock->setObjectName(QStringLiteral("DockChart"));
    dock->setWidget(chart_);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    // Charts and the dock's title buttons stay out of the form's tab order.
    for (QWidget* w : dock->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
    dock->hide();
    QAction* chartAction = dock->toggleViewAction();
    chartAction->setObjectName(QStringLiteral("ActionChart"));
    chartAction->setText(QStringLiteral("&Chart"));
    chartAction->setStatusTip(QStringLiteral("The mowed share against the clock, and the kept "
                                             "share at each midnight"));
    ui->MenuView->addAction(chartAction);
    // The client area at the form's size, with the menu and status bars
    // around it, at the form's place on the screen.
    resize(sizeHint());
    move(187, 108);
    connect(ui->Image1, &LawnView::shownRectChanged, this, [this](const QRect& shown) {
        followPicture(shown);
        showZoom();
    });
    ui->Image1->setPicture(&model_.picture);
    ui->Image2->setPixmap(QPixmap::fromImage(slopeIllustration()));
    // The designed speed is written with a comma; in a locale that writes
    // a point it would be no number, and the program would start with an
    // error and no lawn.
    ui->EditSpeed->setText(designedSpeedText(locale_));
    fillPaces();
    setCaption();
    // Only a battery or a charging station has a calendar, and only a
    // station a state and a battery that drives the mower.
    ui->LabelCalendarStatic->hide();
    ui->LabelCalendar->hide();
    ui->LabelStateStatic->hide();
    ui->LabelState->hide();
    ui->LabelBatteryStatic->hide();
    ui->LabelBattery->hide();
    designedLegend_ = {ui->Label13->text(), ui->Label14->text(), ui->Label15->text(),
                       ui->Label16->text()};
    // Only grass that grows is kept or not.
    ui->LabelKeptStatic->hide();
    ui->LabelKept->hide();
    // A picture file dropped anywhere on the window opens as the lawn, also
    // over the fields, which would otherwise take its name as text.
    setAcceptDrops(true);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setAcceptDrops(false);
    setFileChoosers({}, {});
    setConfirm({});
    pacer_.setClock({}, [this](Pacer::TimePoint due) { waitForStep(due); });

    // The model's option flags follow the check boxes at every change.
    model_.hooks.slope = ui->CheckBoxSlope->isChecked();
    model_.hooks.fast = ui->CheckBoxFast->isChecked();
    connect(ui->CheckBoxSlope, &QCheckBox::toggled, this,
            [this](bool on) { model_.hooks.slope = on; });
    connect(ui->CheckBoxFast, &QCheckBox::toggled, this, [this](bool on) {
        model_.hooks.fast = on;
        wakeWaitingRun();
    });
    model_.hooks.startStop = [this] {
        const bool wasRunning = !model_.Simulation.Stopped;
        ButtonStartClick();
        // A finished lanes route ends the run: its last steps show, also in
        // fast mode, where the next refresh would have been thousands of
        // steps away.
        if (model_.Simulation.Finished)
            showRun();
        // A rule ends a run when its route is done; the classic mower when
        // it finds no free move.
        if (wasRunning)
            showStatus(model_.rule ? QStringLiteral("Route finished: Reset, or click on the lawn, "
                                                    "to plan a new route")
                                   : QStringLiteral("The mower is stuck: it found no free move"));
    };
    // Record video...: the run in progress, frame by frame as it shows.
    videoRecorder_ = new VideoRecorder(model_, errors_, this);
    addAction(videoRecorder_->action());
    ui->MenuSimulation->addAction(videoRecorder_->action());
    connect(ui->ButtonRecord, &QPushButton::clicked, videoRecorder_->action(), &QAction::trigger);
    recordingLabel_ = new QLabel(QStringLiteral("\u25CF Recording"), this);
    recordingLabel_->setObjectName(QStringLiteral("LabelRecording"));
    recordingLabel_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    recordingLabel_->setToolTip(QStringLiteral("A video of the run is being recorded"));
    recordingLabel_->hide();
    statusBar()->insertPermanentWidget(0, recordingLabel_);
    connect(videoRecorder_, &VideoRecorder::recordingChanged, this, [this](bool on) {
        recordingLabel_->setVisible(on);
        ui->ButtonRecord->setText(on ? QStringLiteral("Stop re&cording")
                                     : QStringLiteral("Re&cord video..."));
    });
    model_.hooks.refresh = [this] {
        showRun();
        videoRecorder_->refresh();
        QCoreApplication::processEvents();
        // Normal mode holds the steps to the pace; fast mode runs flat out,
        // and when it is switched off the count starts afresh.
        if (model_.hooks.fast)
            pacer_.restart();
        else
            pacer_.step(pacedClock());
    };

    frame_.setSingleShot(true);
    frame_.setInterval(FrameInterval);
    connect(&frame_, &QTimer::timeout, this, [this] {
        if (updateOwed_) {
            updateOwed_ = false;
            QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        }
    });

    // Connected only now, so that building the form fires no field change.
    connectHandlers();
    connectMenus();
    restoreKeptSettings();
    guarded([this] { FormCreate(); });
    restoreMowerChoice();
    showNoLawn();
    // After the lawn, whose size the zoom's limits depend on.
    if (const auto zoom = kept_.zoom()) {
        if (*zoom)
            ui->Image1->setScale(**zoom, QPointF(0, 0));
        else
            ui->Image1->setFit();
    }
    showZoom();
}

TForm1::~TForm1() = default;

void TForm1::setTickCount(std::function<std::uint32_t()> tickCount)
{
    tickCount_ = std::move(tickCount);
}

void TForm1::setConfirm(Confirm confirm)
{
    confirm_ = confirm ? std::move(confirm) : Confirm([this](const QString& title, const QString& question) {
        return QMessageBox::question(this, title, question,
                                     QMessageBox::Yes | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Yes;
    });
}

void TForm1::setFileChoosers(OpenChooser open, SaveChooser save)
{
    openChooser_ = open ? std::move(open)
                        : OpenChooser([this](const QString& folder) { return openChooser(folder); });
    saveChooser_ = save ? std::move(save)
                        : SaveChooser([this](const QString& folder, const QString& name) {
                              return saveChooser(folder, name);
                          });
}

template <class Handler>
void TForm1::guarded(Handler handler)
{
    // An error shown before goes once a handler works again (the fault
    // mended), unless the handler said something of its own.
    const QString before = status();
    try {
        handler();
        if (before.startsWith(QStringLiteral("Error: ")) && status() == before)
            statusBar()->clearMessage();
    } catch (const EAbort&) {
        // The user gave the work up: nothing to report. A route that was to
        // be planned again during a run is not there to drive.
        showStatus(QStringLiteral("Planning cancelled"));
        if (!model_.Simulation.Stopped) {
            ButtonStartClick();
            showStatus(QStringLiteral("Planning cancelled: the run stopped"));
        }
    } catch (const std::bad_alloc&) {
        // Its own message says nothing to a user.
        showStatus(QStringLiteral("Error: Out of memory."));
        errors_.report(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        showStatus(QStringLiteral("Error: ") + ErrorReport::sentence(message));
        errors_.report(message);
    }
}

void TForm1::fillPaces()
{
    for (const double pace : Paces)
        ui->ComboPace->addItem(paceName(pace), pace);
    ui->ComboPace->setCurrentIndex(DefaultPace);
    pacer_.setPace(Paces[DefaultPace]);
}

void TForm1::setCaption()
{
    const QString name = QFileInfo(lawnFile_).fileName();
    setWindowTitle(name == DefaultLawnFile ? QStringLiteral("Verdano Simulation")
                                           : QStringLiteral("Verdano Simulation - ") + name);
}

void TForm1::applyDesignedSizes()
{
    // Character heights are pixels, which a Designer font cannot hold; the
    // form keeps them as a "characterHeight" property. The form comes first
    // so that the children take its face.
    QList<QWidget*> widgets{this};
    widgets += findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const QVariant height = w->property("characterHeight");
        if (height.isValid()) {
            QFont font = w->font();
            font.setPixelSize(height.toInt());
            w->setFont(font);
        }
    }
    // Controls marked "autoSize" take the size of their caption in the face
    // we have, keeping their place.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("autoSize").toBool())
            w->resize(w->sizeHint());
}

void TForm1::layOutClientArea()
{
    // Laid out as the form places everything, at the form's size.
    QWidget* client = ui->ClientArea;
    const QSize designed = size();
    client->resize(designed);
    // The legend's text nearly touches the form's right edge: a wider window
    // first gives it a margin.
    constexpr int RightMargin = 12;
    auto* layout = new AnchoredLayout(client, designed, RightMargin);
    const QRect view = ui->Image1->geometry();
    ui->Image1->setDesignedSize(view.size());
    for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The labels of the picture's edges follow the picture instead.
        if (w == ui->Label6 || w == ui->Label7)
            continue;
        // The column on the right keeps together, the readouts at its foot
        // included; the slope's row below the view keeps its picture beside
        // its text.
        const bool slopeRow = w == ui->CheckBoxSlope || w == ui->Label5 || w == ui->Image2 ||
                              w == ui->Label8 || w == ui->Label9;
        AnchoredLayout::Anchors anchors;
        if (w == ui->Image1)
            anchors = AnchoredLayout::GrowRight | AnchoredLayout::GrowDown;
        else if (slopeRow)
            anchors = AnchoredLayout::MoveDown;
        else if (w->x() > view.right())
            anchors = AnchoredLayout::MoveRight;
        layout->add(w, anchors);
    }
}

void TForm1::followPicture(const QRect& shown)
{
    // Without a picture the labels mark the view's own edges.
    const QRect view = ui->Image1->geometry();
    const QRect picture = shown.isEmpty() ? QRect(QPoint(0, 0), view.size()) : shown;
    // As the form places them: "top" level with the picture's top, "bottom"
    // ending a little above its bottom; each only while its edge shows.
    constexpr int BottomAbove = 25; // the form's 521 - 496
    QLabel* top = ui->Label6;
    QLabel* bottom = ui->Label7;
    top->move(top->x(), view.top() + picture.top());
    top->setVisible(picture.top() >= 0);
    const int bottomEdge = view.top() + picture.top() + picture.height();
    bottom->move(bottom->x(), std::max(bottomEdge - BottomAbove, top->y() + top->height()));
    bottom->setVisible(picture.top() + picture.height() <= view.height());
}

void TForm1::showZoom()
{
    const LawnView* view = ui->Image1;
    const QString percent = QString::number(std::round(view->scale() * 1000) / 10) + QStringLiteral(" %");
    zoomLabel_->setText(view->fitting() ? QStringLiteral("Fit: ") + percent : percent);
    ui->ActionFit->setChecked(view->fitting());
    ui->ActionZoom100->setChecked(!view->fitting() && view->scale() == 1);
}

void TForm1::showStatus(const QString& message)
{
    statusBar()->showMessage(message);
}

QString TForm1::status() const
{
    return statusBar()->currentMessage();
}

void TForm1::connectMenus()
{
    const auto handle = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [this, handler] { guarded(handler); });
    };
    handle(ui->ActionOpen, [this] { ButtonOpenClick(); });
    handle(ui->ActionSaveLawn, [this] { saveLawn(SavedPicture::MowedLawn); });
    handle(ui->ActionSaveHeatmap, [this] { saveLawn(SavedPicture::Heatmap); });
    handle(ui->ActionRestoreDefaults, [this] {
        if (confirm_(QStringLiteral("Restore defaults"),
                     QStringLiteral("Forget the kept settings (the pace, the zoom, the recent "
                                    "files, the folders, the window's place) and go back to "
                                    "the classic mower: random turns, no battery, no charging "
                                    "station, no growth?")))
            restoreDefaults();
    });
    connect(ui->ActionQuit, &QAction::triggered, this, &QWidget::close);
    handle(ui->ActionStartStop, [this] { startStopCommand(); });
    handle(ui->ActionReset, [this] { ButtonResetClick(); });
    handle(ui->ActionMower, [this] { ButtonMowerClick(); });
    handle(ui->ActionAnalysis, [this] { showAnalysis(); });
    LawnView* view = ui->Image1;
    connect(ui->ActionGrassView, &QAction::toggled, this, [this, view](bool on) {
        if (on)
            guarded([this] { showGrass(true); });
        else
            view->setCover({});
        showLegend();
    });
    connect(ui->ActionFit, &QAction::triggered, this, [this, view] {
        view->setFit();
        kept_.setZoom(std::nullopt);
        showZoom();
    });
    connect(ui->ActionZoom100, &QAction::triggered, this, [this, view] {
        view->setScale(1);
        kept_.setZoom(1.0);
        showZoom();
    });
    connect(ui->ActionZoomIn, &QAction::triggered, this, [this, view] {
        view->zoomIn();
        kept_.setZoom(view->scale());
        showZoom();
    });
    connect(ui->ActionZoomOut, &QAction::triggered, this, [this, view] {
        view->zoomOut();
        kept_.setZoom(view->scale());
        showZoom();
    });
    connect(ui->ActionAbout, &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("About Verdano"), aboutText());
    });
    connect(ui->MenuRecent, &QMenu::aboutToShow, this, &TForm1::fillRecentMenu);
    fillRecentMenu();
}

void TForm1::fillRecentMenu()
{
    QMenu* menu = ui->MenuRecent;
    menu->clear();
    const QStringList files = kept_.recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QFileInfo(files[i]).fileName().replace(u'&', QStringLiteral("&&"));
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        action->setToolTip(files[i]);
        action->setStatusTip(files[i]);
        const QString file = files[i];
        connect(action, &QAction::triggered, this, [this, file] { guarded([&] { openRecent(file); }); });
    }
    if (files.isEmpty()) {
        menu->addAction(QStringLiteral("No files opened yet"))->setEnabled(false);
        return;
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("&Clear list"));
    clear->setObjectName(QStringLiteral("ActionClearRecent"));
    // The menu is filled again when it next shows: not now, from inside
    // one of its own actions.
    connect(clear, &QAction::triggered, this, [this] { kept_.clearRecentFiles(); });
}

void TForm1::openRecent(const QString& fileName)
{
    try {
        openLawn(fileName);
    } catch (const EFOpenError&) {
        // Gone or no picture any more: it leaves the list.
        kept_.removeRecentFile(fileName);
        throw;
    }
}

void TForm1::restoreKeptSettings()
{
    if (const std::optional<double> pace = kept_.pace()) {
        const auto* found = std::find(std::begin(Paces), std::end(Paces), *pace);
        if (found != std::end(Paces)) {
            ui->ComboPace->setCurrentIndex(static_cast<int>(found - std::begin(Paces)));
            pacer_.setPace(*pace);
        }
    }
    const QByteArray geometry = kept_.windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // The Mower... dialog's choice waits for the lawn: restoreMowerChoice.
}

void TForm1::restoreMowerChoice()
{
    const QVariant kept = kept_.mowerChoice();
    if (!kept.isValid())
        return;
    const MowerChoice choice = mowerChoiceFromKept(kept);
    try {
        applyMower(choice);
        return;
    } catch (const std::exception&) {
        // Taken part by part below.
    }
    // Each part on top of those taken before it; one that does not fit (a
    // station off this lawn, a cutter wider than it) is left out, and the
    // program starts all the same. The kept choice stays as it was, for a
    // lawn it fits.
    using Part = void (*)(MowerChoice& to, const MowerChoice& from);
    const Part parts[] = {
        [](MowerChoice& to, const MowerChoice& from) {
            to.strategy = from.strategy;
            to.laneAngleDegrees = from.laneAngleDegrees;
            to.laneOverlap = from.laneOverlap;
        },
        [](MowerChoice& to, const MowerChoice& from) { to.cutWidth = from.cutWidth; },
        [](MowerChoice& to, const MowerChoice& from) {
            to.batteryRun = from.batteryRun;
            to.batteryCharge = from.batteryCharge;
        },
        [](MowerChoice& to, const MowerChoice& from) { to.turnTime = from.turnTime; },
        [](MowerChoice& to, const MowerChoice& from) { to.slopeDrift = from.slopeDrift; },
        [](MowerChoice& to, const MowerChoice& from) { to.edgePass = from.edgePass; },
        [](MowerChoice& to, const MowerChoice& from) {
            to.station = from.station;
            to.hours = from.hours;
            to.startDay = from.startDay;
        },
        [](MowerChoice& to, const MowerChoice& from) {
            to.wayHome = from.wayHome;
            to.boundaryLawnOnTheLeft = from.boundaryLawnOnTheLeft;
            to.guide = from.guide;
            to.guideCorridor = from.guideCorridor;
            to.startPoints = from.startPoints;
        },
        [](MowerChoice& to, const MowerChoice& from) {
            to.growth = from.growth;
            to.tolerance = from.tolerance;
            to.keepPercent = from.keepPercent;
        },
    };
    MowerChoice taken = mowerChoice_;
    QStringList left;
    for (const Part part : parts) {
        MowerChoice next = taken;
        part(next, choice);
        if (next == taken)
            continue;
        try {
            applyMower(next);
            taken = next;
        } catch (const std::exception& e) {
            left << ErrorReport::sentence(QString::fromUtf8(e.what()));
        }
    }
    if (!left.isEmpty())
        showStatus(QStringLiteral("Left out of the kept Mower... choice: ") + left.join(u' '));
}

void TForm1::restoreDefaults()
{
    ui->ComboPace->setCurrentIndex(DefaultPace);
    ui->Image1->setFit();
    showZoom();
    if (isMaximized() || isFullScreen())
        showNormal();
    resize(sizeHint());
    applyMower(MowerChoice{});
    kept_.clear();
    fillRecentMenu();
    showStatus(QStringLiteral("Settings back to their defaults"));
}

QString TForm1::aboutText()
{
    return QStringLiteral(
               "Verdano %1\n\n"
               "A robotic lawn mower at work on a lawn picture: black is an obstacle, any "
               "other colour is lawn, and what the mower cut turns blue.\n\n"
               "Click on the lawn to place the mower, then press Start (F5). Open lawn... "
               "(Ctrl+O) loads another picture; Mower... chooses random turns or lanes, a "
               "cutter, a battery, a charging station and how fast the grass grows, whose "
               "height View, Grass height shows; Pace holds the run to so many simulated "
               "seconds a second. The wheel zooms the lawn about the pointer, the middle "
               "button drags it, and Ctrl+0 fits it into the window.")
        .arg(QStringLiteral(VERDANO_VERSION));
}

void TForm1::connectHandlers()
{
    connect(ui->ButtonStart, &QPushButton::clicked, this,
            [this] { guarded([this] { startStopCommand(); }); });
    connect(ui->ButtonReset, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonResetClick(); }); });
    connect(ui->ButtonOpen, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonOpenClick(); }); });
    connect(ui->ButtonSave, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonSaveClick(); }); });
    connect(ui->ButtonMower, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonMowerClick(); }); });
    connect(ui->ComboPace, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { ComboPaceChange(); }); });
    connect(ui->Image1, &LawnView::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                guarded([=, this] { Image1MouseDown(button, shift, x, y); });
            });
    connect(ui->EditWidth, &QLineEdit::textChanged, this,
            [this] { guarded([this] { EditWidthChange(); }); });
    connect(ui->EditHeight, &QLineEdit::textChanged, this,
            [this] { guarded([this] { EditHeightChange(); }); });
    connect(ui->EditSpeed, &QLineEdit::textChanged, this,
            [this] { guarded([this] { EditSpeedChange(); }); });
    ui->Image2->installEventFilter(this);
    ui->Label4->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui->Image2)
            guarded([this] { Image2Click(); });
        else if (watched == ui->Label4)
            guarded([this] { Label4Click(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    // The model's three objects exist with the form; the fields fill them.
    EditSpeedChange();
    EditWidthChange();
    EditHeightChange();
    ButtonResetClick();
}

QString TForm1::whyNotStart() const
{
    const LawnPicture& lawn = model_.picture;
    if (lawn.width() <= 0 || lawn.height() <= 0)
        return QStringLiteral("There is no lawn: open one with Open lawn...");
    const TMower& mower = model_.Mower;
    const auto onLawn = [](long double at, int size) {
        return std::isfinite(at) && std::nearbyint(at) >= 0 && std::nearbyint(at) < size;
    };
    if (!onLawn(mower.X, lawn.width()) || !onLawn(mower.Y, lawn.height()))
        return QStringLiteral("The mower is outside this lawn: click to place it");
    return {};
}

void TForm1::startStopCommand()
{
    if (model_.Simulation.Stopped) {
        if (const QString why = whyNotStart(); !why.isEmpty()) {
            showStatus(why);
            return;
        }
    }
    ButtonStartClick();
}

void TForm1::ButtonStartClick()
{
    TSimulation& simulation = model_.Simulation;
    if (!simulation.Stopped) {
        simulation.Stop();
        showRunState(false);
        return;
    }
    // Before anything changes: a plan that cannot be made leaves the window idle.
    planAhead();
    model_.random.seed(tickCount_());
    showRunState(true);
    pacer_.restart();
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(runDepth_);
    // Returns when the run has ended; whoever ended it restored the caption.
    try {
        simulation.Run();
    } catch (...) {
        // An error ends the run as Stop does, and the window says so.
        simulation.Stop();
        videoRecorder_->runEnded();
        showRunState(false);
        throw;
    }
    videoRecorder_->runEnded();
}

void TForm1::showRunState(bool runningNow)
{
    const QString caption = runningNow ? QStringLiteral("&Stop") : QStringLiteral("&Start");
    ui->ButtonStart->setText(caption);
    ui->ActionStartStop->setText(caption);
    offerChanges(!runningNow);
    if (runningNow) {
        statusWall_ = pacer_.now();
        statusTime_ = pacedClock();
        showStatus(model_.hooks.fast ? QStringLiteral("Running in fast mode")
                                     : runningAt(pacer_.pace()));
    } else {
        showStatus(QStringLiteral("Stopped"));
        showGrass(true);
        // The last state shows at once, not at the end of a frame.
        deliverOwedUpdate();
    }
}

void TForm1::deliverOwedUpdate()
{
    frame_.stop();
    if (updateOwed_) {
        updateOwed_ = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::HighEventPriority);
    }
}

void TForm1::offerChanges(bool offered)
{
    // A run always works on the picture loaded before it started, and with
    // the mower it started with.
    ui->ButtonReset->setEnabled(offered);
    ui->ButtonOpen->setEnabled(offered);
    ui->ButtonMower->setEnabled(offered);
    ui->ActionReset->setEnabled(offered);
    ui->ActionOpen->setEnabled(offered);
    ui->MenuRecent->setEnabled(offered);
    ui->ActionMower->setEnabled(offered);
}

void TForm1::planAhead()
{
    if (!model_.rule && !model_.setup.station)
        return;
    // A rule plans when it must, and a lanes route on a large lawn takes
    // seconds, which the user is shown here rather than as a stall in the
    // middle of the run: off the window's thread, with Cancel; so do the
    // distances to a charging station.
    if (model_.setup.station) {
        // Another lawn may have black where the station stands.
        checkStationOnLawn(model_.setup, mowerChoice_, model_.picture,
                           model_.Area.Width / model_.Area.PixelWidth);
    }
    planning_ = true;
    struct Planned {
        bool& planning;
        ~Planned() { planning = false; }
    } planned{planning_};
    const QString label = model_.rule ? QStringLiteral("Planning the route...")
                                      : QStringLiteral("Finding the ways home...");
    runInBackground(this, label, [this](const WorkProgress& progress) {
        model_.hooks.progress = progress;
        struct Forget {
            Hooks& hooks;
            ~Forget() { hooks.progress = {}; }
        } forget{model_.hooks};
        if (model_.setup.station)
            model_.Simulation.PrepareDay();
        if (model_.rule)
            model_.rule->Prepare(model_);
    });
}

void TForm1::showRun()
{
    showTime();
    // Only what the cut changed since the last time is painted.
    showMower(model_.picture.takeChanged());
    const Pacer::TimePoint wall = pacer_.now();
    if (!model_.Simulation.Stopped &&
        wall - statusWall_ >= std::chrono::milliseconds(StatusInterval)) {
        const double seconds = std::chrono::duration<double>(wall - statusWall_).count();
        const double reached = static_cast<double>(pacedClock() - statusTime_) / seconds;
        statusWall_ = wall;
        statusTime_ = pacedClock();
        showStatus(model_.hooks.fast
                       ? QStringLiteral("Running in fast mode, at %1").arg(paceReached(reached))
                       : QStringLiteral("%1, reached %2").arg(runningAt(pacer_.pace()), paceReached(reached)));
    }
}

void TForm1::showDay()
{
    const TSimulation& sim = model_.Simulation;
    const MowerDay& day = sim.Day();
    const double clock = static_cast<double>(sim.Clock());
    DayStrip* strip = chart_->dayStrip();
    if (!strip->samples().isEmpty() && strip->samples().last().clock == clock &&
        strip->samples().last().state == day.state())
        return; // nothing new since the last sample
    std::optional<double> battery;
    if (const std::optional<Battery>& b = model_.setup.battery)
        battery = static_cast<double>(std::clamp(day.charge() / (b->run * 60) * 100, 0.0L, 100.0L));
    strip->add({clock, day.state(), battery});
}

void TForm1::chartMidnights()
{
    if (!model_.grass.on() || !model_.grass.fits(model_.picture))
        return;
    // The kept share at each midnight passed since the last update, as the
    // grass stood then (a pixel cut since counts as just cut).
    const long long day = static_cast<long long>(std::floor(model_.Simulation.Clock() / 86400));
    if (day <= chartDay_)
        return;
    model_.grass.settle(model_);
    for (long long d = std::max(chartDay_ + 1, day - 100); d <= day; ++d) {
        const GrassReport report = model_.grass.report(model_.picture, 86400.0L * d);
        chart_->addKept(static_cast<int>(d), static_cast<double>(report.kept * 100));
    }
    chartDay_ = day;
}

long double TForm1::pacedClock() const
{
    // With a charging station the calendar goes on while the mower charges
    // and waits: the pace holds the calendar, as the readout shows it.
    return model_.setup.station ? model_.Simulation.Clock() : model_.Simulation.Time;
}

void TForm1::ButtonMowerClick()
{
    // What is wrong shows in the dialog, beside its field, never in the
    // error box that offers to end the program.
    const auto refusal = [](const auto& act) {
        try {
            act();
            return QString();
        } catch (const std::bad_alloc&) {
            return QStringLiteral("Out of memory.");
        } catch (const std::exception& e) {
            return ErrorReport::sentence(QString::fromUtf8(e.what()));
        }
    };
    // Opened again after Pick on lawn, with the choice as it was typed.
    const MowerChoice shown = picking_.value_or(mowerChoice_);
    picking_.reset();
    MowerDialog dialog(
        shown,
        [this, refusal](const MowerChoice& choice) {
            return refusal([&] { setMower(choice); });
        },
        [this, refusal](const MowerChoice& choice) {
            return refusal([&] { checkedSetup(choice); });
        },
        this);
    // A dialog is a window of its own, which does not take the form's face.
    dialog.setFont(font());
    if (dialog.exec() == MowerDialog::PickStation) {
        picking_ = dialog.choice();
        showStatus(QStringLiteral("Click on the lawn to put the charging station there "
                                  "(Mower... opens the dialog as it was)"));
    }
}

void TForm1::setMower(const MowerChoice& choice)
{
    applyMower(choice);
    kept_.setMowerChoice(keptMowerChoice(choice));
}

MowerSetup TForm1::checkedSetup(const MowerChoice& choice) const
{
    const MowerSetup setup =
        readMowerChoice(choice, locale_, model_.Area.Width, model_.Area.PixelWidth);
    if (setup.battery) {
        const long double time = model_.Simulation.Time;
        try {
            const std::uint64_t charges = batteryCharges(time, *setup.battery);
            calendarReadout(calendarTime(time, charges, *setup.battery), charges);
        } catch (const Exception& e) {
            throw EConvertError(std::string("Battery: the calendar of the time so far is "
                                            "beyond its readout (") +
                                e.what() + ")");
        }
    }
    checkStationOnLawn(setup, choice, model_.picture, model_.Area.Width / model_.Area.PixelWidth);
    return setup;
}

void TForm1::applyMower(const MowerChoice& choice)
{
    // Every value is read and checked before anything changes, the cutter
    // against the lawn and the battery against the calendar readout at the
    // time so far: a refused choice leaves the mower, the dialog's texts and
    // the readouts as they were.
    const MowerSetup setup = checkedSetup(choice);
    const bool newStation = setup.station != model_.setup.station;
    // A station, working hours or a growth of their own give the run so far
    // a calendar and a grass it never had: it starts afresh.
    const bool newDay = newStation || setup.hours.text() != model_.setup.hours.text() ||
                        setup.startDay != model_.setup.startDay ||
                        setup.growth != model_.setup.growth ||
                        setup.tolerance != model_.setup.tolerance;
    const bool ran = model_.Simulation.StepCount > 0 || model_.Simulation.Time > 0;
    fitMowerSetup(model_, setup);
    mowerChoice_ = choice;
    const bool battery = model_.setup.battery.has_value();
    const bool station = model_.setup.station.has_value();
    ui->LabelCalendarStatic->setVisible(battery || station);
    ui->LabelCalendar->setVisible(battery || station);
    ui->LabelStateStatic->setVisible(station);
    ui->LabelState->setVisible(station);
    ui->LabelBatteryStatic->setVisible(station && battery);
    ui->LabelBattery->setVisible(station && battery);
    const bool grows = model_.grass.on();
    ui->LabelKeptStatic->setVisible(grows);
    ui->LabelKept->setVisible(grows);
    ui->ActionGrassView->setEnabled(grows);
    showLegend();
    chart_->showDayStrip(station);
    ui->Image1->setStation(station ? std::optional<QPoint>(QPoint(
                                         static_cast<int>(model_.setup.station->x),
                                         static_cast<int>(model_.setup.station->y)))
                                   : std::nullopt);
    // A mower not set down by hand since the reset lives at the station.
    if (newStation && station && !placedByHand_) {
        model_.Simulation.PlaceAtStation();
        showMower();
    }
    showReach();
    shown_.calendar.reset();
    shown_.charges.reset();
    shown_.state.reset();
    shown_.batteryPercent.reset();
    // The choice is taken: a readout that fails now is not the dialog's.
    if (newDay && ran) {
        guarded([this] {
            loadLawn(lawnFile_, planResolution_);
            showStatus(QStringLiteral("A new charging station, hours or growth: the lawn as its "
                                      "file has it, the clock at 0"));
        });
        return;
    }
    guarded([this] { showTime(); });
}

void TForm1::ButtonResetClick()
{
    loadLawn(lawnFile_, planResolution_);
    showStatus(QStringLiteral("Reset: the lawn as its file has it, the clock at 0"));
}

void TForm1::showAnalysis()
{
    if (!analysisDialog_) {
        analysisDialog_ = new AnalysisDialog(this);
        analysisDialog_->setAsker([this] {
            return windowQuestion(lawnFile_, mowerChoice_, locale_, model_.Area.Width,
                                  model_.Mower.Speed, ui->CheckBoxSlope->isChecked());
        });
    }
    analysisDialog_->ask();
    analysisDialog_->show();
    analysisDialog_->raise();
    analysisDialog_->activateWindow();
}

void TForm1::loadLawn(const QString& fileName, double resolution)
{
    // Read in full before anything changes: a missing or unreadable file
    // leaves the picture, the sizes, the clock and the readouts as they were.
    std::optional<PlanPicture> plan;
    LawnPicture lawn;
    if (isPlanFileName(fileName)) {
        plan = rasterisePlan(readGardenPlan(fileName), resolution, fileName);
        lawn = std::move(plan->picture);
    } else {
        lawn = loadLawnPicture(fileName);
    }
    // The heatmap that Save offers needs the stamps' counts.
    lawn.keepMowCounts();
    // A lanes route is planned afresh for the new picture, even one of the
    // old size that no step of the old route was driven on.
    model_.setPicture(std::move(lawn));
    ui->Image1->fitToPicture();
    model_.Simulation.Reset();
    chart_->clear();
    chartDay_ = 0;
    placedByHand_ = false;
    if (plan) {
        ui->EditWidth->setText(locale_.toString(static_cast<double>(plan->width), 'g', 15));
        if (plan->station) {
            MowerChoice choice = mowerChoice_;
            choice.station = stationText(static_cast<int>(plan->station->x),
                                         static_cast<int>(plan->station->y));
            applyMower(choice);
        }
    }
    if (model_.setup.station)
        model_.Simulation.PlaceAtStation();
    showTime();
    showMower();
    showReach();
    if (plan && plan->start)
        Image1MouseDown(Qt::LeftButton, {}, static_cast<int>(plan->start->x),
                        static_cast<int>(plan->start->y));
}

void TForm1::showNoLawn()
{
    const bool none = model_.picture.width() <= 0 || model_.picture.height() <= 0;
    ui->Image1->setMessage(none ? NoLawnMessage : QString());
    if (none)
        showStatus(NoLawnMessage);
}

void TForm1::openLawn(const QString& fileName)
{
    double resolution = planResolution_;
    if (isPlanFileName(fileName)) {
        const std::optional<double> chosen =
            resolutionChooser_ ? resolutionChooser_(fileName, resolution)
                               : askResolution(fileName, resolution);
        if (!chosen)
            return;
        resolution = *chosen;
    }
    loadLawn(fileName, resolution);
    planResolution_ = resolution;
    showNoLawn();
    lawnFile_ = fileName;
    setCaption();
    kept_.addRecentFile(fileName);
    showStatus(QStringLiteral("%1: %2 x %3 pixels")
                   .arg(QFileInfo(fileName).fileName())
                   .arg(model_.picture.width())
                   .arg(model_.picture.height()));
}

std::optional<double> TForm1::askResolution(const QString& fileName, double current)
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ResolutionDialog"));
    dialog.setWindowTitle(QStringLiteral("Open plan"));
    dialog.setLabelText(QStringLiteral("Draw %1 at metres a pixel:").arg(QFileInfo(fileName).fileName()));
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setDoubleDecimals(3);
    dialog.setDoubleRange(0.001, 10);
    dialog.setDoubleValue(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.doubleValue();
}

void TForm1::ButtonOpenClick()
{
    // Where the last Open was, else beside the lawn.
    QString folder = kept_.openFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QFileInfo(lawnFile_).absolutePath();
    const QString fileName = openChooser_(folder);
    if (fileName.isEmpty())
        return;
    kept_.setOpenFolder(QFileInfo(fileName).absolutePath());
    openLawn(fileName);
}

void TForm1::ButtonSaveClick()
{
    saveLawn(SavedPicture::MowedLawn);
}

void TForm1::saveLawn(SavedPicture suggested)
{
    if (model_.picture.width() <= 0 || model_.picture.height() <= 0)
        throw EFCreateError("There is no lawn to save");
    // Where the last Save was, else beside the lawn file, unless that folder
    // is not ours to write in (the installed sample garden).
    QString folder = kept_.saveFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        folder = QFileInfo(lawnFile_).absolutePath();
    if (!QFileInfo(folder).isWritable())
        folder = QDir::homePath();
    const QString base = QFileInfo(lawnFile_).completeBaseName();
    suggestedPicture_ = suggested;
    const SaveChoice choice =
        saveChooser_(folder, base + offerOf(suggested).suffix + QStringLiteral(".png"));
    if (choice.fileName.isEmpty())
        return;
    savePicture(choice.fileName, choice.picture);
    kept_.setSaveFolder(QFileInfo(choice.fileName).absolutePath());
    showStatus(QStringLiteral("Saved ") + QFileInfo(choice.fileName).fileName());
}

void TForm1::savePicture(const QString& fileName, SavedPicture picture)
{
    const char* format = pictureFormat(fileName);
    if (!format)
        throw EFCreateError("Unable to save " + quoted(fileName) +
                            ": pictures are saved as PNG or BMP, by a name ending in .png or .bmp");
    QImage image;
    if (picture == SavedPicture::Heatmap) {
        const std::string title = QFileInfo(lawnFile_).fileName().toStdString() +
                                  ": times mowed, " +
                                  std::to_string(model_.Simulation.StepCount) + " steps, " +
                                  timeReadout(model_.Simulation.Time);
        image = heatmapImage(model_.picture, title,
                             model_.cutter ? MowCounts::Passes : MowCounts::Stamps);
    } else if (picture == SavedPicture::GrassHeight) {
        if (!model_.grass.on())
            throw EFCreateError("Unable to save " + quoted(fileName) +
                                ": the grass does not grow (give a growth in Mower...)");
        image = grassImage(model_);
    } else {
        image = mowedImage(model_.picture);
    }
    // QImage tells a failed allocation by being null.
    if (image.isNull())
        throw std::bad_alloc();

    // Written under a temporary name that replaces the file only when complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError("Unable to create file " + quoted(fileName) + ": " +
                            file.errorString().toStdString());
    if (const std::optional<QString> reason = writePicture(file, image, format))
        throw EFCreateError("Unable to write file " + quoted(fileName) + ": " +
                            reason->toStdString());
}

QString TForm1::openChooser(const QString& folder)
{
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    QFileDialog dialog(this, QStringLiteral("Open lawn"), folder);
    dialog.setObjectName(QStringLiteral("OpenLawnDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Pictures and garden plans (") + patterns.join(u' ') +
                               QStringLiteral(" *.geojson *.json)"),
                           QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

TForm1::SaveChoice TForm1::saveChooser(const QString& folder, const QString& name)
{
    QFileDialog dialog(this, QStringLiteral("Save"), folder);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The grass heights only while the grass grows.
    QStringList filters;
    for (const SaveOffer& offer : SaveOffers)
        if (offer.picture != SavedPicture::GrassHeight || model_.grass.on())
            filters << offer.filter;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectNameFilter(offerOf(suggestedPicture_).filter);
    dialog.selectFile(name);
    // The suggested name follows the choice, unless the user typed another.
    QString base = QFileInfo(name).completeBaseName();
    for (const SaveOffer& offer : SaveOffers)
        if (base.endsWith(offer.suffix)) {
            base.chop(offer.suffix.size());
            break;
        }
    const auto nameOf = [&base](const SaveOffer& offer) {
        return base + offer.suffix + QStringLiteral(".png");
    };
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        const QStringList chosen = dialog.selectedFiles();
        const QString current = chosen.isEmpty() ? QString() : QFileInfo(chosen[0]).fileName();
        bool suggestedName = current.isEmpty();
        for (const SaveOffer& offer : SaveOffers)
            suggestedName = suggestedName || current == nameOf(offer);
        if (!suggestedName)
            return;
        for (const SaveOffer& offer : SaveOffers)
            if (offer.filter == filter)
                dialog.selectFile(nameOf(offer));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    SavedPicture picture = SavedPicture::MowedLawn;
    for (const SaveOffer& offer : SaveOffers)
        if (offer.filter == dialog.selectedNameFilter())
            picture = offer.picture;
    return {dialog.selectedFiles().constFirst(), picture};
}

void TForm1::ComboPaceChange()
{
    const int index = ui->ComboPace->currentIndex();
    if (index >= 0 && index < static_cast<int>(std::size(Paces))) {
        pacer_.setPace(Paces[index]);
        kept_.setPace(Paces[index]);
    }
    // A run waiting for its next step goes on at the new pace.
    wakeWaitingRun();
}

void TForm1::waitForStep(Pacer::TimePoint due)
{
    // The run waits inside the event loop: a single-shot timer wakes it at
    // the step's due time, so the wait costs no processor time, and
    // meanwhile the window repaints and takes clicks. Stop, a new pace or
    // fast mode end the wait at once.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    const std::uint64_t wakeUps = wakeUps_;
    while (!model_.Simulation.Stopped && wakeUps_ == wakeUps) {
        const auto left = due - Pacer::Clock::now();
        if (left <= Pacer::Clock::duration::zero())
            return;
        wake.start(std::chrono::ceil<std::chrono::milliseconds>(left));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TForm1::showMower(LawnPicture::Rect changed)
{
    const TMower& mower = model_.Mower;
    ui->Image1->showStep(changed.left, changed.top, changed.width, changed.height,
                         QPointF(static_cast<double>(mower.X), static_cast<double>(mower.Y)),
                         static_cast<double>(mower.Angle));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // One local file, and only when a lawn may be opened (not during a run
    // or while a plan is made).
    if (ui->ButtonOpen->isEnabled() && !planning_ && !draggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString fileName = draggedFile(event->mimeData());
    if (!ui->ButtonOpen->isEnabled() || planning_ || fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: the drag's source waits for its end,
    // and an error box would hold it.
    QTimer::singleShot(0, this, [this, fileName] {
        if (ui->ButtonOpen->isEnabled() && !planning_)
            guarded([&] { openLawn(fileName); });
    });
}

void TForm1::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (picking_ && model_.Simulation.Stopped) {
        // The click that Pick on lawn waits for puts the station there, and
        // the dialog opens again (once this press is over) to say whether
        // it fits; it places no mower.
        picking_->station = stationText(x, y);
        QTimer::singleShot(0, this, [this] { guarded([this] { ButtonMowerClick(); }); });
        return;
    }
    if (button == Qt::RightButton) {
        // The charging station goes where the right button was pressed,
        // with the mower's other choices, and like them not during a run.
        if (!model_.Simulation.Stopped)
            return;
        MowerChoice choice = mowerChoice_;
        choice.station = stationText(x, y);
        setMower(choice);
        return;
    }
    // A body that does not fit there is refused before anything changes.
    model_.placeMower(x, y);
    placedByHand_ = true;
    showReach();
    // The stamps show at the next event processing.
    ui->Image1->update();
    showMower();
    if (model_.rule) {
        // A mower that drives by a plan is set down where it was placed and
        // cuts there, without a random step; during a run its route is
        // planned again from there at once.
        model_.Mower.Cut();
        if (!model_.Simulation.Stopped)
            planAhead();
    } else {
        model_.Mower.Move();
    }
    showMower();
    // The cut and any blocked tries show in the readouts at once.
    showTime();
}

void TForm1::EditWidthChange()
{
    model_.Area.Width = textToFloat(ui->EditWidth->text(), locale_);
    showReach();
}

void TForm1::EditHeightChange()
{
    model_.Area.Height = textToFloat(ui->EditHeight->text(), locale_);
}

void TForm1::EditSpeedChange()
{
    model_.Mower.Speed = textToFloat(ui->EditSpeed->text(), locale_);
}

void TForm1::Image2Click() {}

void TForm1::Label4Click() {}

void TForm1::showTime()
{
    // Normal mode shows every step, tens of thousands a second, and most
    // steps change no readout: each is written out only when the whole
    // number it shows changed. The order, and the error a readout beyond 64
    // bits raises, stay those of writing them all.
    const auto changed = [](std::optional<long long>& shown, long long now) {
        const bool differs = shown != now;
        shown = now;
        return differs;
    };
    const TMower& mower = model_.Mower;
    if (changed(shown_.time, roundReadout(model_.Simulation.Time)))
        ui->LabelTime->setText(QString::fromStdString(timeReadout(model_.Simulation.Time)));
    if (changed(shown_.path, roundReadout(mower.Path)))
        ui->LabelPath->setText(QString::fromStdString(pathReadout(mower.Path)));
    if (changed(shown_.angle, angleReadoutDegrees(mower.Angle)))
        ui->LabelAngle->setText(QString::fromStdString(angleReadout(mower.Angle)));
    const double coverage = static_cast<double>(model_.picture.coverage());
    if (changed(shown_.mowedTenths, mowedTenths(coverage))) {
        ui->LabelMowed->setText(mowedReadout(coverage, locale_));
        chart_->addCoverage(static_cast<double>(pacedClock() / 3600), coverage * 100);
    }
    if (model_.setup.station) {
        // The mower's day: its state, its battery and the calendar's day
        // and time.
        const TSimulation& sim = model_.Simulation;
        const MowerDay& day = sim.Day();
        // Between runs, a mower about to go out that has not left the
        // station is at the station.
        const bool home = sim.Stopped && day.state() == MowerState::GoingOut &&
                          mower.X == static_cast<long double>(model_.setup.station->x) &&
                          mower.Y == static_cast<long double>(model_.setup.station->y);
        const long long state = home ? -1 : static_cast<long long>(day.state());
        if (changed(shown_.state, state))
            ui->LabelState->setText(home ? QStringLiteral("at the station")
                                         : QString::fromUtf8(mowerStateName(day.state())));
        if (const std::optional<Battery>& battery = model_.setup.battery) {
            const long long percent = roundReadout(day.charge() / (battery->run * 60) * 100);
            if (changed(shown_.batteryPercent, percent))
                ui->LabelBattery->setText(locale_.toString(percent) + QStringLiteral(" %"));
        }
        const long double clock = sim.Clock();
        if (changed(shown_.calendar, static_cast<long long>(std::floor(clock / 60))))
            ui->LabelCalendar->setText(QString::fromStdString(calendarReadout(clock)));
        showDay();
    } else if (model_.setup.battery) {
        const Battery& battery = *model_.setup.battery;
        const long double time = model_.Simulation.Time;
        const std::uint64_t charges = batteryCharges(time, battery);
        const long double calendar = calendarTime(time, charges, battery);
        const bool calendarChanged = changed(shown_.calendar, roundReadout(calendar));
        if (changed(shown_.charges, static_cast<long long>(charges)) || calendarChanged)
            ui->LabelCalendar->setText(calendarReadout(calendar, charges));
    }
    showGrass(model_.Simulation.Stopped);
    chartMidnights();
    FrameExtras shown;
    if (ui->Image1->covered())
        shown.cover = ui->Image1->cover();
    shown.station = ui->Image1->station();
    if (ui->LabelCalendar->isVisibleTo(this))
        shown.calendar = ui->LabelCalendar->text();
    videoRecorder_->setShown(shown);
}

void TForm1::showLegend()
{
    // The grass's colours go from light green (just cut) through deep
    // green (at the tolerance) and yellow to red.
    static const std::array<QString, 4> grassLegend = {
        QStringLiteral("GREEN"), QStringLiteral("Kept (light: just cut)"), QStringLiteral("RED"),
        QStringLiteral("Too long (red: 2x the tolerance)")};
    const bool grass = ui->ActionGrassView->isEnabled() && ui->ActionGrassView->isChecked();
    const std::array<QString, 4>& texts = grass ? grassLegend : designedLegend_;
    QLabel* const labels[] = {ui->Label13, ui->Label14, ui->Label15, ui->Label16};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        labels[i]->setText(texts[i]);
        if (labels[i]->property("autoSize").toBool())
            labels[i]->resize(labels[i]->sizeHint());
    }
    // The grass's colours as swatches, with the colour bar in millimetres.
    grassScale_->setVisible(grass);
    reachLegend_->setVisible(!grass && ui->Image1->overlaid());
    if (grass) {
        const long double tolerance = model_.grass.tolerance();
        grassScale_->setTolerance(static_cast<double>(tolerance));
        const auto swatch = [](QLabel* label, unsigned colour) {
            QPixmap pixmap(label->width() - 6, label->height() - 4);
            pixmap.fill(QColor::fromRgb(colour));
            label->setPixmap(pixmap);
        };
        swatch(ui->Label13, grassColor(tolerance, tolerance));
        swatch(ui->Label15, grassColor(2 * tolerance, tolerance));
    }
}

void TForm1::showReach()
{
    LawnView* view = ui->Image1;
    QImage overlay;
    if (model_.setup.bodyWidth && model_.picture.width() > 0 && model_.picture.height() > 0) {
        // From the pixel the mower stands on; its whole run stays in the
        // lawn connected to it, so a run changes nothing here.
        const long double mx = model_.Mower.X, my = model_.Mower.Y;
        const long long x = std::isfinite(mx) ? trig::roundToInt(mx) : -1;
        const long long y = std::isfinite(my) ? trig::roundToInt(my) : -1;
        try {
            // A mower not yet set down where its body fits (the corner a new
            // window leaves it in) reaches nothing yet: nothing to show.
            if (model_.clearance()->fits(x, y))
                overlay = reachOverlay(bodyReach(model_, x, y));
        } catch (const std::exception&) {
            // A lawn too large for its reach in memory, or a width that is no
            // number yet: the view shows the lawn alone.
            overlay = QImage();
        }
    }
    view->setOverlay(overlay);
    showLegend();
}

void TForm1::showGrass(bool now)
{
    LawnView* view = ui->Image1;
    if (!model_.grass.on() || !model_.grass.fits(model_.picture)) {
        if (view->covered())
            view->setCover({});
        return;
    }
    if (!now && grassClock_.isValid() && grassClock_.elapsed() < GrassInterval)
        return;
    grassClock_.start();
    const GrassReport report = grassReport(model_);
    ui->LabelKept->setText(mowedReadout(static_cast<double>(report.kept), locale_));
    if (ui->ActionGrassView->isChecked())
        view->setCover(grassImage(model_));
}

bool TForm1::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || model_.Simulation.Stopped)
        return QMainWindow::event(event);
    // During a run the screen follows at most once a frame. Refreshes come
    // far more often than a screen shows frames (fast mode refreshes every
    // 2000 steps, a fraction of a millisecond apart), and painting the lawn
    // and readouts and handing them to the display can cost as much as those
    // steps. Qt gathers every change in the window into one update request;
    // one that comes within a frame of the last waits for the frame's end,
    // so the last refresh of a run always reaches the screen.
    if (frame_.isActive()) {
        updateOwed_ = true;
        return true;
    }
    QElapsedTimer painting;
    painting.start();
    const bool handled = QMainWindow::event(event);
    // Where the display is slow (a remote or virtual X server) the frames
    // grow longer, so that the screen takes at most a tenth of the run; but
    // never so long that a change waits for the screen more than a glance.
    // (A paint that waited for a stalled display says nothing of the next.)
    const auto paintMs = static_cast<int>(painting.nsecsElapsed() / 1000000);
    frame_.start(std::clamp(9 * paintMs, FrameInterval, LongestFrame));
    return handled;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    kept_.setWindowGeometry(saveGeometry());
    // The wheel's zoom too, which is kept only here: a drag changes it
    // every few pixels.
    const LawnView* view = ui->Image1;
    kept_.setZoom(view->fitting() ? std::nullopt : std::optional<double>(view->scale()));
    // From now on errors go to standard error only: a box's event loop
    // would return at once once the application is ending.
    errors_.setEnding();
    if (running() || planning_) {
        // The run goes on with the window open; the application leaves its
        // event loop as soon as the Start handler returns.
        event->ignore();
        QCoreApplication::exit(0);
        return;
    }
    event->accept();
}
