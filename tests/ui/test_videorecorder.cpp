// Record video... in the window: the run in progress as ffprobe and ffmpeg
// read it back, a frame a 1/25 s of the user's clock, ending with the run
// or when chosen again; cancelled or failing, nothing is recorded and the
// run goes on.

#include "lawnio/lawnframe.h"
#include "ui/videorecorder.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A relative name, so it resolves only after init() has made the test folder the current
// directory.
const QString LawnFile = QStringLiteral("area2.bmp");

// 60 x 40 pixels with a post in the middle.
QStringList postField()
{
    // The post is 10 x 10: columns 25 to 34 and rows 15 to 24. The three pieces of a post row add
    // up to 60, so all rows are equally long.
    QStringList rows;
    for (int y = 0; y < 40; ++y)
        rows << (y >= 15 && y < 25 ? QString(25, u'.') + QString(10, u'#') + QString(25, u'.')
                                   : QString(60, u'.'));
    return rows;
}

// "codec,width,height,frames" as ffprobe counts them.
QString probe(const QString& file)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", file});
    // If the tool does not start or finds no stream, the output is empty and the caller's
    // comparison fails.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int frames(const QString& file)
{
    // Sections count from 0, so 3 is the frame count; a missing section turns into 0.
    return probe(file).section(u',', 3).toInt();
}

// The last frame of the video, decoded.
QImage lastFrame(const QString& file, QSize size)
{
    QProcess p;
    // Seeking to 0.2 s before the end may decode several frames, at 25 a second about five,
    // written one after another without headers.
    p.start("ffmpeg", {"-v", "error", "-sseof", "-0.2", "-i", file, "-f", "rawvideo", "-pix_fmt",
                       "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    // Three bytes a pixel with no row padding, so `size` must be the encoded size or the rows
    // would shift.
    const qsizetype frame = qsizetype{size.width()} * size.height() * 3;
    if (bytes.size() < frame)
        return {};
    // The last frame is the tail of the output. The row length is passed because QImage otherwise
    // expects rows padded to 4 bytes, and the copy is needed because the image only borrows
    // `bytes`, which dies on return.
    return QImage(reinterpret_cast<const uchar*>(bytes.constData() + bytes.size() - frame),
                  size.width(), size.height(), size.width() * 3, QImage::Format_RGB888)
        .copy();
}

bool isGrass(QRgb c)
{
    // Encoding is lossy, so pure green comes back only roughly; the limits leave room for that.
    return qRed(c) < 60 && qGreen(c) > 200 && qBlue(c) < 60;
}

} // namespace

class VideoRecorderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void recordsTheRunInProgressUntilItEnds();
    void chosenAgainItStopsAndTheRunGoesOn();
    void cancelledOrFailingItRecordsNothing();

private:
    // The window's recorder, answering the file dialog with `file` and
    // timed by `clock`.
    VideoRecorder* recorder(Window& w, const QString& file);
    QTemporaryDir folder_;
    std::int64_t clock_ = 0; // milliseconds
};

void VideoRecorderTest::init()
{
    // Runs before each test function. The folder outlives them, so videos of earlier tests stay in
    // it, while the lawn and the clock start anew.
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    QFile::remove(LawnFile);
    QVERIFY(writeLawn(LawnFile, postField()));
    clock_ = 0;
}

VideoRecorder* VideoRecorderTest::recorder(Window& w, const QString& file)
{
    auto* recorder = w.form.findChild<VideoRecorder*>();
    if (!recorder)
        qFatal("the window has no video recorder");
    recorder->setFileChooser([file] { return file; });
    // The clock is read through `this` at each call, so a test moves the recorder's time just by
    // adding to clock_.
    recorder->setClock([this] { return clock_; });
    return recorder;
}

