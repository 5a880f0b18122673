#include "lawnio/lawnfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <string>

std::string quoted(const QString& fileName)
{
    return "\"" + fileName.toStdString() + "\"";
}

namespace {

std::int64_t littleEndian(const QByteArray& bytes, int offset, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(bytes[offset + i]);
    return static_cast<std::int64_t>(value);
}

// a * b + c for sizes that may be absurd, held at the int64 maximum.
std::int64_t saturated(std::int64_t a, std::int64_t b, std::int64_t c = 0)
{
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return INT64_MAX;
    return sum;
}

[[noreturn]] void tooLarge(const QString& fileName, std::int64_t width, std::int64_t height,
                           std::int64_t maxPixels)
{
    throw ELawnTooLarge(quoted(fileName) + " is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels; the limit is " +
                        std::to_string(maxPixels));
}

void checkBudget(const QString& fileName, std::int64_t width, std::int64_t height,
                 std::int64_t maxPixels)
{
    if (width > 0 && height > 0 && saturated(width, height) > maxPixels)
        tooLarge(fileName, width, height, maxPixels);
}

[[noreturn]] void truncated(const QString& fileName, const std::string& detail)
{
    throw EFOpenError("The picture in file " + quoted(fileName) + " is truncated (" + detail + ")");
}

// What a BMP header announces. Qt's BMP reader accepts a file that ends
// early and leaves the missing rows undefined: a half-loaded lawn. So the
// file's length is checked here against what the header promises.
struct BmpLayout {
    std::int64_t width = 0;     // pixels
    std::int64_t height = 0;    // pixels
    std::int64_t fileSize = 0;  // bytes the uncompressed pixels need; 0 when not known
    std::int64_t dataStart = 0; // bytes: where run-length encoded pixels begin
    int rleBits = 0;            // 8 or 4 for run-length encoded pixels, else 0
};

BmpLayout bmpLayout(QIODevice& device)
{
    const QByteArray header = device.peek(54);
    if (header.size() < 26 || !header.startsWith("BM"))
        return {};
    const std::int64_t offset = littleEndian(header, 10, 4);
    const std::int64_t infoSize = littleEndian(header, 14, 4);
    BmpLayout bmp;
    if (infoSize == 12) {
        // The OS/2 core header: 16-bit sizes, no compression, palette
        // entries of three bytes, the pixels after it unless the offset
        // points further on.
        bmp.width = static_cast<qint16>(littleEndian(header, 18, 2));
        bmp.height = static_cast<qint16>(littleEndian(header, 20, 2));
        const std::int64_t bitsPerPixel = littleEndian(header, 24, 2);
        if (bmp.width <= 0 || bmp.height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
            return bmp; // the reader refuses these itself
        const std::int64_t palette = bitsPerPixel <= 8 ? (std::int64_t{1} << bitsPerPixel) * 3 : 0;
        const std::int64_t start = std::max(offset, 14 + infoSize + palette);
        const std::int64_t stride = (bmp.width * bitsPerPixel + 31) / 32 * 4;
        bmp.fileSize = start + stride * bmp.height;
        return bmp;
    }
    if (infoSize < 40 || header.size() < 34)
        return {};
    bmp.width = static_cast<qint32>(littleEndian(header, 18, 4));
    const std::int64_t height = static_cast<qint32>(littleEndian(header, 22, 4));
    bmp.height = height < 0 ? -height : height; // negative: rows from the top
    const std::int64_t bitsPerPixel = littleEndian(header, 28, 2);
    const std::int64_t compression = littleEndian(header, 30, 4);
    constexpr std::int64_t Uncompressed = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6;
    if ((compression == Rle8 && bitsPerPixel == 8) || (compression == Rle4 && bitsPerPixel == 4)) {
        const std::int64_t used = header.size() >= 50 ? littleEndian(header, 46, 4) : 0;
        const std::int64_t colours =
            used == 0 || used > (std::int64_t{1} << bitsPerPixel) ? std::int64_t{1} << bitsPerPixel
                                                                  : used;
        bmp.rleBits = static_cast<int>(bitsPerPixel);
        bmp.dataStart = std::max(offset, 14 + infoSize + colours * 4);
        return bmp;
    }
    if (compression != Uncompressed && compression != BitFields && compression != AlphaBitFields)
        return bmp;
    if (bmp.width <= 0 || bmp.height == 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
        return bmp; // the reader refuses these itself
    const std::int64_t stride = (bmp.width * bitsPerPixel + 31) / 32 * 4;
    bmp.fileSize = saturated(stride, bmp.height, offset);
    return bmp;
}

// Walks run-length encoded pixels (pairs of a count and a value; a zero
// count escapes to end of line, end of bitmap, a jump, or a literal run
// padded to two bytes) from the device's position. True when they reach
// the end-of-bitmap mark, or end their last row, before the data ends.
bool rleComplete(QIODevice& device, int bits, std::int64_t height)
{
    enum class Expect { Count, Value, Escape, DeltaX, DeltaY, Literal };
    Expect expect = Expect::Count;
    std::int64_t literal = 0; // bytes of a literal run still to pass
    std::int64_t rows = 0;    // rows ended
    char chunk[1 << 16];
    for (;;) {
        const qint64 got = device.read(chunk, sizeof chunk);
        if (got <= 0)
            return false;
        for (qint64 i = 0; i < got; ++i) {
            const auto byte = static_cast<quint8>(chunk[i]);
            switch (expect) {
            case Expect::Count:
                expect = byte == 0 ? Expect::Escape : Expect::Value;
                break;
            case Expect::Value:
            case Expect::DeltaX:
                expect = expect == Expect::Value ? Expect::Count : Expect::DeltaY;
                break;
            case Expect::DeltaY:
                rows += byte;
                expect = Expect::Count;
                break;
            case Expect::Escape:
                if (byte == 1)
                    return true;
                if (byte == 0) {
                    if (++rows >= height)
                        return true;
                    expect = Expect::Count;
                } else if (byte == 2) {
                    expect = Expect::DeltaX;
                } else {
                    const std::int64_t bytes = bits == 8 ? byte : (byte + 1) / 2;
                    literal = bytes + (bytes & 1);
                    expect = Expect::Literal;
                }
                break;
            case Expect::Literal: {
                const std::int64_t passed = std::min<std::int64_t>(literal, got - i);
                literal -= passed;
                i += passed - 1;
                if (literal == 0)
                    expect = Expect::Count;
                break;
            }
            }
        }
    }
}

// Raises the "too large" or "truncated" error when the header of a BMP on
// `device` announces too many pixels or more data than the device holds.
// Leaves the device where it was.
void checkBmp(QIODevice& device, const QString& fileName, std::int64_t maxPixels)
{
    const BmpLayout bmp = bmpLayout(device);
    checkBudget(fileName, bmp.width, bmp.height, maxPixels);
    if (bmp.fileSize > device.size())
        truncated(fileName, std::to_string(device.size()) + " of " +
                                std::to_string(bmp.fileSize) + " bytes");
    if (bmp.rleBits != 0) {
        const qint64 start = device.pos();
        const bool complete =
            bmp.dataStart < device.size() && device.seek(bmp.dataStart) &&
            rleComplete(device, bmp.rleBits, bmp.height);
        device.seek(start);
        if (!complete)
            truncated(fileName, "its run-length encoded pixels end before the end-of-bitmap mark");
    }
}

// The size a PNG's header (its first chunk) or a GIF's screen descriptor
// announces, or an empty one.
QSize headerSize(const QByteArray& head)
{
    const auto bigEndian = [&](int at) {
        return static_cast<int>(static_cast<quint32>(static_cast<quint8>(head[at])) << 24 |
                                static_cast<quint32>(static_cast<quint8>(head[at + 1])) << 16 |
                                static_cast<quint32>(static_cast<quint8>(head[at + 2])) << 8 |
                                static_cast<quint8>(head[at + 3]));
    };
    if (head.size() >= 24 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR") {
        const int width = bigEndian(16), height = bigEndian(20);
        if (width > 0 && height > 0) // at most 2^31 - 1 each
            return {width, height};
    }
    if (head.size() >= 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return {static_cast<int>(littleEndian(head, 6, 2)),
                static_cast<int>(littleEndian(head, 8, 2))};
    return {};
}

// Where a JPEG tells its size: the frame header, after any segments of
// metadata. Walks the segments from the start of `bytes`; `more` reads at
// least the given number of bytes in all, or returns false at the end of
// the data. Gives the size, or an empty one when the data are no JPEG
// segments, end before a frame header, or go on beyond `limit` bytes
// without one.
QSize jpegFrameSize(const QByteArray& bytes, const std::function<bool(qint64)>& more, qint64 limit)
{
    const auto byte = [&](qint64 at) { return static_cast<quint8>(bytes[at]); };
    qint64 at = 2; // after the start of image
    for (;;) {
        if (at + 1 > limit || !more(at + 1) || byte(at) != 0xFF)
            return {};
        while (byte(at) == 0xFF) // fill bytes
            if (!more(++at + 1))
                return {};
        const quint8 marker = byte(at++);
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // no length follows
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return {}; // no frame header before the data or the end
        if (!more(at + 2))
            return {};
        const qint64 length = qint64{byte(at)} << 8 | byte(at + 1);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || !more(at + 7))
                return {};
            return QSize(byte(at + 5) << 8 | byte(at + 6), byte(at + 3) << 8 | byte(at + 4));
        }
        if (length < 2)
            return {};
        at += length;
    }
}

// A pipe or terminal can be read only once and tells no size, so its bytes
// are taken into memory first: its header before its body, as a reader of
// a file would. The first bytes tell the format and the size; a JPEG's
// frame header may follow up to 16 MB of metadata, which is read segment
// by segment until it does. A picture over the budget is refused before
// the rest is read, and so is one whose format keeps its size in its first
// bytes when they do not give one (a signature followed by zeros); what is
// not a picture at all is not read further. The rest is read up to eight
// bytes a pixel of the size announced (16-bit channels, stored
// uncompressed); for a format that tells its size only in its body, of the
// budget.
QByteArray readWhole(QIODevice& file, const QString& fileName, std::int64_t maxPixels)
{
    constexpr qint64 HeadBytes = 64 * 1024;
    constexpr qint64 JpegHeadBytes = 16 * 1024 * 1024;
    constexpr qint64 ChunkBytes = 1024 * 1024;
    QByteArray bytes;
    const auto readUpTo = [&](qint64 size) {
        while (bytes.size() < size) {
            const QByteArray chunk = file.read(std::min(ChunkBytes, size - bytes.size()));
            if (chunk.isEmpty())
                return false; // the end, or an error the reader will meet as missing data
            bytes += chunk;
        }
        return true;
    };
    if (!readUpTo(HeadBytes))
        return bytes; // all of it: checked as a file is

    std::int64_t pixels = maxPixels;
    {
        QBuffer head(&bytes);
        head.open(QIODevice::ReadOnly);
        const BmpLayout bmp = bmpLayout(head);
        checkBudget(fileName, bmp.width, bmp.height, maxPixels);
        QSize size = headerSize(bytes);
        checkBudget(fileName, size.width(), size.height(), maxPixels);
        QImageReader reader(&head);
        const QByteArray format = reader.format();
        if (format.isEmpty())
            return bytes;
        if (size.isEmpty())
            size = reader.size();
        if (size.isEmpty() && format == "jpeg")
            size = jpegFrameSize(bytes, readUpTo, JpegHeadBytes);
        static const QList<QByteArray> sizedAtStart = {"bmp", "png", "gif", "ico", "cur", "pbm",
                                                       "pgm", "ppm", "xbm", "xpm", "jpeg"};
        if (size.isEmpty() && sizedAtStart.contains(format))
            throw EFOpenError("Unable to read a picture from file " + quoted(fileName) + ": its " +
                              format.toUpper().toStdString() +
                              " header does not give the picture's size");
        checkBudget(fileName, size.width(), size.height(), maxPixels);
        if (!size.isEmpty())
            pixels = qint64{size.width()} * size.height();
    }
    const std::int64_t limit = saturated(pixels, 8, ChunkBytes);
    if (readUpTo(limit) && !file.read(1).isEmpty())
        throw EFOpenError("The picture in file " + quoted(fileName) + " is too large (more than " +
                          std::to_string(limit) + " bytes)");
    return bytes;
}

TGraphicsColor fromQRgb(QRgb c)
{
    return static_cast<TGraphicsColor>(qRed(c)) | static_cast<TGraphicsColor>(qGreen(c)) << 8 |
           static_cast<TGraphicsColor>(qBlue(c)) << 16;
}

// Our colours from the decoded picture into `out` (width * height words,
// which may be the picture's own memory). Formats other than 32-bit colour
// are converted a band of rows at a time, so that the conversion costs a
// band rather than another whole picture.
void toLawnColours(const QImage& image, TGraphicsColor* out)
{
    const qsizetype width = image.width();
    if (image.format() == QImage::Format_RGB32) {
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            TGraphicsColor* row = out + y * width;
            for (qsizetype x = 0; x < width; ++x)
                row[x] = fromQRgb(line[x]);
        }
        return;
    }
    constexpr qsizetype BandBytes = 4 << 20;
    const int bandRows = static_cast<int>(std::max<qsizetype>(1, BandBytes / (width * 4)));
    for (int top = 0; top < image.height(); top += bandRows) {
        const int rows = std::min(bandRows, image.height() - top);
        const QImage band =
            image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_RGB32);
        if (band.isNull())
            throw std::bad_alloc();
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            TGraphicsColor* row = out + (top + y) * width;
            for (qsizetype x = 0; x < width; ++x)
                row[x] = fromQRgb(line[x]);
        }
    }
}

