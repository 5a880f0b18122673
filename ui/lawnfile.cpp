#include "ui/lawnfile.h"

#include "core/errors.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <vector>

namespace {

// Pictures above this many pixels are refused as absurd (a 16384 x 16384
// lawn is far beyond any garden drawing and still fits the memory).
constexpr qint64 MaxPixels = qint64{16384} * 16384;

std::string quoted(const QString& fileName)
{
    return "\"" + fileName.toStdString() + "\"";
}

qint64 littleEndian(const QByteArray& bytes, int offset, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(bytes[offset + i]);
    return static_cast<qint64>(value);
}

// What a BMP header announces: the picture's size in pixels and, when the
// pixels are uncompressed, the file size they need (0 when that cannot be
// told). Qt's BMP reader accepts a file that ends early and leaves the
// missing rows undefined: a half-loaded lawn.
struct BmpHeader {
    qint64 width = 0;  // pixels
    qint64 height = 0; // pixels
    qint64 fileSize = 0; // bytes
};

BmpHeader announcedBmp(QIODevice& file)
{
    const QByteArray header = file.peek(34);
    if (header.size() < 34 || !header.startsWith("BM"))
        return {};
    const qint64 offset = littleEndian(header, 10, 4);
    const qint64 infoSize = littleEndian(header, 14, 4);
    if (infoSize < 40)
        return {}; // the old core header: left to the reader
    BmpHeader bmp;
    bmp.width = static_cast<qint32>(littleEndian(header, 18, 4));
    const qint64 height = static_cast<qint32>(littleEndian(header, 22, 4));
    bmp.height = height < 0 ? -height : height; // negative: rows from the top
    const qint64 bitsPerPixel = littleEndian(header, 28, 2);
    const qint64 compression = littleEndian(header, 30, 4);
    constexpr qint64 Uncompressed = 0, BitFields = 3, AlphaBitFields = 6;
    if (compression != Uncompressed && compression != BitFields && compression != AlphaBitFields)
        return bmp;
    if (bmp.width <= 0 || bmp.height == 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
        return bmp; // the reader refuses these itself
    const qint64 stride = (bmp.width * bitsPerPixel + 31) / 32 * 4;
    bmp.fileSize = offset + stride * bmp.height;
    return bmp;
}

std::string tooLarge(const QString& fileName, qint64 width, qint64 height)
{
    return "The picture in file " + quoted(fileName) + " is too large (" +
           std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

} // namespace

LawnPicture loadLawnPicture(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Unable to open file " + quoted(fileName));

    // Taken before the reader moves through the file.
    const BmpHeader bmp = announcedBmp(file);
    if (bmp.width * bmp.height > MaxPixels)
        throw EFOpenError(tooLarge(fileName, bmp.width, bmp.height));

    QImageReader reader(&file, QImageReader::imageFormat(fileName));
    if (reader.format().isEmpty())
        reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64{size.width()} * size.height() > MaxPixels)
        throw EFOpenError(tooLarge(fileName, size.width(), size.height()));
    if (bmp.fileSize > file.size())
        throw EFOpenError("The picture in file " + quoted(fileName) + " is truncated (" +
                          std::to_string(file.size()) + " of " + std::to_string(bmp.fileSize) +
                          " bytes)");
    reader.setAllocationLimit(static_cast<int>(MaxPixels * 4 / (1024 * 1024)) + 1);

    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw EFOpenError("Unable to read a picture from file " + quoted(fileName) + ": " +
                          reader.errorString().toStdString());
    if (qint64{image.width()} * image.height() > MaxPixels)
        throw EFOpenError("The picture in file " + quoted(fileName) + " is too large");

    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    LawnPicture::Pixels pixels(static_cast<std::size_t>(rgb.width()) *
                               static_cast<std::size_t>(rgb.height()));
    std::size_t i = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = line[x];
            pixels[i++] = static_cast<TGraphicsColor>(qRed(c)) |
                          static_cast<TGraphicsColor>(qGreen(c)) << 8 |
                          static_cast<TGraphicsColor>(qBlue(c)) << 16;
        }
    }
    return LawnPicture(rgb.width(), rgb.height(), std::move(pixels));
}
