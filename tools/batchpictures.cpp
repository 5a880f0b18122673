/*
 * Draws the chart of coverage against simulated time into an image in memory. The samples of all
 * lines first fix the time range, which is widened to whole tick steps; two small mappings then
 * turn hours and percent into pixels for both the grid and the curves. Painting goes from back to
 * front: grid and labels, axes, titles, curves, and last the legend over them. Line index picks
 * the colour in curves and legend alike, so the two loops must stay in step.
 */
#include "tools/batchpictures.h"

#include "ui/lawnpictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Tick spacing of 1, 2 or 5 times a power of ten giving about `count` ticks.
double niceStep(double range, int count)
{
    // `range` must be above 0 for the logarithm. Over 30 hours with count 8, raw is 3.75 and power
    // 1, so the step is 5; over 60 hours raw is 7.5, above 5, and the fallback gives 10.
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QString numberText(double value, double step)
{
    // Just enough decimals to tell ticks apart: none for a step of 2, one for 0.5, two for 0.05.
    // The 1e-9 keeps a logarithm a hair above a whole number from adding a digit, as could happen
    // for 0.01.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // QString::number always writes '.', whatever the locale.
    return QString::number(value, 'f', decimals);
}

} // namespace

QImage coveragePlot(const std::vector<PlotLine>& lines, const std::string& title)
{
    QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The margins hold the writing: 84 pixels on the left for percent labels and the turned axis
    // name, 48 above for the title, 64 below for hour labels and the axis name.
    const QRect area(84, 48, PlotWidth - 84 - 28, PlotHeight - 48 - 64);

    // Time axis from the earliest to the latest sample (a negative speed
    // runs the clock backwards), in hours.
    double tMin = 0;
    // Starting both ends at 0 keeps hour 0 on the axis even if every sample lies to one side of
    // it.
    double tMax = 0;
    for (const PlotLine& line : lines)
        for (const CoverageSample& s : line.samples) {
            tMin = std::min(tMin, static_cast<double>(s.time / 3600));
            tMax = std::max(tMax, static_cast<double>(s.time / 3600));
        }
    // Without samples, or with all of them at time 0, the range would be empty; one hour avoids
    // the logarithm of 0 in niceStep and a division by 0 in px.
    if (!(tMax > tMin))
        tMax = tMin + 1;
    const double tStep = niceStep(tMax - tMin, 8);
    // Both ends move outwards to multiples of the step. Samples up to 3.3 hours give a step of 0.5
    // and an axis from 0 to 3.5.
    tMin = std::floor(tMin / tStep) * tStep;
    tMax = std::ceil(tMax / tStep) * tStep;

    const auto px = [&](double hours) {
        return area.left() + (hours - tMin) / (tMax - tMin) * area.width();
    };
    // Pixel rows count downwards, so the percentage is taken off the bottom: 0 lands on the bottom
    // edge and 100 at the top.
    const auto py = [&](double percent) {
        return area.bottom() - percent / 100 * area.height();
    };

    // Grid, ticks and labels.
    p.setFont(pictureFont(13));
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
    // Adding the step repeatedly gathers rounding error; the slack of a thousandth of a step keeps
    // the last tick from being lost.
    for (double hours = tMin; hours <= tMax + tStep / 1000; hours += tStep) {
        const double x = px(hours);
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
        // The same error can leave a tiny negative value where 0 is meant, which would be printed
        // with a minus sign.
        const QString text = numberText(std::abs(hours) < tStep / 1000 ? 0 : hours, tStep);
        p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 22), text);
    }
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());

    p.setFont(pictureFont(14));
    const QString xLabel = "Simulated time (hours)";
    p.drawText(QPointF(area.center().x() - QFontMetrics(p.font()).horizontalAdvance(xLabel) / 2.0,
                       PlotHeight - 16),
               xLabel);
    p.save();
    // Moves the origin to the middle of the left margin and turns it, so the text runs upwards,
    // centred on the plot. The save and restore around it keep the later drawing upright.
    p.translate(24, area.center().y());
    p.rotate(-90);
    const QString yLabel = "Coverage (%)";
    p.drawText(QPointF(-QFontMetrics(p.font()).horizontalAdvance(yLabel) / 2.0, 0), yLabel);
    p.restore();
    p.setFont(pictureFont(16, true));
    p.drawText(QRect(area.left(), 0, area.width(), 40), Qt::AlignCenter,
               QString::fromStdString(title));

    // The lines, clipped to the plot area.
    static const QColor palette[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
        QColor(0x17, 0xbe, 0xcf)};
    const std::size_t colours = std::size(palette);
    // With more lines than the legend holds, the curves become thinner and translucent, so that
    // overlaps stay readable, and the legend is left out.
    const bool many = lines.size() > PlotLegendLines;
    p.save();
    // The two spare pixels leave room for the pen's width at 0 and 100 %. QRect's right() and
    // bottom() also lie one pixel short of left + width and top + height, so a curve can end just
    // outside the area.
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
        // Ten colours, used in turn: the eleventh line has the colour of the first.
        QColor colour = palette[i % colours];
        if (many)
            colour.setAlpha(110);
        p.setPen(QPen(colour, many ? 1.2 : 2.0));
        // drawPath would fill the curve's shape with a set brush.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();

    // Legend by seed in the lower right corner, where coverage curves,
    // rising from the left, seldom go.
    if (!lines.empty() && !many) {
        p.setFont(pictureFont(13));
        const QFontMetrics lm(p.font());
        int textWidth = 0;
        // The widest label sets the width of the box, as seeds differ in digits.
        for (const PlotLine& line : lines)
            textWidth = std::max(textWidth,
                                 lm.horizontalAdvance("seed " + QString::number(line.seed)));
        const int rowHeight = 20;
        // The offsets cancel to a fixed gap whatever the number of rows: the box ends 12 pixels
        // short of the right edge and 8 above the bottom. Three lines make it 68 high, starting 76
        // above the bottom.
        const QRect box(area.right() - textWidth - 56, area.bottom() - 16 -
                                                          static_cast<int>(lines.size()) * rowHeight,
                        textWidth + 44, static_cast<int>(lines.size()) * rowHeight + 8);
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRect(box);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The middle of the row: 14 pixels below the box's top for the first, 34 for the
            // second. The text's baseline goes 5 lower to look centred on the stroke.
            const int y = box.top() + 4 + static_cast<int>(i) * rowHeight + rowHeight / 2;
            p.setPen(QPen(palette[i % colours], 2.5));
            p.drawLine(box.left() + 8, y, box.left() + 30, y);
            p.setPen(Qt::black);
            p.drawText(box.left() + 36, y + 5, "seed " + QString::number(lines[i].seed));
        }
    }
    return image;
}