LawnPicture::Pixels pixelArray(QSize size)
{
    return LawnPicture::Pixels(static_cast<std::size_t>(size.width()) *
                               static_cast<std::size_t>(size.height()));
}

LawnPicture load(const QString& fileName, std::int64_t maxPixels, QSize& size)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Unable to open file " + quoted(fileName));

    QByteArray bytes;
    QBuffer buffer;
    QIODevice* device = &file;
    if (file.isSequential()) {
        bytes = readWhole(file, fileName, maxPixels);
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        device = &buffer;
    }
    checkBmp(*device, fileName, maxPixels);

    QImageReader reader(device, QImageReader::imageFormat(device));
    if (reader.format().isEmpty())
        reader.setDecideFormatFromContent(true);
    size = reader.size();
    checkBudget(fileName, size.width(), size.height(), maxPixels);
    // Qt's own limit, for pictures whose size shows only when they are
    // read: eight bytes a pixel (16-bit channels) within the budget.
    const std::int64_t limitMB = saturated(maxPixels, 8, (1 << 20) - 1) / (1 << 20) + 1;
    QImageReader::setAllocationLimit(static_cast<int>(std::min<std::int64_t>(limitMB, INT_MAX)));

    // 32-bit colour is decoded straight into the lawn's own array when the
    // reader takes the picture it is given; other formats into a picture
    // made here, so that running out of memory is told as such.
    const QImage::Format native = reader.imageFormat();
    const bool known = !size.isEmpty() && native != QImage::Format_Invalid;
    const bool direct = known && (native == QImage::Format_RGB32 ||
                                  native == QImage::Format_ARGB32 ||
                                  native == QImage::Format_ARGB32_Premultiplied);
    LawnPicture::Pixels pixels;
    QImage image;
    if (direct) {
        pixels = pixelArray(size);
        image = QImage(reinterpret_cast<uchar*>(pixels.data()), size.width(), size.height(),
                       qsizetype{size.width()} * 4, native);
    } else if (known) {
        image = QImage(size, native);
    }
    if (known && image.isNull())
        throw std::bad_alloc();
    if (!reader.read(&image) || image.isNull())
        throw EFOpenError("Unable to read a picture from file " + quoted(fileName) + ": " +
                          reader.errorString().toStdString());
    size = image.size();
    checkBudget(fileName, size.width(), size.height(), maxPixels);

    const bool inPlace = direct && image.constBits() == reinterpret_cast<uchar*>(pixels.data());
    if (!inPlace && pixels.size() != static_cast<std::size_t>(size.width()) *
                                          static_cast<std::size_t>(size.height())) {
        pixels = LawnPicture::Pixels(); // first let go of an array the reader did not take
        pixels = pixelArray(size);
    }
    toLawnColours(image, pixels.data());
    image = QImage();
    return LawnPicture(size.width(), size.height(), std::move(pixels));
}

} // namespace

QString whyUnopenable(const QString& fileName)
{
    if (QFileInfo(fileName).isDir())
        return QStringLiteral("it is a folder");
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

LawnPicture loadLawnPicture(const QString& fileName, std::int64_t maxPixels)
{
    QSize size;
    try {
        return load(fileName, maxPixels, size);
    } catch (const std::bad_alloc&) {
        std::string what = "Not enough memory to load the picture in file " + quoted(fileName);
        if (!size.isEmpty())
            what += " (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                    " pixels)";
        throw EFOpenError(what);
    }
}
