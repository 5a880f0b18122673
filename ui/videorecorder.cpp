/*
 * Records the running model as a video, started and stopped by one menu action. toggle() asks for
 * a file and start() opens it and writes the first frame; after that refresh() adds frames no
 * faster than the video's rate, until runEnded() adds a last one and closes the file. The writer
 * held in writer_ exists only during a recording, and finish() and fail() are the two ways back to
 * idle. The lawn and frame sizes are fixed at the start, since a video cannot change size midway.
 */
#include "ui/videorecorder.h"

#include "core/model.h"
#include "lawnio/lawnframe.h"
#include "ui/errorreport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <chrono>

VideoRecorder::VideoRecorder(const Model& model, ErrorReport& errors, QWidget* window)
    : QObject(window), model_(model), errors_(errors), window_(window),
      action_(new QAction(QStringLiteral("Record video..."), this))
{
    action_->setObjectName(QStringLiteral("ActionRecordVideo"));
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    action_->setStatusTip(QStringLiteral("Record the run as an MP4 video until it ends"));
    connect(action_, &QAction::triggered, this, [this] { toggle(); });
    // Empty functions install the defaults: the file dialog and the steady clock.
    setFileChooser({});
    setClock({});
}

VideoRecorder::~VideoRecorder()
{
    // The window, and its error report, are going: a video that cannot be
    // finished is left as ffmpeg could not write it.
    if (recording()) {
        // An exception must not leave a destructor, so it ends in the log. No recordingChanged is
        // emitted here, unlike in finish().
        try {
            writer_->finish();
        } catch (const VideoError& e) {
            ErrorReport::standardLog(QString::fromStdString(e.what()));
        }
    }
}

void VideoRecorder::setFileChooser(FileChooser chooser)
{
    if (!chooser)
        chooser = [this] {
            QString name = QFileDialog::getSaveFileName(window_, QStringLiteral("Record video"),
                                                        QDir::currentPath(),
                                                        QStringLiteral("MP4 video (*.mp4)"));
            // "run" becomes "run.mp4", while "run.v2" already has a suffix and stays. A cancelled
            // dialog gives an empty name, which toggle() takes as no recording.
            if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
                name += QStringLiteral(".mp4");
            return name;
        };
    chooser_ = std::move(chooser);
}

void VideoRecorder::setClock(Clock clock)
{
    if (!clock)
        clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    clock_ = std::move(clock);
}

void VideoRecorder::toggle()
{
    // Stopping by hand goes the same way as the end of a run, so the video closes on the state
    // shown at that moment.
    if (recording()) {
        runEnded();
        return;
    }
    // The dialog holds the run, as the window's other dialogs do.
    const QString name = chooser_();
    if (name.isEmpty())
        return;
    try {
        start(name);
    } catch (const VideoError& e) {
        errors_.report(QString::fromStdString(e.what()));
    }
}

void VideoRecorder::start(const QString& fileName)
{
    finish();
    const LawnPicture& picture = model_.picture;
    lawnSize_ = videoLawnSize(picture, VideoLawnBounds);
    pictureSize_ = QSize(picture.width(), picture.height());
    const QSize frame = lawnFrameSize(lawnSize_, !shown_.calendar.isEmpty());
    // The writer is opened before it is stored: if open() throws, writer_ stays empty, the action
    // keeps its text and no signal goes out, and toggle() reports the error.
    auto writer = std::make_unique<VideoWriter>();
    writer->open(fileName, frame.width(), frame.height(), Fps);
    writer_ = std::move(writer);
    frameSize_ = frame;
    action_->setText(QStringLiteral("Stop recording"));
    emit recordingChanged(true);
    addFrame();
}

void VideoRecorder::refresh()
{
    // The gap is in whole milliseconds of the clock, not of simulated time; a rate of 30 would
    // give 33. Calls that come sooner are dropped.
    if (recording() && clock_() - lastFrame_ >= static_cast<std::int64_t>(1000 / Fps))
        addFrame();
}

void VideoRecorder::runEnded()
{
    if (!recording())
        return;
    addFrame();
    finish();
}

void VideoRecorder::addFrame()
{
    if (!recording())
        return;
    const LawnPicture& picture = model_.picture;
    if (QSize(picture.width(), picture.height()) != pictureSize_) {
        // Another lawn: the video of the first one ends here.
        finish();
        return;
    }
    lastFrame_ = clock_();
    QImage frame = this->frame();
    // The calendar came or went since the video began: the frame keeps the
    // video's size.
    if (!frame.isNull() && frame.size() != frameSize_)
        frame = frame.copy(QRect(QPoint(0, 0), frameSize_));
    // Catches both a frame that could not be drawn and a copy that could not be made.
    if (frame.isNull()) {
        fail(QStringLiteral("Out of memory for a frame of the video"));
        return;
    }
    try {
        writer_->addFrame(frame);
    } catch (const VideoError& e) {
        fail(QString::fromStdString(e.what()));
    }
}

// Works without a recording too, and then computes the size that a video started now would have.
QImage VideoRecorder::frame() const
{
    const LawnPicture& picture = model_.picture;
    const QSize lawnSize = recording() ? lawnSize_ : videoLawnSize(picture, VideoLawnBounds);
    return lawnFrame(picture, lawnSize,
                     QPointF(static_cast<double>(model_.Mower.X), static_cast<double>(model_.Mower.Y)),
                     static_cast<double>(model_.Mower.Angle), model_.Simulation.Time, shown_);
}

void VideoRecorder::finish()
{
    if (!recording())
        return;
    // The writer leaves the member before the signal and before finish() can throw, so whoever is
    // told finds the recording over, and a failure still leaves the recorder ready to start again.
    std::unique_ptr<VideoWriter> writer = std::move(writer_);
    action_->setText(QStringLiteral("Record video..."));
    emit recordingChanged(false);
    try {
        writer->finish();
    } catch (const VideoError& e) {
        errors_.report(QString::fromStdString(e.what()));
    }
}

// For a frame that could not be made or written: the writer is dropped without finish(), and the
// error is reported once the state is idle again.
void VideoRecorder::fail(const QString& message)
{
    writer_.reset(); // abandons the file
    action_->setText(QStringLiteral("Record video..."));
    emit recordingChanged(false);
    errors_.report(message);
}
