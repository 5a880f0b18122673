/*
 * Turns a lawn's pixels, mow counts, grass heights and body reach into images, and writes finished
 * images to disk. lawnImage is the base: a view on the picture's own words, which mowedImage
 * copies and reachImage reads colours from. The coloured images share one pattern: allocate, check
 * the allocation, fill rows directly through scanLine, and open a QPainter afterwards where there
 * is text or a legend. grassImage also settles the model's grass before reading it. writePicture
 * ends the path by encoding through a descriptor and committing the file.
 */
#include "lawnio/lawnpictures.h"

#include "core/bodyreach.h"
#include "core/lawnpicture.h"
#include "core/model.h"
#include "lawnio/checkedsave.h"
#include "lawnio/descriptorwriter.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

namespace {

// Viridis, sampled: dark for rare, bright for frequent, readable in grey.
QColor scaleColor(double t)
{
    static const QColor stops[] = {QColor(0x44, 0x01, 0x54), QColor(0x3b, 0x52, 0x8b),
                                   QColor(0x21, 0x91, 0x8c), QColor(0x5e, 0xc9, 0x62),
                                   QColor(0xfd, 0xe7, 0x25)};
    t = std::clamp(t, 0.0, 1.0) * 4;
    // Capped at 3 so that t = 1 ends the last segment with f = 1; index 4 would read a stop past
    // the array. For t = 0.6 the scaled value is 2.4, so i is 2 and f is 0.4.
    const int i = std::min(static_cast<int>(t), 3);
    const double f = t - i;
    const QColor& a = stops[i];
    const QColor& b = stops[i + 1];
    return QColor(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * f)),
                  static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * f)),
                  static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * f)));
}

} // namespace

unsigned grassColor(long double height, long double tolerance)
{
    // Stops at 0, 1, 1.5 and 2 tolerances.
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr Stop stops[] = {{0, 0xc6, 0xf2, 0x8f},
                                     {1, 0x1b, 0x6e, 0x20},
                                     {1.5, 0xe8, 0xc5, 0x1e},
                                     {2, 0xd8, 0x3a, 0x10}};
    const double t = tolerance > 0 ? static_cast<double>(height / tolerance) : 2;
    const auto mix = [](const Stop& a, const Stop& b, double t) {
        const double f = std::clamp((t - a.at) / (b.at - a.at), 0.0, 1.0);
        const auto channel = [f](int x, int y) {
            return static_cast<int>(std::lround(x + (y - x) * f));
        };
        return qRgb(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b));
    };
    // Written as a negation so that a NaN ratio also takes the last colour rather than reaching
    // the rounding in mix.
    if (!(t < 2))
        return qRgb(stops[3].r, stops[3].g, stops[3].b);
    // Height 5 with tolerance 10 gives t = 0.5, halfway between the first two stops: red goes from
    // 198 towards 27 and rounds to 113.
    const std::size_t k = t < 1 ? 0 : t < 1.5 ? 1 : 2;
    return mix(stops[k], stops[k + 1], t);
}

QImage grassImage(Model& model)
{
    GrassClock& grass = model.grass;
    const LawnPicture& lawn = model.picture;
    if (!grass.fits(lawn))
        return {};
    grass.settle(model);
    QImage image(lawn.width(), lawn.height(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Read once, after settling, so that the whole image shows the heights of one moment.
    const long double now = model.Simulation.Clock();
    const long double tolerance = grass.tolerance();
    for (int y = 0; y < lawn.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < lawn.width(); ++x)
            line[x] = lawn.pixel(x, y) == ObstacleColor
                          ? qRgb(0, 0, 0)
                          : grassColor(grass.height(x, y, now), tolerance);
    }
    return image;
}

QFont pictureFont(int pixels, bool bold)
{
    QFont font;
    // Sized in pixels, not points, so that the fixed offsets in the drawing code hold whatever the
    // screen's resolution.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The pen and the font set here stay on the painter for the caller; only the turn for the y label
// is undone.
void drawPlotAxes(QPainter& p, const QRect& area, int height, const QString& xLabel,
                  const QString& yLabel)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());
    p.setFont(pictureFont(14));
    p.drawText(QPointF(area.center().x() - QFontMetrics(p.font()).horizontalAdvance(xLabel) / 2.0,
                       height - 16),
               xLabel);
    p.save();
    // The origin moves to the area's middle height and turns a quarter anticlockwise, so the text
    // reads upwards, and starting half its width back along the turned x axis centres it.
    p.translate(24, area.center().y());
    p.rotate(-90);
    p.drawText(QPointF(-QFontMetrics(p.font()).horizontalAdvance(yLabel) / 2.0, 0), yLabel);
    p.restore();
}


