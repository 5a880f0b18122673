#include "tools/batchpictures.h"

#include "core/lawnpicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QRgb toQRgb(TGraphicsColor c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// Viridis, sampled: dark for rare, bright for frequent, readable in grey.
QColor scaleColor(double t)
{
    static const QColor stops[] = {QColor(0x44, 0x01, 0x54), QColor(0x3b, 0x52, 0x8b),
                                   QColor(0x21, 0x91, 0x8c), QColor(0x5e, 0xc9, 0x62),
                                   QColor(0xfd, 0xe7, 0x25)};
    t = std::clamp(t, 0.0, 1.0) * 4;
    const int i = std::min(static_cast<int>(t), 3);
    const double f = t - i;
    const QColor& a = stops[i];
    const QColor& b = stops[i + 1];
    return QColor(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * f)),
                  static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * f)),
                  static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * f)));
}

// Tick spacing of 1, 2 or 5 times a power of ten giving about `count` ticks.
double niceStep(double range, int count)
{
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QString numberText(double value, double step)
{
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // QString::number always writes '.', whatever the locale.
    return QString::number(value, 'f', decimals);
}

QFont textFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QImage mowedImage(const LawnPicture& picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = toQRgb(picture.pixel(x, y));
    }
    return image;
}

QImage heatmapImage(const LawnPicture& picture, const std::string& title)
{
    const int w = std::max(picture.width(), 1);
    const int h = std::max(picture.height(), 1);
    // Small lawns are enlarged so that each pixel stays visible.
    const int scale = std::max(1, 600 / std::max(w, h));
    const int margin = 16;
    const int titleHeight = 32;
    const int legendWidth = 190;
    const int mapW = w * scale;
    const int mapH = h * scale;
    const int imageW = margin + mapW + margin + legendWidth;
    const int imageH = titleHeight + std::max(mapH, 330) + margin;

    const std::vector<std::uint32_t>& counts = picture.mowCounts();
    const std::uint32_t maxCount =
        counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    const double logMax = maxCount > 1 ? std::log(static_cast<double>(maxCount)) : 1.0;
    const auto colorOf = [&](std::uint32_t count) {
        return scaleColor(count <= 1 ? 0.0 : std::log(static_cast<double>(count)) / logMax);
    };

    QImage map(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(map.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * picture.width() + x;
            if (picture.pixel(x, y) == ObstacleColor)
                line[x] = qRgb(0, 0, 0);
            else if (counts[i] == 0)
                line[x] = qRgb(255, 255, 255);
            else
                line[x] = colorOf(counts[i]).rgb();
        }
    }

    QImage image(imageW, imageH, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(textFont(15, true));
    p.setPen(Qt::black);
    p.drawText(QRect(margin, 0, imageW - 2 * margin, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(title));
    if (picture.width() > 0 && picture.height() > 0)
        p.drawImage(QRect(margin, titleHeight, mapW, mapH), map);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(margin, titleHeight, mapW, mapH).adjusted(-1, -1, 0, 0));

    // The legend: the scale from 1 to the highest count, then the two
    // colours outside it.
    const int lx = margin + mapW + margin + 8;
    p.setPen(Qt::black);
    p.setFont(textFont(13, true));
    p.drawText(lx, titleHeight + 12, "Times written");
    p.setFont(textFont(12));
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
        const double t = maxCount > 1 ? std::log(count) / logMax : 0.0;
        const int y = barTop + static_cast<int>(std::lround((1.0 - t) * (barHeight - 1)));
        p.drawLine(lx + barWidth, y, lx + barWidth + 4, y);
        p.drawText(lx + barWidth + 8, y + 5, QString::number(static_cast<qulonglong>(count)));
    };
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
    p.setFont(textFont(11));
    p.drawText(QRect(lx, swatchTop + 52, legendWidth - 12, 60), Qt::TextWordWrap,
               "Stamps that wrote the pixel; logarithmic scale.");
    return image;
}

