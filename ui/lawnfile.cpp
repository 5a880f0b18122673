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

} // namespace

LawnPicture loadLawnPicture(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Unable to open file " + quoted(fileName));

    QImageReader reader(&file, QImageReader::imageFormat(fileName));
    if (reader.format().isEmpty())
        reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64{size.width()} * size.height() > MaxPixels)
        throw EFOpenError("The picture in file " + quoted(fileName) + " is too large (" +
                          std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                          " pixels)");
    reader.setAllocationLimit(static_cast<int>(MaxPixels * 4 / (1024 * 1024)) + 1);

    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw EFOpenError("Unable to read a picture from file " + quoted(fileName) + ": " +
                          reader.errorString().toStdString());
    if (qint64{image.width()} * image.height() > MaxPixels)
        throw EFOpenError("The picture in file " + quoted(fileName) + " is too large");

    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<TGraphicsColor> pixels(static_cast<std::size_t>(rgb.width()) *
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
