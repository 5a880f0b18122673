// Lawn files as a careless user or an attacker hands them over: cut short,
// announcing absurd sizes, disguised, through a pipe, with too little memory.
// Each either loads completely, colour for colour, or raises its error.

#include "core/errors.h"
#include "lawnio/lawnfile.h"
#include "picturefiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace picturefiles;

namespace {

const QList<QRgb> Palette = {qRgb(0, 0, 0), qRgb(0, 200, 0), qRgb(30, 160, 40),
                             qRgb(250, 250, 250)};

// 9 x 4: repeats, literal runs of odd and even length, and the four
// colours in every row.
const IndexRows Rows = {
    {1, 1, 1, 1, 0, 2, 3, 1, 1},
    {0, 1, 2, 3, 0, 1, 2, 3, 0},
    {2, 2, 2, 2, 2, 2, 2, 2, 3},
    {3, 0, 1, 1, 1, 1, 1, 0, 3},
};

TGraphicsColor ours(QRgb c)
{
    return static_cast<TGraphicsColor>(qRed(c)) | static_cast<TGraphicsColor>(qGreen(c)) << 8 |
           static_cast<TGraphicsColor>(qBlue(c)) << 16;
}

QByteArray rleFile(int bits)
{
    return bmpFile(9, 4, bits, bits == 8 ? Rle8 : Rle4, Palette, rlePixels(Rows, bits));
}

QByteArray os2File()
{
    QList<QRgb> palette = Palette;
    while (palette.size() < 256) // an OS/2 palette always has 2^bits entries
        palette.append(qRgb(9, 9, 9));
    return bmpFile(9, 4, 8, Uncompressed, palette, plainPixels(Rows, 8), BmpHeader::Os2);
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString loadError(const QString& path, std::int64_t maxPixels = DefaultMaxPixels)
{
    try {
        loadLawnPicture(path, maxPixels);
        return "loaded";
    } catch (const EFOpenError& e) {
        return QString::fromStdString(e.what());
    }
}

// The contents, then `zeros` zero bytes, handed over through a pipe as a
// shell's <(...) does; `written` counts the bytes the reader took.
template <class Use>
void throughPipe(const QByteArray& contents, Use use, qint64 zeros = 0, qint64* written = nullptr)
{
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    std::signal(SIGPIPE, SIG_IGN); // a reader that stops early ends the writer
    qint64 sent = 0;
    std::thread writer([&] {
        const auto send = [&](const char* data, qint64 size) {
            for (qint64 done = 0; done < size;) {
                const ssize_t n = ::write(fds[1], data + done, static_cast<std::size_t>(size - done));
                if (n <= 0)
                    return false;
                done += n;
                sent += n;
            }
            return true;
        };
        const QByteArray block(1 << 20, '\0');
        bool open = send(contents.constData(), contents.size());
        for (qint64 left = zeros; open && left > 0; left -= block.size())
            open = send(block.constData(), std::min<qint64>(left, block.size()));
        ::close(fds[1]);
    });
    use(QStringLiteral("/dev/fd/%1").arg(fds[0]));
    ::close(fds[0]);
    writer.join();
    if (written != nullptr)
        *written = sent;
}

// A PNG's signature and header chunk announcing width x height pixels,
// and nothing more.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray body = "IHDR";
    putBigEndian32(body, width);
    putBigEndian32(body, height);
    body += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, colour, deflate, filter, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    putBigEndian32(png, 13);
    png += body;
    putBigEndian32(png, crc32(body));
    return png;
}

// A JPEG segment of `size` bytes of metadata (an application segment).
QByteArray jpegMetadata(int size)
{
    QByteArray segment("\xff\xef", 2);
    segment += static_cast<char>((size + 2) >> 8);
    segment += static_cast<char>((size + 2) & 0xff);
    return segment + QByteArray(size, 'm');
}

// A small JPEG with 120 KB of metadata before its frame header.
QByteArray jpegAfterMetadata()
{
    QImage image(9, 4, QImage::Format_RGB32);
    image.fill(qRgb(0, 200, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG"))
        qFatal("cannot write a JPEG");
    return jpeg.left(2) + jpegMetadata(60000) + jpegMetadata(60000) + jpeg.mid(2);
}

} // namespace

class LawnFileTest : public QObject {
    Q_OBJECT
private slots:
    void completeFilesLoadColourForColour_data();
    void completeFilesLoadColourForColour();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void pipeIsReadWholeThenChecked();
    void pipeHeaderIsReadBeforeItsBody_data();
    void pipeHeaderIsReadBeforeItsBody();
    void outOfMemoryIsAnError();
};

void LawnFileTest::completeFilesLoadColourForColour_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("name");

    QTest::newRow("RLE8") << rleFile(8) << "lawn.bmp";
    QTest::newRow("RLE4") << rleFile(4) << "lawn.bmp";
    QTest::newRow("OS/2, 8 bits") << os2File() << "lawn.bmp";
    QTest::newRow("4 bits uncompressed")
        << bmpFile(9, 4, 4, Uncompressed, Palette, plainPixels(Rows, 4)) << "lawn.bmp";
    // 32-bit colour is decoded straight into the lawn's memory, alpha
    // dropped; the others are converted a band of rows at a time.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        QImage image(9, 4, format);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                image.setPixel(x, y, Palette[Rows[y][x]] & (x == 4 ? 0x80ffffff : 0xffffffff));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        QTest::addRow("PNG, format %d", format) << png << "lawn.png";
    }
}

