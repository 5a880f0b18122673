#pragma once

#include "lawnio/lawnframe.h"
#include "lawnio/videowriter.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ErrorReport;
class Model;
class QAction;
class QWidget;

// "Record video...": the run in progress as an H.264 MP4, as the window
// shows it (the lawn, the mower's marker and the clock), one frame at most
// every 1/Fps second of wall-clock time, so that the video plays the run at
// the pace it was watched. Frames are encoded as they come. Recording ends
// with the run, when the action is chosen again, or with the window.
//
// The window calls refresh() from its refresh and runEnded() when a run
// stops, and puts action() where the user finds it (Ctrl+R). Errors (no
// ffmpeg, a folder that cannot be written) go to the error report and end
// the recording; the run goes on.
class VideoRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr double Fps = 25;

    VideoRecorder(const Model& model, ErrorReport& errors, QWidget* window);
    ~VideoRecorder() override; // finishes a video being recorded

    QAction* action() const { return action_; }
    bool recording() const { return writer_ != nullptr; }

    // What the window shows over the lawn and beside the clock, which the
    // video shows too: the grass heights in the lawn's place (a null image:
    // the lawn itself), the charging station, the calendar readout (empty:
    // none). The window hands them over before each frame.
    void setShown(const FrameExtras& shown) { shown_ = shown; }
    // The frame the video would take now.
    QImage frame() const;



    // Where the video goes: a file dialog unless a test answers in its
    // place; an empty name means cancelled.
    using FileChooser = std::function<QString()>;
    void setFileChooser(FileChooser chooser);
    // Milliseconds from any fixed point; a steady clock unless a test
    // gives its own.
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock);

    // Starts a video into `fileName` with the lawn as it is now as its
    // first frame. Raises VideoError.
    void start(const QString& fileName);
    // A frame, when a frame's time has passed since the last.
    void refresh();
    // Ends the video with the lawn as the run left it.
    void runEnded();

signals:
    // Recording began or ended.
    void recordingChanged(bool recording);

private:
    void toggle();
    void addFrame();
    void finish();
    // Reports `message` and drops the video.
    void fail(const QString& message);

    const Model& model_;
    ErrorReport& errors_;
    QWidget* window_;
    QAction* action_;
    FileChooser chooser_;
    Clock clock_;
    std::unique_ptr<VideoWriter> writer_;
    QSize lawnSize_;           // the lawn as the video shows it
    QSize pictureSize_;        // the picture the video began with
    QSize frameSize_;          // the video's
    std::int64_t lastFrame_ = 0; // clock's milliseconds
    FrameExtras shown_;
};
