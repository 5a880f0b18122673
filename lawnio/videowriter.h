#pragma once

#include "core/errors.h"

#include <QString>

#include <cstdint>
#include <sys/types.h>
#include <vector>

class QImage;

// A video that cannot be written; the message says which file and why.
class VideoError : public Exception {
public:
    using Exception::Exception;
};

// Writes an H.264 MP4 frame by frame through the `ffmpeg` program: each
// frame goes to it as raw RGB through a socket as soon as it is added, so
// memory stays the same however long the video. The video is written to a
// temporary file beside its name and put in place only when complete; a
// video that fails or is not finished leaves whatever had that name.
//
// A name that is a symbolic link is written through (its target is the
// video); one that is a FIFO or a device gets the finished video's bytes
// written into it, as a stream.
//
// Frames of an odd width or height are padded to even (yuv420p needs it)
// by repeating their last column or row.
class VideoWriter {
public:
    // `program`: the ffmpeg to run, looked for on PATH like a shell does.
    explicit VideoWriter(QString program = QStringLiteral("ffmpeg"));
    ~VideoWriter(); // abandons a video not finished
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Starts a video of `width` x `height` frames (pixels, 1..16384 each) at
    // `fps` frames a second (above 0, at most 1000) to be named `path`.
    // Raises VideoError when ffmpeg is missing or the file cannot be made.
    void open(const QString& path, int width, int height, double fps);
    // Encodes one more frame, which must have the size given to open.
    // Raises VideoError (and abandons the video) when ffmpeg failed.
    void addFrame(const QImage& frame);
    // Ends the video and puts it in place under its name. Raises VideoError
    // (and abandons the video) when ffmpeg failed, or no frame was added.
    void finish();
    // Stops ffmpeg and removes the temporary file; the name keeps what it had.
    void abandon();

    bool isOpen() const { return pid_ > 0; }
    std::int64_t frames() const { return frames_; }
    // The size of the video's frames: the frames' own, padded to even.
    int videoWidth() const { return (width_ + 1) & ~1; }
    int videoHeight() const { return (height_ + 1) & ~1; }

private:
    [[noreturn]] void fail(const QString& reason);
    // What ffmpeg said on its standard error, its last lines.
    QString ffmpegMessage() const;
    // Waits for ffmpeg to end; its exit status, or 128 + signal.
    int waitForFfmpeg();
    // Where the video goes: path_ or the file its links point to.
    void findTarget();
    // Writes the finished temporary file into the stream target_.
    void copyToStream();

    QString program_;
    QString path_;
    std::string target_; // the file the video becomes: path_, or what its link points to
    bool stream_ = false; // target_ is a FIFO or a device, written into
    std::string temp_;   // the temporary file beside path_
    int tempFd_ = -1;    // kept open to sync it before the rename
    int socket_ = -1;    // ffmpeg's standard input
    int errors_ = -1;    // ffmpeg's standard error, an anonymous file
    pid_t pid_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::int64_t frames_ = 0;
    std::vector<unsigned char> bytes_; // one frame of RGB, reused
};