QImage coveragePlot(const std::vector<PlotLine>& lines, const std::string& title)
{
    QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRect area(84, 48, PlotWidth - 84 - 28, PlotHeight - 48 - 64);

    // Time axis from the earliest to the latest sample (a negative speed
    // runs the clock backwards), in hours.
    double tMin = 0;
    double tMax = 0;
    for (const PlotLine& line : lines)
        for (const CoverageSample& s : line.samples) {
            tMin = std::min(tMin, static_cast<double>(s.time / 3600));
            tMax = std::max(tMax, static_cast<double>(s.time / 3600));
        }
    if (!(tMax > tMin))
        tMax = tMin + 1;
    const double tStep = niceStep(tMax - tMin, 8);
    tMin = std::floor(tMin / tStep) * tStep;
    tMax = std::ceil(tMax / tStep) * tStep;

    const auto px = [&](double hours) {
        return area.left() + (hours - tMin) / (tMax - tMin) * area.width();
    };
    const auto py = [&](double percent) {
        return area.bottom() - percent / 100 * area.height();
    };

    // Grid, ticks and labels.
    p.setFont(textFont(13));
    const QFontMetrics metrics(p.font());
    for (int percent = 0; percent <= 100; percent += 10) {
        const double y = py(percent);
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(Qt::black);
        p.drawLine(QPointF(area.left() - 5, y), QPointF(area.left(), y));
        const QString text = QString::number(percent);
        p.drawText(QPointF(area.left() - 9 - metrics.horizontalAdvance(text), y + 5), text);
    }
    for (double hours = tMin; hours <= tMax + tStep / 1000; hours += tStep) {
        const double x = px(hours);
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
        const QString text = numberText(std::abs(hours) < tStep / 1000 ? 0 : hours, tStep);
        p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 22), text);
    }
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());

    p.setFont(textFont(14));
    const QString xLabel = "Simulated time (hours)";
    p.drawText(QPointF(area.center().x() - QFontMetrics(p.font()).horizontalAdvance(xLabel) / 2.0,
                       PlotHeight - 16),
               xLabel);
    p.save();
    p.translate(24, area.center().y());
    p.rotate(-90);
    const QString yLabel = "Coverage (%)";
    p.drawText(QPointF(-QFontMetrics(p.font()).horizontalAdvance(yLabel) / 2.0, 0), yLabel);
    p.restore();
    p.setFont(textFont(16, true));
    p.drawText(QRect(area.left(), 0, area.width(), 40), Qt::AlignCenter,
               QString::fromStdString(title));

    // The lines, clipped to the plot area.
    static const QColor palette[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
        QColor(0x17, 0xbe, 0xcf)};
    const std::size_t colours = std::size(palette);
    const bool many = lines.size() > PlotLegendLines;
    p.save();
    p.setClipRect(area.adjusted(-2, -2, 2, 2));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<CoverageSample>& samples = lines[i].samples;
        if (samples.empty())
            continue;
        QPainterPath path;
        path.moveTo(px(static_cast<double>(samples[0].time / 3600)),
                    py(static_cast<double>(samples[0].coverage * 100)));
        for (std::size_t k = 1; k < samples.size(); ++k)
            path.lineTo(px(static_cast<double>(samples[k].time / 3600)),
                        py(static_cast<double>(samples[k].coverage * 100)));
        QColor colour = palette[i % colours];
        if (many)
            colour.setAlpha(110);
        p.setPen(QPen(colour, many ? 1.2 : 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();

    // Legend by seed in the lower right corner, where coverage curves,
    // rising from the left, seldom go.
    if (!lines.empty() && !many) {
        p.setFont(textFont(13));
        const QFontMetrics lm(p.font());
        int textWidth = 0;
        for (const PlotLine& line : lines)
            textWidth = std::max(textWidth,
                                 lm.horizontalAdvance("seed " + QString::number(line.seed)));
        const int rowHeight = 20;
        const QRect box(area.right() - textWidth - 56, area.bottom() - 16 -
                                                          static_cast<int>(lines.size()) * rowHeight,
                        textWidth + 44, static_cast<int>(lines.size()) * rowHeight + 8);
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRect(box);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int y = box.top() + 4 + static_cast<int>(i) * rowHeight + rowHeight / 2;
            p.setPen(QPen(palette[i % colours], 2.5));
            p.drawLine(box.left() + 8, y, box.left() + 30, y);
            p.setPen(Qt::black);
            p.drawText(box.left() + 36, y + 5, "seed " + QString::number(lines[i].seed));
        }
    }
    return image;
}