void LawnFileTest::completeFilesLoadColourForColour()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const LawnPicture lawn = loadLawnPicture(write(dir, name, contents));
    QCOMPARE(lawn.width(), 9);
    QCOMPARE(lawn.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            QVERIFY2(lawn.pixel(x, y) == ours(Palette[Rows[y][x]]),
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

void LawnFileTest::hostileFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<QString>("error"); // the message's start; NAME is the file

    const QByteArray rle8 = rleFile(8);
    const QByteArray rle4 = rleFile(4);
    const QByteArray os2 = os2File();
    const QString truncated = "The picture in file \"NAME\" is truncated";
    QTest::newRow("RLE8 cut in half")
        << rle8.chopped(static_cast<int>(rlePixels(Rows, 8).size() / 2)) << "x.bmp"
        << qint64{DefaultMaxPixels} << truncated;
    QTest::newRow("RLE8 without its end mark")
        << rle8.chopped(2) << "x.bmp" << qint64{DefaultMaxPixels} << truncated;
    QTest::newRow("RLE8 cut inside a literal run")
        << rle8.left(rle8.indexOf(QByteArray("\0\x09", 2), rle8.size() - rlePixels(Rows, 8).size()) + 6)
        << "x.bmp"
        << qint64{DefaultMaxPixels} << truncated;
    QTest::newRow("RLE8 with no pixel data") << rle8.left(rle8.size() - rlePixels(Rows, 8).size())
                                             << "x.bmp" << qint64{DefaultMaxPixels} << truncated;
    QTest::newRow("RLE4 cut in half")
        << rle4.chopped(static_cast<int>(rlePixels(Rows, 4).size() / 2)) << "x.bmp"
        << qint64{DefaultMaxPixels} << truncated;
    QTest::newRow("OS/2 cut in half") << os2.left(os2.size() - 20) << "x.bmp"
                                      << qint64{DefaultMaxPixels}
                                      << truncated + " (" + QString::number(os2.size() - 20) +
                                             " of " + QString::number(os2.size()) + " bytes)";
    // Tiny files announcing gigabytes: refused from their header alone.
    QTest::newRow("RLE8 header of 16384 x 16384, 1 KB")
        << bmpFile(16384, 16384, 8, Rle8, Palette, QByteArray(1024, '\0')) << "x.bmp"
        << qint64{DefaultMaxPixels}
        << "\"NAME\" is 16384 x 16384 pixels; the limit is 100000000";
    QTest::newRow("RLE4 header of 30000 x 8000")
        << bmpFile(30000, 8000, 4, Rle4, Palette, QByteArray("\0\1", 2)) << "x.bmp"
        << qint64{DefaultMaxPixels} << "\"NAME\" is 30000 x 8000 pixels; the limit is 100000000";
    QTest::newRow("PNG bomb named .bmp") << blackPng(12000, 12000) << "x.bmp"
                                         << qint64{DefaultMaxPixels}
                                         << "\"NAME\" is 12000 x 12000 pixels; the limit is 100000000";
    QTest::newRow("one pixel over a lower limit")
        << bmpFile(9, 4, 8, Rle8, Palette, rlePixels(Rows, 8)) << "x.bmp" << qint64{35}
        << "\"NAME\" is 9 x 4 pixels; the limit is 35";
    QTest::newRow("not a picture") << QByteArray("BM, but nothing more") << "x.bmp"
                                   << qint64{DefaultMaxPixels}
                                   << "Unable to read a picture from file \"NAME\"";
    QTest::newRow("PNG cut short") << blackPng(2000, 2000).chopped(40) << "x.png"
                                   << qint64{DefaultMaxPixels}
                                   << "Unable to read a picture from file \"NAME\"";
}

void LawnFileTest::hostileFilesAreRefused()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, name);
    QFETCH(qint64, maxPixels);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = write(dir, name, contents);
    const QString message = loadError(path, maxPixels);
    QVERIFY2(message.startsWith(QString(error).replace("NAME", path)), qPrintable(message));
    // The same bytes through a pipe meet the same check.
    throughPipe(contents, [&](const QString& pipe) {
        const QString piped = loadError(pipe, maxPixels);
        QVERIFY2(piped.startsWith(QString(error).replace("NAME", pipe)), qPrintable(piped));
    });
}

