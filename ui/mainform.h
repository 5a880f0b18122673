#pragma once

#include "core/model.h"
#include "ui/errorreport.h"
#include "ui/keptsettings.h"
#include "ui/mowersettings.h"
#include "ui/pacer.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AnalysisDialog;
class QCloseEvent;
class VideoRecorder;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class GrassScale;
class RunChart;

namespace Ui {
class TForm1;
}

// The main window: the lawn view on the left, the controls and readouts on
// the right, in the client area the form designs at 693 x 585; a menu bar
// above it and a status bar below. It owns the simulation model and drives
// it through the model's hooks. The handlers are the window's reactions to
// its controls; they raise the program's exceptions, and the window reports
// them where Qt called in, so that no exception crosses Qt's event dispatch.
//
// It keeps the recent files, the folders of Open and Save, the pace, the
// zoom, the Mower... choice and its own place in the user's settings
// (KeptSettings).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `box` replaces the standard error box (tests record the reports);
    // `locale` gives the fields' decimal separator; `lawnFile` is the lawn
    // picture the window starts with and Reset reloads.
    explicit TForm1(QWidget* parent = nullptr, ErrorReport::Box box = {},
                    const QLocale& locale = QLocale::system(),
                    const QString& lawnFile = DefaultLawnFile);
    ~TForm1() override;

    // The lawn read from the working folder when no other is named.
    static inline const QString DefaultLawnFile = QStringLiteral("area2.bmp");

    Model& model() { return model_; }
    ErrorReport& errorReport() { return errors_; }
    Pacer& pacer() { return pacer_; }
    // Where each run's seed comes from: the system's millisecond tick count
    // unless a test fixes it.
    void setTickCount(std::function<std::uint32_t()> tickCount);

    // What Save writes.
    // The grass-height picture only while the grass grows.
    enum class SavedPicture { MowedLawn, Heatmap, GrassHeight };
    struct SaveChoice {
        QString fileName; // empty: the user cancelled
        SavedPicture picture = SavedPicture::MowedLawn;
    };
    // Where the window asks for files: a file dialog each, unless a test
    // answers in its place. `folder` is where the dialog opens, `name` the
    // file name it suggests. An empty name means cancelled.
    using OpenChooser = std::function<QString(const QString& folder)>;
    using SaveChooser = std::function<SaveChoice(const QString& folder, const QString& name)>;
    void setFileChoosers(OpenChooser open, SaveChooser save);
    // Asks the user a yes-or-no question before something that cannot be
    // undone: a message box unless a test answers in its place.
    using Confirm = std::function<bool(const QString& title, const QString& question)>;
    void setConfirm(Confirm confirm);

    // What the view and the status bar say while there is no lawn.
    static inline const QString NoLawnMessage =
        QStringLiteral("No lawn: open one with File > Open lawn... (Ctrl+O)");

    // Where the window asks the metres a pixel a garden plan is drawn at,
    // `current` offered: a small dialog, unless a test answers in its
    // place. None: cancelled.
    using ResolutionChooser =
        std::function<std::optional<double>(const QString& fileName, double current)>;
    void setResolutionChooser(ResolutionChooser choose) { resolutionChooser_ = std::move(choose); }

    // The lawn file that Reset loads.
    const QString& lawnFile() const { return lawnFile_; }
    // Loads `fileName` as Reset loads the lawn, and makes it the lawn file;
    // when it cannot be read, nothing changes.
    void openLawn(const QString& fileName);
    // Writes the lawn as it is now, its heatmap or its grass heights (with
    // the batch's colours) into `fileName`: PNG or
    // BMP by its extension (any other is refused). A failed write leaves an
    // old file as it was.
    void savePicture(const QString& fileName, SavedPicture picture);
    // Save, with the dialog offering `suggested` first.
    void saveLawn(SavedPicture suggested);

    // What the mower drives and cuts with, and its battery: the Mower...
    // dialog's choice. The default (random, all empty) is the classic mower
    // with its two stamps and no battery.
    const MowerChoice& mowerChoice() const { return mowerChoice_; }
    // Takes a choice all or nothing: the model's rule (the lanes mower, or
    // none for random turns) and cutter (a disc, or none for the stamps) for
    // the next run, and the battery for the calendar readout. A choice that
    // cannot be read, or does not fit (a cutter wider than the lawn, a
    // calendar beyond its readout), raises EConvertError and changes nothing. An unchanged
    // rule and cutter are kept, so that a lanes route goes on where it was.
    // The choice taken is kept in the user's settings for the next start.
    void setMower(const MowerChoice& choice);

    // The choices of the pace, in simulated seconds per wall-clock second.
    static constexpr double Paces[] = {1, 10, 100, 1000, 10000, Pacer::AsFastAsPossible};
    static constexpr int DefaultPace = 2; // 100x

    void FormCreate();
    // Start and Stop as the button and the menu give them: a Start that
    // cannot start says why in the status bar instead.
    void startStopCommand();
    void ButtonStartClick();
    void ButtonResetClick();
    void ButtonOpenClick();
    void ButtonSaveClick();
    void ButtonMowerClick();
    // Simulation > Will it keep my lawn?...: the analysis dialog, asking
    // about the lawn file and the mower as they are when it starts.
    void showAnalysis();
    void ComboPaceChange();
    // (x, y) in picture pixels. The left button places the mower, the right
    // one the charging station.
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void EditWidthChange();
    void EditHeightChange();
    void EditSpeedChange();
    void Image2Click();
    void Label4Click();
    // The readouts: time, distance, heading, the mowed share, with a
    // battery the calendar time and the charges, and with a charging
    // station the state, the battery left and the calendar's day and time.
    // With grass the Kept readout and the grass view follow, at most every
    // GrassInterval during a run.
    void showTime();

    // True while a run is going on inside ButtonStartClick.
    bool running() const { return runDepth_ > 0; }

    // What the status bar says now.
    QString status() const;
    // Why Start cannot start now; empty when it can.
    QString whyNotStart() const;
    // The About box's text: the version and a short how-to.
    static QString aboutText();
    // Forgets the kept settings and goes back to the defaults, the Mower...
    // choice's included (File, Restore defaults asks first).
    void restoreDefaults();

    // Shortest and longest time between two screen updates during a run,
    // milliseconds: an update that comes within a frame of the last waits
    // for the frame's end.
    static constexpr int FrameInterval = 16;
    static constexpr int LongestFrame = 100;
    // How often a run's status tells the pace reached, milliseconds.
    static constexpr int StatusInterval = 500;
    // How often a run recolours the grass view and reads the Kept share,
    // milliseconds: each is a pass over the whole lawn.
    static constexpr int GrassInterval = 250;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs a handler for Qt and reports what it raised.
    template <class Handler>
    void guarded(Handler handler);
    void applyDesignedSizes();
    // The client area's layout: the view grows with the window, the column
    // on its right moves with the right edge, the row below with the bottom.
    void layOutClientArea();
    void connectHandlers();
    void connectMenus();
    void restoreKeptSettings();
    // The kept Mower... choice, after the lawn: a part that does not fit
    // this lawn any more is left out, and the status bar says which.
    void restoreMowerChoice();
    // The setup `choice` gives, checked as setMower checks it; changes nothing.
    MowerSetup checkedSetup(const MowerChoice& choice) const;
    // setMower without keeping the choice.
    void applyMower(const MowerChoice& choice);
    // The Kept readout and the grass view at the clock now; during a run
    // (`now` false) only when GrassInterval has passed since the last time.
    void showGrass(bool now);
    // The legend of the view shown: the lawn's colours or the grass's.
    void showLegend();
    // With a body, the lawn out of its reach from where the mower stands
    // and the edge band it leaves, laid over the view and named in the
    // legend; without one, nothing. For a new body, lawn, width or place.
    void showReach();
    void fillRecentMenu();
    void openRecent(const QString& fileName);
    // The zoom as the menu and the status bar show it.
    void showZoom();
    // The "top" and "bottom" labels beside the picture's shown edges.
    void followPicture(const QRect& shown);
    void showStatus(const QString& message);
    // The view's and the status bar's hint while there is no lawn.
    void showNoLawn();
    // The clock the pace holds: the calendar with a charging station, else
    // the mowing time.
    long double pacedClock() const;
    // The chart's kept share at the midnights passed since it last looked.
    void chartMidnights();
    // The mower's day in the chart's day strip: what it does now.
    void showDay();
    // The caption of Start, and Reset, Open and the Mower... dialog offered
    // or not, for a run going on or not.
    void showRunState(bool runningNow);
    // An update held back for the frame's end goes to the screen now.
    void deliverOwedUpdate();
    void fillPaces();
    // "Verdano Simulation", and the lawn file's name unless it is the default.
    void setCaption();
    // Loads the lawn picture from `fileName`, all or nothing.
    // A garden plan is drawn at `resolution` metres a pixel, its width
    // and station taken, the mower placed at its start.
    void loadLawn(const QString& fileName, double resolution);
    std::optional<double> askResolution(const QString& fileName, double current);
    // Reset, Open and the Mower... dialog are offered only while no run is
    // going on.
    void offerChanges(bool offered);
    // The readouts and what the steps painted, with the marker.
    void showRun();
    // The movement rule, if any, plans now what its next step would.
    void planAhead();
    // The marker at the mower's place and heading, and the pixels the cut
    // changed (none unless given), in one repaint.
    void showMower(LawnPicture::Rect changed = {0, 0, 0, 0});
    // The pacer's wait: handles events until `due`, or until the run stops
    // or needs to go on at once.
    void waitForStep(Pacer::TimePoint due);
    void wakeWaitingRun() { ++wakeUps_; }
    QString openChooser(const QString& folder);
    SaveChoice saveChooser(const QString& folder, const QString& name);

    std::unique_ptr<Ui::TForm1> ui;
    QLabel* zoomLabel_ = nullptr; // in the status bar
    GrassScale* grassScale_ = nullptr; // under the legend with the Grass height view
    QLabel* reachLegend_ = nullptr;    // under the legend with a body
    RunChart* chart_ = nullptr;         // in the View, Chart dock
    long long chartDay_ = 0;            // the last midnight the chart shows
    QLabel* recordingLabel_ = nullptr; // in the status bar while a video is recorded
    Model model_;
    ErrorReport errors_;
    QLocale locale_;
    std::function<std::uint32_t()> tickCount_;
    // The whole numbers the readouts show now (none before the first).
    struct Shown {
        std::optional<long long> time, path, angle, mowedTenths, calendar, charges;
        std::optional<long long> state, batteryPercent; // with a charging station
    } shown_;
    // The mower was set down by a click since the last reset; until then a
    // mower with a charging station stands at the station.
    bool placedByHand_ = false;
    // The Mower... dialog's choice as typed, while a click on the lawn is
    // awaited to put its charging station there (Pick on lawn).
    std::optional<MowerChoice> picking_;
    int runDepth_ = 0; // runs nested inside one another
    QTimer frame_;           // a screen update happened less than a frame ago
    bool updateOwed_ = false; // updates were held back until the frame ends
    QString lawnFile_;
    Pacer pacer_;
    std::uint64_t wakeUps_ = 0; // counts what ends a wait for a step early
    OpenChooser openChooser_;
    SaveChooser saveChooser_;
    Confirm confirm_;
    ResolutionChooser resolutionChooser_;
    double planResolution_ = 0.05; // metres a pixel: the last plan's
    SavedPicture suggestedPicture_ = SavedPicture::MowedLawn; // what Save offers first
    KeptSettings kept_;
    bool planning_ = false; // a plan is being made off the window's thread
    // The pace reached: the wall clock and the simulation's clock when the
    // status last told it.
    Pacer::TimePoint statusWall_{};
    long double statusTime_ = 0;
    QElapsedTimer grassClock_; // since the grass was last shown
    std::array<QString, 4> designedLegend_; // the lawn's colours and their meaning
    MowerChoice mowerChoice_;
    VideoRecorder* videoRecorder_; // Record video..., a child of the window
    AnalysisDialog* analysisDialog_ = nullptr; // a child of the window, made when first asked
};