static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "a lawn's 0x00BBGGRR words are read as R, G, B, X bytes");

QImage lawnImage(const LawnPicture& picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    // The image borrows the picture's memory, so it must not be used after the picture is gone or
    // its pixels are moved. Rows are taken as packed, 4 bytes a pixel, and the stride is computed
    // in qsizetype so that a wide lawn does not overflow int.
    return QImage(reinterpret_cast<const uchar*>(picture.data()), picture.width(),
                  picture.height(), static_cast<qsizetype>(picture.width()) * 4,
                  QImage::Format_RGBX8888);
}

QImage mowedImage(const LawnPicture& picture)
{
    // The change of format forces a copy, so the result stays valid without the picture; the null
    // view of an empty lawn stays null.
    return lawnImage(picture).convertToFormat(QImage::Format_RGB32);
}

unsigned outOfReachColor()
{
    return qRgb(0x8e, 0x8e, 0x9e);
}

unsigned edgeBandColor()
{
    return qRgb(0xff, 0x8c, 0x00);
}

QImage reachOverlay(const BodyReach& reach)
{
    if (reach.width <= 0 || reach.height <= 0)
        return {};
    QImage image(reach.width, reach.height, QImage::Format_ARGB32);
    // Memory running out is raised here, so a null result tells the caller that the reach was
    // empty.
    if (image.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < reach.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < reach.width; ++x) {
            const BodyReach::Kind kind = reach.kind(x, y);
            line[x] = kind == BodyReach::OutOfReach ? outOfReachColor()
                      : kind == BodyReach::EdgeBand ? edgeBandColor()
                                                    : 0u;
        }
    }
    return image;
}

QImage reachImage(const LawnPicture& picture, const BodyReach& reach)
{
    // Reach kinds are looked up by the lawn's coordinates, so a reach of another size cannot be
    // used: the plain lawn is returned, without a legend.
    if (picture.width() <= 0 || picture.height() <= 0 || reach.width != picture.width() ||
        reach.height != picture.height())
        return mowedImage(picture);
    const QFont font = pictureFont(13);
    const int row = QFontMetrics(font).height() + 4;
    // The lawn's own colour where it is still to be mowed: its first such pixel's.
    std::optional<QRgb> uncut;
    // Both loops stop at the first match, so the view is built for one pixel only. If no such
    // pixel is left, uncut stays empty and its legend line is left out.
    for (int y = 0; y < picture.height() && !uncut; ++y)
        for (int x = 0; x < picture.width() && !uncut; ++x)
            if (reach.kind(x, y) == BodyReach::Reachable && !picture.isMowed(x, y))
                uncut = lawnImage(picture).pixel(x, y);
    struct Item {
        QRgb color;
        QString name;
    };
    // The mowed swatch takes its colour from a one-pixel lawn sent through mowedImage, so its
    // channel order follows the same conversion as a real lawn's.
    std::vector<Item> items = {{mowedImage(LawnPicture(1, 1, MowedColor)).pixel(0, 0),
                                QStringLiteral("mowed")}};
    if (uncut)
        items.push_back({*uncut, QStringLiteral("lawn in reach, not mowed yet")});
    items.push_back({edgeBandColor(), QStringLiteral("edge band: for the trimmer")});
    items.push_back({outOfReachColor(), QStringLiteral("out of reach: past a passage narrower "
                                                       "than the body")});
    items.push_back({qRgb(0, 0, 0), QStringLiteral("obstacle")});
    const int legendH = 8 + row * static_cast<int>(items.size());
    QImage image(std::max(picture.width(), 320), picture.height() + legendH, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    const QImage lawn = lawnImage(picture);
    // Raw rows are finished before the painter opens on the image, so the two do not write to it
    // at the same time.
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const BodyReach::Kind kind = reach.kind(x, y);
            line[x] = kind == BodyReach::OutOfReach ? outOfReachColor()
                      : kind == BodyReach::EdgeBand ? edgeBandColor()
                                                    : lawn.pixel(x, y);
        }
    }
    QPainter p(&image);
    p.setFont(font);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int top = picture.height() + 6 + row * static_cast<int>(i);
        p.fillRect(QRect(8, top + 2, row - 6, row - 6), QColor(items[i].color));
        p.setPen(Qt::black);
        p.drawRect(QRect(8, top + 2, row - 6, row - 6));
        p.drawText(QPointF(8 + row, top + row - 7), items[i].name);
    }
    return image;
}