// A pipe has no size to check against: it is read whole first. A picture
// announcing too much is refused before the rest is read.
void LawnFileTest::pipeIsReadWholeThenChecked()
{
    const QByteArray rle8 = rleFile(8);
    throughPipe(rle8, [](const QString& pipe) {
        const LawnPicture lawn = loadLawnPicture(pipe);
        QCOMPARE(lawn.width(), 9);
        QCOMPARE(lawn.pixel(8, 3), ours(Palette[3]));
    });
    // A JPEG whose frame header, with its size, follows more metadata than
    // the first bytes read.
    throughPipe(jpegAfterMetadata(), [](const QString& pipe) {
        const LawnPicture lawn = loadLawnPicture(pipe);
        QCOMPARE(lawn.width(), 9);
        QCOMPARE(lawn.height(), 4);
    });
    // A gigabyte of zeros behind a header: not read to its end.
    throughPipe(
        bmpFile(30000, 30000, 8, Rle8, Palette, {}),
        [](const QString& pipe) {
            QCOMPARE(loadError(pipe),
                     QString("\"%1\" is 30000 x 30000 pixels; the limit is 100000000").arg(pipe));
        },
        qint64{1} << 30);
}

// A pipe's header is read and checked before its body, as a file's: a
// signature followed by zeros, or a header over the budget, is refused
// after its first bytes, not after a gigabyte of zeros.
void LawnFileTest::pipeHeaderIsReadBeforeItsBody_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error"); // the message's start; NAME is the pipe

    const QString broken = "Unable to read a picture from file \"NAME\": its %1 header";
    QTest::newRow("PNG signature") << QByteArray("\x89PNG\r\n\x1a\n", 8) << broken.arg("PNG");
    QTest::newRow("BMP signature") << QByteArray("BM") << broken.arg("BMP");
    QTest::newRow("GIF signature") << QByteArray("GIF89a") << broken.arg("GIF");
    QTest::newRow("JPEG signature") << QByteArray("\xff\xd8\xff", 3) << broken.arg("JPEG");
    const QString tooLarge = "\"NAME\" is 30000 x 30000 pixels; the limit is 100000000";
    QTest::newRow("PNG header of 30000 x 30000") << pngHeader(30000, 30000) << tooLarge;
    // A JPEG's frame header may come after much metadata: it is read
    // segment by segment up to it.
    QByteArray frame("\xff\xc0\x00\x11\x08", 5);
    for (const int side : {30000, 30000})
        frame += QByteArray(1, static_cast<char>(side >> 8)) + static_cast<char>(side & 0xff);
    frame += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    QTest::newRow("JPEG frame of 30000 x 30000 after 120 KB of metadata")
        << QByteArray("\xff\xd8", 2) + jpegMetadata(60000) + jpegMetadata(60000) + frame
        << tooLarge;
}

void LawnFileTest::pipeHeaderIsReadBeforeItsBody()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    qint64 written = 0;
    throughPipe(
        contents,
        [&](const QString& pipe) {
            const QString message = loadError(pipe);
            QVERIFY2(message.startsWith(QString(error).replace("NAME", pipe)), qPrintable(message));
        },
        qint64{1} << 30, &written);
    // The first bytes, and what the pipe held besides, at most.
    QVERIFY2(written < (qint64{16} << 20), qPrintable(QString::number(written)));
}

// With its address space limited, a child process loads a lawn whose pixels
// do not fit: an error with the lawn's size, not a signal.
void LawnFileTest::outOfMemoryIsAnError()
{
    QTemporaryDir dir;
    const int side = 4096; // 64 MB of pixels
    const IndexRows rows(1, std::vector<int>(side, 1));
    QByteArray row = plainPixels(rows, 1);
    QByteArray pixels;
    for (int y = 0; y < side; ++y)
        pixels += row;
    const QString path =
        write(dir, "big.bmp", bmpFile(side, side, 1, Uncompressed, {0, qRgb(0, 200, 0)}, pixels));
    QCOMPARE(loadLawnPicture(path).width(), side); // and the decoder is loaded before the fork

    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + (32u << 20), now + (32u << 20)};
        ::setrlimit(RLIMIT_AS, &limit);
        const QByteArray message = loadError(path).toUtf8();
        (void)!::write(fds[1], message.constData(), static_cast<std::size_t>(message.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray message;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(QString("signal %1").arg(WTERMSIG(status))));
    QCOMPARE(QString::fromUtf8(message),
             QString("Not enough memory to load the picture in file \"%1\" (4096 x 4096 pixels)")
                 .arg(path));
}

QTEST_GUILESS_MAIN(LawnFileTest)
#include "test_lawnfile.moc"
