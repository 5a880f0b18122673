// Videos through FFmpeg: what ffprobe and ffmpeg read back from them, and
// the faults a user meets (no ffmpeg, a folder that is not there, an
// encoder that fails), each reported and leaving no file behind.

#include "core/lawnpicture.h"
#include "lawnio/lawnframe.h"
#include "lawnio/mowermarker.h"
#include "lawnio/videowriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Frames told apart by colour, so that the decoded video shows their order.
const QList<QColor> Colours = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220),
                               QColor(240, 240, 240), QColor(20, 20, 20)};

QImage solidFrame(int width, int height, const QColor& colour)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// ffprobe's view of the video stream: "h264,W,H,FRAMES".
QString probe(const QString& file)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The video decoded back to RGB frames of width x height.
QList<QImage> decode(const QString& file, int width, int height)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    const qsizetype size = qsizetype{width} * height * 3;
    QList<QImage> frames;
    for (qsizetype at = 0; at + size <= bytes.size(); at += size)
        frames.append(QImage(reinterpret_cast<const uchar*>(bytes.constData() + at), width, height,
                             width * 3, QImage::Format_RGB888)
                          .copy());
    return frames;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Files in the folder, the hidden ones too: a temporary file left behind
// would show here.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VideoError& e) {
        return QString::fromStdString(e.what());
    }
    return "(no error)";
}

// A stand-in for ffmpeg: a shell script.
QString fakeFfmpeg(const QTemporaryDir& dir, const QString& name, const QByteArray& script)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class VideoWriterTest : public QObject {
    Q_OBJECT
private slots:
    void writesH264FramesInOrder_data();
    void writesH264FramesInOrder();
    void replacesAVideoOnlyWhenComplete();
    void refusesWhatItCannotWrite_data();
    void refusesWhatItCannotWrite();
    void reportsFfmpegFailing_data();
    void reportsFfmpegFailing();
    void framesShowTheLawnTheMarkerAndTheClock();
};

void VideoWriterTest::writesH264FramesInOrder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frames");
    QTest::newRow("even") << 64 << 48 << 5;
    QTest::newRow("odd, padded to even") << 33 << 17 << 5;
    QTest::newRow("one frame") << 20 << 20 << 1;
    QTest::newRow("many frames") << 32 << 32 << 60;
}

void VideoWriterTest::writesH264FramesInOrder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, frames);
    QTemporaryDir dir;
    const QString file = dir.filePath("run.mp4");
    VideoWriter video;
    video.open(file, width, height, 25);
    QVERIFY(!QFile::exists(file));
    for (int i = 0; i < frames; ++i)
        video.addFrame(solidFrame(width, height, Colours[i % Colours.size()]));
    QCOMPARE(video.frames(), std::int64_t{frames});
    video.finish();
    QVERIFY(!video.isOpen());

    const int w = (width + 1) / 2 * 2;
    const int h = (height + 1) / 2 * 2;
    QCOMPARE(probe(file), QString("h264,%1,%2,%3").arg(w).arg(h).arg(frames));
    const QList<QImage> decoded = decode(file, w, h);
    QCOMPARE(decoded.size(), frames);
    for (int i = 0; i < frames; ++i) {
        // The padding repeats the frame's edge, so the corner is its colour too.
        for (const QPoint at : {QPoint(w / 2, h / 2), QPoint(w - 1, h - 1)}) {
            const QColor got = decoded[i].pixelColor(at);
            QVERIFY2(near(got, Colours[i % Colours.size()]),
                     qPrintable(QString("frame %1 at (%2, %3): %4").arg(i).arg(at.x()).arg(at.y()).arg(got.name())));
        }
    }
    QCOMPARE(filesIn(dir.path()), QStringList{"run.mp4"});
    QCOMPARE(QFileInfo(file).permissions() & QFile::ReadOther, QFile::ReadOther);
}

void VideoWriterTest::replacesAVideoOnlyWhenComplete()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("run.mp4");
    {
        QFile old(file);
        old.open(QIODevice::WriteOnly);
        old.write("the video from before");
    }
    const auto oldText = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    // Abandoned, by its owner going away or on purpose: the old file stays.
    {
        VideoWriter video;
        video.open(file, 16, 16, 10);
        video.addFrame(solidFrame(16, 16, Qt::red));
    }
    QCOMPARE(oldText(), QByteArray("the video from before"));
    VideoWriter video;
    video.open(file, 16, 16, 10);
    video.addFrame(solidFrame(16, 16, Qt::red));
    video.abandon();
    QCOMPARE(oldText(), QByteArray("the video from before"));
    // No frame, or a frame of another size: refused, the old file stays.
    video.open(file, 16, 16, 10);
    QVERIFY(errorOf([&] { video.finish(); }).contains("at least one frame"));
    video.open(file, 16, 16, 10);
    QCOMPARE(errorOf([&] { video.addFrame(solidFrame(16, 18, Qt::red)); }),
             file + ": frame 1 is 16 x 18 pixels, the video's frames 16 x 16");
    QVERIFY(!video.isOpen());
    QCOMPARE(oldText(), QByteArray("the video from before"));
    QCOMPARE(filesIn(dir.path()), QStringList{"run.mp4"});
    // Finished: replaced.
    video.open(file, 16, 16, 10);
    video.addFrame(solidFrame(16, 16, Qt::red));
    video.finish();
    QCOMPARE(probe(file), QString("h264,16,16,1"));
}