const char* pictureFormat(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // suffix() takes what follows the last dot, so "plan.bmp.PNG" gives "PNG". The names returned
    // are string literals, so the caller has nothing to free.
    return suffix == u"bmp" ? "BMP" : suffix == u"png" ? "PNG" : nullptr;
}

std::optional<QString> writePicture(QSaveFile& file, const QImage& image, const char* format)
{
    DescriptorWriter out(file.handle(), false);
    const bool encoded = image.save(&out, format);
    // The writer's failure is checked besides the encoder's result, and reported first because it
    // says more than the general message. Cancelling keeps a later commit from putting a partial
    // picture in place of the old file.
    if (!out.failure().isEmpty() || !encoded) {
        file.cancelWriting();
        return !out.failure().isEmpty() ? out.failure()
                                        : QStringLiteral("the picture could not be encoded");
    }
    return commitChecked(file);
}

QImage heatmapImage(const LawnPicture& picture, const std::string& title, MowCounts counts)
{
    // An empty picture counts as 1 x 1 for the layout, which keeps the scale below from dividing
    // by zero.
    const int w = std::max(picture.width(), 1);
    const int h = std::max(picture.height(), 1);
    // Small lawns are enlarged so that each pixel stays visible.
    const int scale = std::max(1, 600 / std::max(w, h));
    const int margin = 16;
    const int titleHeight = 32;
    const int legendWidth = 190;
    // The scale is a whole number, so enlarged pixels stay equal in size: a lawn of 200 x 150 is
    // tripled to 600 x 450, one of 400 x 300 stays as it is.
    const int mapW = w * scale;
    const int mapH = h * scale;
    const int imageW = margin + mapW + margin + legendWidth;
    const int imageH = titleHeight + std::max(mapH, 330) + margin;

    // A picture that kept no counts shows each mowed pixel as mowed once.
    const std::span<const std::uint32_t> kept = picture.mowCounts();
    const auto countAt = [&](int x, int y) -> std::uint32_t {
        return picture.keepsMowCounts()
                   ? kept[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width()) +
                          static_cast<std::size_t>(x)]
                   : picture.isMowed(x, y);
    };
    std::uint32_t maxCount = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            maxCount = std::max(maxCount, countAt(x, y));
    // With a highest count of 1 the logarithm would be 0, and with 0 it would not be finite; 1.0
    // keeps the division in colorOf valid.
    const double logMax = maxCount > 1 ? std::log(static_cast<double>(maxCount)) : 1.0;
    const auto colorOf = [&](std::uint32_t count) {
        return scaleColor(count <= 1 ? 0.0 : std::log(static_cast<double>(count)) / logMax);
    };

    const auto heatOf = [&](int x, int y) {
        const std::uint32_t count = countAt(x, y);
        // Obstacles are tested before the count, so an obstacle pixel stays black even when it
        // carries one.
        if (picture.pixel(x, y) == ObstacleColor)
            return qRgb(0, 0, 0);
        if (count == 0)
            return qRgb(255, 255, 255);
        return colorOf(count).rgb();
    };
    const auto paintMap = [&](QImage& target, int left, int top) {
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(top + y)) + left;
            for (int x = 0; x < picture.width(); ++x)
                line[x] = heatOf(x, y);
        }
    };

    QImage image(imageW, imageH, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(QColor(0xf4, 0xf4, 0xf4));
    // A lawn shown at its own size is painted straight into the picture:
    // a large lawn then costs one picture, not two.
    const bool enlarged = scale > 1 && picture.width() > 0 && picture.height() > 0;
    QImage map;
    if (enlarged) {
        map = QImage(picture.width(), picture.height(), QImage::Format_RGB32);
        if (map.isNull())
            return {};
        paintMap(map, 0, 0);
    } else {
        paintMap(image, margin, titleHeight);
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(pictureFont(15, true));
    p.setPen(Qt::black);
    p.drawText(QRect(margin, 0, imageW - 2 * margin, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(title));
    if (enlarged)
        p.drawImage(QRect(margin, titleHeight, mapW, mapH), map);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    // The outline lies one pixel outside the map, so that it covers none of the lawn's own pixels.
    p.drawRect(QRect(margin, titleHeight, mapW, mapH).adjusted(-1, -1, 0, 0));

    // The legend: the scale from 1 to the highest count, then the two
    // colours outside it.
    const int lx = margin + mapW + margin + 8;
    p.setPen(Qt::black);
    p.setFont(pictureFont(13, true));
    const bool passes = counts == MowCounts::Passes;
    p.drawText(lx, titleHeight + 12, passes ? "Times passed over" : "Times written");
    p.setFont(pictureFont(12));
    const int barTop = titleHeight + 24;
    const int barHeight = 200;
    const int barWidth = 22;
    for (int i = 0; i < barHeight; ++i) {
        p.setPen(scaleColor(1.0 - static_cast<double>(i) / (barHeight - 1)));
        p.drawLine(lx, barTop + i, lx + barWidth - 1, barTop + i);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(lx, barTop, barWidth - 1, barHeight - 1);
    const auto tickAt = [&](double count) {
        // The same logarithm as in colorOf, so a label stands beside its colour: with a maximum of
        // 1000, a count of 10 has t = 1/3 and lands 133 rows below the top of the bar.
        const double t = maxCount > 1 ? std::log(count) / logMax : 0.0;
        const int y = barTop + static_cast<int>(std::lround((1.0 - t) * (barHeight - 1)));
        p.drawLine(lx + barWidth, y, lx + barWidth + 4, y);
        p.drawText(lx + barWidth + 8, y + 5, QString::number(static_cast<qulonglong>(count)));
    };
    // With nothing mowed there are no ticks. Otherwise 1 and the maximum are labelled, and a power
    // of ten is dropped when it would stand within 8% of the bar, about 16 rows, from the top:
    // with a maximum of 120, 10 is shown and 100 is not.
    if (maxCount >= 1) {
        tickAt(1);
        // Powers of ten in between, unless they would crowd the top label.
        for (double c = 10; c < maxCount; c *= 10)
            if (std::log(maxCount / c) / logMax > 0.08)
                tickAt(c);
        if (maxCount > 1)
            tickAt(maxCount);
    }
    const int swatchTop = barTop + barHeight + 20;
    const auto swatch = [&](int row, QColor color, const QString& text) {
        const int y = swatchTop + row * 24;
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(color);
        p.drawRect(lx, y, barWidth - 1, 16);
        p.setPen(Qt::black);
        p.drawText(lx + barWidth + 8, y + 13, text);
    };
    swatch(0, Qt::white, "never mowed");
    swatch(1, Qt::black, "obstacle");
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setFont(pictureFont(11));
    p.drawText(QRect(lx, swatchTop + 52, legendWidth - 12, 60), Qt::TextWordWrap,
               passes ? "Times the mower passed over the pixel; logarithmic scale."
                      : "Stamps that wrote the pixel; logarithmic scale.");
    return image;
}
