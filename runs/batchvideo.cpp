/*
 * Makes a finished run's video by running it a second time and encoding pictures of the lawn as it
 * goes, so no frames are stored while the batch runs. keepVideo asks the first run to keep its
 * starting lawn, beginVideo checks the conditions for writing, and finishVideo hands that lawn
 * with the run's strategy, seed and result to writeRunVideo. The starting lawn is used up there:
 * it is moved into the second run and then dropped.
 */
#include "runs/batchvideo.h"

#include "core/model.h"
#include "lawnio/lawnframe.h"
#include "lawnio/videowriter.h"
#include "runs/batchoutputs.h"
#include "runs/batchrun.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <unistd.h>

void writeRunVideo(const QString& path, LawnPicture lawn, const BatchOptions& options,
                   Strategy strategy, std::uint32_t seed, const RunResult& ended,
                   std::int64_t frames)
{
    // One frame at least: with a single frame timeOf(0) takes its k + 1 >= frames branch, so the
    // division by frames - 1 is not reached with zero.
    frames = std::max<std::int64_t>(frames, 1);
    const QSize lawnSize = videoLawnSize(lawn, VideoLawnBounds);
    const QSize frameSize = lawnFrameSize(lawnSize);
    VideoWriter video;
    video.open(path, frameSize.width(), frameSize.height(), options.fps);

    // Frame k shows the run at the first step that reaches k / (frames - 1)
    // of its time; the last one its end. A clock that does not go forward
    // shows the start, then the end.
    const long double end = ended.time;
    // For 5 frames and an end at 100 s the times are 0, 25, 50, 75 and 100. The last is returned
    // as `end` itself, since a rounded quotient could land just above it and not be reached.
    const auto timeOf = [&](std::int64_t k) {
        if (!(end > 0))
            return k == 0 ? 0.0L : std::numeric_limits<long double>::infinity();
        if (k + 1 >= frames)
            return end;
        return end * static_cast<long double>(k) / static_cast<long double>(frames - 1);
    };
    std::int64_t next = 0;
    QImage last;
    RunKeep keep;
    std::optional<std::string> videoFailed; // the run would take it for its own error
    // Draws the lawn as it stands, writes the frames that are due and returns the time of the next
    // one, or infinity when none is left. It captures locals by reference, so `keep` must not
    // outlive this call.
    keep.watch = [&](const Model& model) {
        const long double now = model.Simulation.Time;
        try {
            last = lawnFrame(model.picture, lawnSize,
                             QPointF(static_cast<double>(model.Mower.X),
                                     static_cast<double>(model.Mower.Y)),
                             static_cast<double>(model.Mower.Angle), now);
            if (last.isNull())
                throw VideoError(path.toStdString() + ": out of memory for a frame");
            // One step may pass several frame times, and then the same picture is written for
            // each. With frames due at 25 and 50 and a step that lands on 60, both show the lawn
            // at 60.
            while (next < frames && timeOf(next) <= now) {
                video.addFrame(last);
                ++next;
            }
        } catch (const VideoError& e) {
            videoFailed = e.what();
            throw;
        }
        return next < frames ? timeOf(next) : std::numeric_limits<long double>::infinity();
    };
    const RunResult again = runOnce(std::move(lawn), options, strategy, seed, keep);
    // Tested before again.error, so that the writer's own message goes out as it was and does not
    // get the path put before it twice.
    if (videoFailed)
        throw VideoError(*videoFailed);
    if (!again.error.empty())
        throw VideoError(path.toStdString() + ": " + again.error);
    // The times are compared exactly: the same lawn, options, strategy and seed must repeat the
    // run step for step, or the video would show another run than the one reported.
    if (again.steps != ended.steps || again.time != ended.time)
        throw VideoError(path.toStdString() + ": the run made again for the video ended at step " +
                         std::to_string(again.steps) + ", not at step " +
                         std::to_string(ended.steps) + " as it did");
    // Frames the end's rounding left, which show the end.
    while (next < frames) {
        // With an end time of 0 and 5 frames, the run writes frame 0 and this loop the other four,
        // because timeOf gives infinity for them.
        video.addFrame(last);
        ++next;
    }
    video.finish();
}

// An empty answer accepts the name. Case does not matter, so "Lawn.MP4" passes, while a bare
// ".mp4" is refused by the size test.
std::string refuseUnlessVideo(const std::string& file)
{
    std::string lower = file;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // the bytes of a UTF-8 name can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".mp4") == 0)
        return {};
    return "--video: '" + file + "' must end in .mp4 (an H.264 MP4)";
}

void keepVideo(const OutputFile&, RunKeep& first, RunKeep&)
{
    first.startLawn = true;
}

bool beginVideo(OutputFile& file, const BatchOptions&)
{
    const QFileInfo target(QFile::decodeName(file.name().c_str()));
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        printBatchError("cannot write \"" + file.name() +
                        "\": the video needs the ffmpeg program (apt-get install ffmpeg)");
        return false;
    }
    if (target.isDir()) {
        printBatchError("cannot write \"" + file.name() + "\": it is a folder");
        return false;
    }
    // absolutePath() is the folder without the video's own name, so the target need not exist yet.
    // A missing folder fails here too and gets the same message.
    if (::access(QFile::encodeName(target.absolutePath()).constData(), W_OK) != 0) {
        printBatchError("cannot write \"" + file.name() + "\": its folder cannot be written");
        return false;
    }
    return true;
}

bool finishVideo(OutputFile& file, BatchProducts& products)
{
    RunResult& first = *products.first;
    if (!first.startLawn)
        return false;
    const BatchOptions& options = products.options;
    try {
        // The frame count is rate times length: 30 a second for 20 seconds make 600. `first` also
        // serves as the expected result, which works although its lawn is moved away, as
        // writeRunVideo reads just its steps and time.
        writeRunVideo(QFile::decodeName(file.name().c_str()), std::move(*first.startLawn), options,
                      first.strategy, first.seed, first,
                      std::llround(options.fps * options.videoSeconds));
    } catch (const VideoError& e) {
        printBatchError(e.what());
        first.startLawn.reset();
        return false;
    }
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    first.startLawn.reset();
    return true;
}