void VideoWriterTest::refusesWhatItCannotWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such folder") << "missing/run.mp4" << 16 << 25.0
                                    << "cannot be written: No such file or directory";
    QTest::newRow("a file as folder") << "file.txt/run.mp4" << 16 << 25.0
                                      << "cannot be written: Not a directory";
    QTest::newRow("a folder") << "folder" << 16 << 25.0 << "is a folder";
    QTest::newRow("no width") << "run.mp4" << 0 << 25.0 << "frames of 0 x 16 pixels cannot be encoded";
    QTest::newRow("no frames a second") << "run.mp4" << 16 << 0.0 << "0 frames a second is not above 0";
}

void VideoWriterTest::refusesWhatItCannotWrite()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(double, fps);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    QFile(dir.filePath("file.txt")).open(QIODevice::WriteOnly);
    const QString file = dir.filePath(name);
    VideoWriter video;
    const QString error = errorOf([&] { video.open(file, width, 16, fps); });
    QVERIFY2(error.startsWith(file + ": ") && error.contains(message), qPrintable(error));
    QVERIFY(!video.isOpen());
    QCOMPARE(filesIn(dir.path()), QStringList{"file.txt"});
}

void VideoWriterTest::reportsFfmpegFailing_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("message");
    // An empty script name: the program is not there at all.
    QTest::newRow("no ffmpeg") << QByteArray() << 0
                               << "verdano-no-such-ffmpeg was not found: the video needs FFmpeg";
    QTest::newRow("fails at once") << QByteArray("echo 'Unknown encoder libx264' >&2\nexit 1\n") << 40
                                   << "stopped at frame";
    QTest::newRow("fails at the end")
        << QByteArray("cat >/dev/null\necho 'Error: disk full' >&2\nexit 1\n") << 3
        << "failed (status 1): Error: disk full";
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << 40 << "(status 137)";
    QTest::newRow("writes nothing") << QByteArray("cat >/dev/null\n") << 3 << "wrote nothing";
}

void VideoWriterTest::reportsFfmpegFailing()
{
    QFETCH(QByteArray, script);
    QFETCH(int, frames);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QTemporaryDir programs;
    const QString program =
        script.isEmpty() ? QString("verdano-no-such-ffmpeg") : fakeFfmpeg(programs, "ffmpeg", script);
    const QString file = dir.filePath("run.mp4");
    VideoWriter video(program);
    // Frames large enough that a few fill the socket to a dead ffmpeg.
    const QString error = errorOf([&] {
        video.open(file, 640, 480, 25);
        for (int i = 0; i < frames; ++i)
            video.addFrame(solidFrame(640, 480, Qt::green));
        video.finish();
    });
    QVERIFY2(error.startsWith(file + ": ") && error.contains(message), qPrintable(error));
    QVERIFY(!video.isOpen());
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void VideoWriterTest::framesShowTheLawnTheMarkerAndTheClock()
{
    // A 7 x 5 lawn with a post, mowed along its top row.
    LawnPicture lawn(7, 5, 0x00A000);
    lawn.setPixel(3, 2, ObstacleColor);
    for (int x = 0; x < 7; ++x)
        lawn.mow(x, 0, MowedColor);
    const QSize lawnSize(70, 50); // ten times larger
    const QImage frame = lawnFrame(lawn, lawnSize, QPointF(1, 3), 0, 3725);
    QCOMPARE(frame.size(), lawnFrameSize(lawnSize));
    QVERIFY(frame.width() >= lawnSize.width());
    QVERIFY(frame.height() > lawnSize.height());
    const int left = (frame.width() - lawnSize.width()) / 2;

    // The lawn's pixels, each a square of ten, where the marker does not reach.
    const QRect marker = markerBounds(markerCentre(QPointF(1, 3), 10, 10)).translated(left, 0);
    QVERIFY(near(frame.pixelColor(left + 35, 5), QColor(0, 0, 255), 8)); // mowed: blue
    QVERIFY(near(frame.pixelColor(left + 35, 25), Qt::black, 8));        // the post
    QVERIFY(near(frame.pixelColor(left + 65, 45), QColor(0, 0xA0, 0), 8));
    // The marker: red-orange on the centre of the mower's pixel, its tick
    // dark to the right (heading 0).
    const QPoint centre = marker.center();
    QCOMPARE(centre, QPoint(left + 15, 35));
    QVERIFY(near(frame.pixelColor(centre - QPoint(2, 0)), QColor(0xff, 0x45, 0x00), 40));
    QVERIFY(frame.pixelColor(centre + QPoint(MarkerTickLength - 1, 0)).value() < 100);

    // The clock: the band below the lawn has dark text, which changes with
    // the time shown and only with it.
    const auto band = [&](const QImage& f) {
        return f.copy(0, lawnSize.height(), f.width(), f.height() - lawnSize.height());
    };
    int dark = 0;
    const QImage b = band(frame);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            dark += b.pixelColor(x, y).value() < 80;
    QVERIFY(dark > 30);
    QCOMPARE(band(lawnFrame(lawn, lawnSize, QPointF(5, 1), 2, 3725)), b);
    QVERIFY(band(lawnFrame(lawn, lawnSize, QPointF(1, 3), 0, 3726)) != b);

    // A lawn larger than the bounds is scaled down, its proportions kept.
    QCOMPARE(videoLawnSize(LawnPicture(2000, 1000, 0x00A000), QSize(640, 480)), QSize(640, 320));
    QCOMPARE(videoLawnSize(lawn, QSize(640, 480)), QSize(7, 5));

    // A frame goes into a video as it is.
    QTemporaryDir dir;
    VideoWriter video;
    video.open(dir.filePath("lawn.mp4"), frame.width(), frame.height(), 10);
    video.addFrame(frame);
    video.finish();
    QCOMPARE(probe(dir.filePath("lawn.mp4")),
             QString("h264,%1,%2,1").arg(video.videoWidth()).arg(video.videoHeight()));
}

QTEST_MAIN(VideoWriterTest)
#include "test_videowriter.moc"
