// Time-lapse videos of the sample garden through ffmpeg: frames a second,
// and the peak memory of this process and of ffmpeg, which must not grow
// with the number of frames (each is encoded as it comes).

#include "core/lawnpicture.h"
#include "lawnio/lawnfile.h"
#include "lawnio/lawnframe.h"
#include "lawnio/videowriter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <sys/resource.h>

namespace {

double peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes a video of state.range(0) frames, the mower's marker going round
// the garden and the lawn mowed a little more in each.
void VideoFrames(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    LawnPicture lawn = loadLawnPicture(QStringLiteral(VERDANO_EXAMPLES_DIR "/area2.bmp"));
    const QSize lawnSize = videoLawnSize(lawn, QSize(1280, 720));
    QTemporaryDir dir;
    for (auto _ : state) {
        VideoWriter video;
        const QSize size = lawnFrameSize(lawnSize);
        video.open(dir.filePath("garden.mp4"), size.width(), size.height(), 30);
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / frames;
            const QPointF at(lawn.width() * (0.5 + 0.4 * std::cos(6.283 * t)),
                             lawn.height() * (0.5 + 0.4 * std::sin(6.283 * t)));
            lawn.mow(static_cast<long long>(at.x()), static_cast<long long>(at.y()), MowedColor);
            video.addFrame(lawnFrame(lawn, lawnSize, at, 6.283 * t + 1.57, 60.0L * i));
        }
        video.finish();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes(RUSAGE_SELF);
    state.counters["ffmpeg_peak_MB"] = peakMegabytes(RUSAGE_CHILDREN);
}
BENCHMARK(VideoFrames)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