void VideoRecorderTest::recordsTheRunInProgressUntilItEnds()
{
    Window w;
    const QString file = folder_.filePath("run.mp4");
    VideoRecorder* r = recorder(w, file);
    QVERIFY(w.form.actions().contains(r->action()));
    QCOMPARE(r->action()->text(), QStringLiteral("Record video..."));
    // Ten refreshes to a frame's time: the first frame at the 5th refresh,
    // then a frame at the 16th, 26th, ... 396th, and the last at the end.
    w.runWith([&](int n) {
        // Added after the window's own refresh, so refresh n sees 4(n - 1) ms. Recording starts at
        // 20 ms; the next frame is due at 60 ms, which refresh 16 is the first to see.
        clock_ += 4;
        if (n == 5) {
            r->action()->trigger();
            QVERIFY(r->recording());
            QCOMPARE(r->action()->text(), QStringLiteral("Stop recording"));
        }
        if (n == 404)
            w.click("ButtonStart");
    });
    QVERIFY(!r->recording());
    QCOMPARE(r->action()->text(), QStringLiteral("Record video..."));
    QVERIFY(w.reports.isEmpty());

    const QSize size = lawnFrameSize(QSize(60, 40));
    // Width and height are rounded up to even numbers: 61 becomes 62, 60 stays 60.
    QCOMPARE(probe(file), QString("h264,%1,%2,%3").arg((size.width() + 1) & ~1)
                              .arg((size.height() + 1) & ~1).arg(1 + 39 + 1));
    // The last frame is the lawn the run left.
    const QImage last = lastFrame(file, QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1));
    QVERIFY(!last.isNull());
    const LawnPicture& picture = w.model().picture;
    // The lawn is centred across the frame but starts at its top row, so only x needs an offset.
    const int left = (size.width() - 60) / 2;
    int same = 0, all = 0;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 59; ++x) {
            const auto grass = [&](int px, int py) {
                return picture.pixel(px, py) == 0x00FF00;
            };
            // Only pixels whose eight neighbours are alike count, since compression blurs the
            // edges between grass and the rest. Starting at 1 and ending one short keeps the
            // neighbours inside the picture. Pixels within 12 of the mower are left out too, as it
            // is drawn over the lawn.
            bool alike = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    alike &= grass(x + dx, y + dy) == grass(x, y);
            if (!alike || std::hypot(x - static_cast<double>(w.model().Mower.X),
                                     y - static_cast<double>(w.model().Mower.Y)) < 12)
                continue;
            ++all;
            same += isGrass(last.pixel(left + x, y)) == grass(x, y);
        }
    // The comparison is strict, so it also fails when no pixel was compared: 0 > 0 is false. Of
    // 2000 pixels, at least 1941 must agree.
    QVERIFY2(same > all * 97 / 100, qPrintable(QString("%1 of %2").arg(same).arg(all)));
}

void VideoRecorderTest::chosenAgainItStopsAndTheRunGoesOn()
{
    Window w;
    const QString file = folder_.filePath("part.mp4");
    VideoRecorder* r = recorder(w, file);
    const int refreshes = w.runWith([&](int n) {
        // A whole frame time per refresh. Recording starts at 40 ms, which refresh 2 still sees;
        // refreshes 3 to 11 each add a frame, nine in all, and the second trigger adds the closing
        // one.
        clock_ += 40;
        if (n == 1 || n == 11)
            r->action()->trigger();
        if (n == 30)
            w.click("ButtonStart");
    });
    QCOMPARE(refreshes, 30);
    QVERIFY(!r->recording());
    QCOMPARE(frames(file), 1 + 9 + 1);
    QVERIFY(w.reports.isEmpty());
}

void VideoRecorderTest::cancelledOrFailingItRecordsNothing()
{
    const auto videos = [this] {
        // The trailing star and the hidden files also catch partial or temporary files left beside
        // a video.
        return QDir(folder_.path()).entryList({"*.mp4*"}, QDir::Files | QDir::Hidden);
    };
    const QStringList before = videos();
    Window w;
    // An empty name stands for a cancelled dialog.
    VideoRecorder* r = recorder(w, QString());
    const int refreshes = w.runWith([&](int n) {
        if (n == 1) {
            r->action()->trigger(); // cancelled
            QVERIFY(!r->recording());
            r->setFileChooser([this] { return folder_.filePath("no/such/folder/run.mp4"); });
            r->action()->trigger();
            QVERIFY(!r->recording());
        }
        if (n == 20)
            w.click("ButtonStart");
    });
    QCOMPARE(refreshes, 20);
    // One report for two attempts: cancelling is silent, and only the path in a folder that does
    // not exist is reported.
    QCOMPARE(w.reports.size(), 1);
    QVERIFY2(w.reports[0].contains("run.mp4") && w.reports[0].contains("cannot be written"),
             qPrintable(w.reports[0]));
    QCOMPARE(videos(), before);
}

// The window is made of widgets, which need the full application object that a guiless main does
// not create.
QTEST_MAIN(VideoRecorderTest)
#include "test_videorecorder.moc"
