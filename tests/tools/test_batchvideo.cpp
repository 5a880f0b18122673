// verdano-batch --video: the first run as ffprobe and ffmpeg read it back,
// from the lawn as it starts to the lawn the run leaves, and the faults
// refused before any run.

#include "lawnio/lawnframe.h"
#include "tests/runs/batch_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <cstdlib>

namespace {

// A plain lawn of 120 x 80 pixels with a post in the middle.
std::vector<std::string> postField()
{
    std::vector<std::string> rows(80, std::string(120, '.'));
    for (int y = 35; y < 45; ++y)
        rows[static_cast<std::size_t>(y)].replace(55, 10, 10, '#');
    return rows;
}

QString probe(const std::string& file)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0",
                        QString::fromStdString(file)});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::vector<QImage> decode(const std::string& file, QSize size)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(file), "-f", "rawvideo",
                       "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    const qsizetype frame = qsizetype{size.width()} * size.height() * 3;
    std::vector<QImage> frames;
    for (qsizetype at = 0; at + frame <= bytes.size(); at += frame)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData() + at), size.width(),
                                size.height(), size.width() * 3, QImage::Format_RGB888)
                             .copy());
    return frames;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
           std::abs(qBlue(a) - qBlue(b)) <= 40;
}

bool isGrass(QRgb c)
{
    return near(c, qRgb(0, 255, 0));
}

// The share of the lawn's pixels that the frame shows mowed where
// `picture` has them mowed, and not where not. The video keeps colour at
// half the resolution, so only pixels whose neighbours are all alike
// count, and a disc of 12 pixels about `skip` (the marker) is left out.
double agreement(const QImage& frame, QPoint at, const QImage& picture, QPointF skip)
{
    int same = 0, all = 0;
    for (int y = 1; y + 1 < picture.height(); ++y)
        for (int x = 1; x + 1 < picture.width(); ++x) {
            if (std::hypot(x - skip.x(), y - skip.y()) < 12)
                continue;
            const bool grass = isGrass(picture.pixel(x, y));
            bool alike = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    alike &= isGrass(picture.pixel(x + dx, y + dy)) == grass;
            if (!alike)
                continue;
            ++all;
            same += isGrass(frame.pixel(at.x() + x, at.y() + y)) == grass;
        }
    return static_cast<double>(same) / all;
}

// Lawn pixels the frame shows as mowed (not the lawn's own green).
int mowed(const QImage& frame, QPoint at, QSize lawn)
{
    int n = 0;
    for (int y = 0; y < lawn.height(); ++y)
        for (int x = 0; x < lawn.width(); ++x)
            n += !isGrass(frame.pixel(at.x() + x, at.y() + y)) &&
                 !near(frame.pixel(at.x() + x, at.y() + y), qRgb(0, 0, 0));
    return n;
}

} // namespace

TEST(BatchVideo, ShowsTheFirstRunFromItsStartToItsEndAtEvenTimes)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "field.png", postField());
    const std::string video = dir.file("run.mp4");
    const ProgramRun run = runProgram({lawn, "--no-slope", "--steps", "4000", "--seed", "3",
                                       "--runs", "2", "--video", video, "--fps", "10",
                                       "--video-seconds", "1.5", "--image", dir.file("end.png"),
                                       "--db", dir.file("r.sqlite")},
                                      dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QSize frameSize = lawnFrameSize(QSize(120, 80));
    ASSERT_EQ(frameSize.width() % 2, 0);
    ASSERT_EQ(frameSize.height() % 2, 0);
    EXPECT_EQ(probe(video), QString("h264,%1,%2,15").arg(frameSize.width()).arg(frameSize.height()));

    const std::vector<QImage> frames = decode(video, frameSize);
    ASSERT_EQ(frames.size(), 15u);
    const QPoint at((frameSize.width() - 120) / 2, 0);
    const QImage start = QImage(QString::fromStdString(lawn)).convertToFormat(QImage::Format_RGB32);
    const QImage end = QImage(QString::fromStdString(dir.file("end.png"))).convertToFormat(QImage::Format_RGB32);
    const std::string first = run.lines().at(0);
    EXPECT_GT(agreement(frames.front(), at, start, QPointF(0, 0)), 0.97) << "the lawn as the run starts";
    EXPECT_GT(agreement(frames.back(), at, end, QPointF(jsonNumber(first, "x"), jsonNumber(first, "y"))),
              0.97)
        << "the lawn the first run left";
    // A run at one pace mows about as much in each stretch of time: no
    // frame goes back, and the frames are not bunched at one end.
    std::vector<int> counts;
    for (const QImage& frame : frames)
        counts.push_back(mowed(frame, at, QSize(120, 80)));
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_GE(counts[i], counts[i - 1] - 30) << "frame " << i;
    EXPECT_LT(counts[7], counts.back() - 100);
    EXPECT_GT(counts[7], counts.front() + 100);
}

TEST(BatchVideo, FaultsAreRefusedBeforeAnyRun)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "field.png", postField());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{lawn, "--video", dir.file("run.avi")}, 2, "must end in .mp4"},
        {{lawn, "--video", dir.file("run.mp4"), "--fps", "0"}, 2, "--fps: '0' is not above 0"},
        {{lawn, "--video", dir.file("run.mp4"), "--video-seconds", "-1"}, 2, "--video-seconds"},
        {{lawn, "--video", dir.file("no/such/run.mp4")}, 1, "its folder cannot be written"},
        {{lawn, "--video", lawn + ".mp4", "--csv", lawn + ".mp4"}, 2, "are the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = runProgram(c.args, dir);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "no run was made";
    }

    // Without ffmpeg on the path.
    const std::string path = std::getenv("PATH");
    setenv("PATH", dir.path().c_str(), 1);
    const ProgramRun run = runProgram({lawn, "--video", dir.file("run.mp4")}, dir);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("needs the ffmpeg program"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}
