/*
 * Draws the runs' curves into an image from back to front: grid and tick labels, axes and title,
 * the curves, then the legend over them. The time range is settled first, because the two mappings
 * to pixels, and what is drawn through them, depend on it. When that range cannot be spaced out,
 * the percent grid and the legend still appear, but a message takes the place of the curves.
 * Curves and legend take their colours from one palette, so they agree.
 */
#include "runs/batchpictures.h"

#include "lawnio/lawnpictures.h"
#include "runs/figureplot.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

QString numberText(long double value, long double step)
{
    // Times past what a double holds, or too long to read in full, in
    // scientific form.
    if (std::fabs(value) >= 1e15L || step < 1e-12L) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3Lg", value);
        return QString::fromLatin1(text);
    }
    // The decimals follow the step, not the value, so that neighbouring ticks read differently: a
    // step of 0.5 gives ceil(0.301) = 1, one of 0.05 gives ceil(1.301) = 2. The 1e-9 keeps a step
    // of 0.001, whose logarithm may come out a hair past 3, from getting a fourth decimal.
    const double s = static_cast<double>(step);
    const int decimals = s >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(s) - 1e-9));
    // QString::number always writes '.', whatever the locale.
    return QString::number(static_cast<double>(value), 'f', decimals);
}

} // namespace

QImage coveragePlot(const std::vector<PlotLine>& lines, const std::string& title,
                    const std::vector<PlotGroup>& groups, const std::string& timeAxis,
                    const std::string& valueAxis)
{
    QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
    // A painter cannot work on a null image, so it goes back to the caller as the sign that memory
    // ran out.
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The margins leave 848 x 488 pixels for the curves. QRect's right() and bottom() name the
    // last pixel inside, here 931 and 535, not left + width or top + height.
    const QRect area(84, 48, PlotWidth - 84 - 28, PlotHeight - 48 - 64);

    // Time axis from the earliest to the latest sample (a negative speed
    // runs the clock backwards), in hours, in 80 bits: a clock past the
    // range of a double is still drawn.
    long double tMin = 0;
    long double tMax = 0;
    for (const PlotLine& line : lines)
        for (const PlotPoint& s : line.points) {
            tMin = std::min(tMin, s.time / 3600);
            tMax = std::max(tMax, s.time / 3600);
        }
    // With no points, or all of them at time 0, the range is empty; an axis of one hour keeps px
    // from dividing by zero.
    if (!(tMax > tMin))
        tMax = tMin + 1;
    const long double tStep = niceStep(tMax - tMin, 8);
    // Both ends move outwards to whole steps, so that ticks fall on them: with a step of 0.5, a
    // latest sample at 3.7 hours puts the end at 4.
    tMin = std::floor(tMin / tStep) * tStep;
    tMax = std::ceil(tMax / tStep) * tStep;
    // A range so small or so large that the ticks cannot be spaced: the
    // curves are left out, and the picture says why.
    const bool drawable = tStep > 0 && std::isfinite(tMax - tMin) && tMax > tMin;

    const auto px = [&](long double hours) {
        // Only the fraction of the axis is narrowed to double; narrowing the hours themselves
        // first could overflow.
        return area.left() + static_cast<double>((hours - tMin) / (tMax - tMin)) * area.width();
    };
    const auto py = [&](double percent) {
        // Pixel rows count downwards, hence the subtraction: 0 % lies at 535 and 50 % at 535 - 244
        // = 291.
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
    // Each tick is worked out from tMin, so rounding does not add up from tick to tick. The
    // thousandth of a step of slack keeps the last tick when it lands just past tMax, and the
    // limit on k ends the loop whatever the step.
    for (int k = 0; drawable && k <= 100; ++k) {
        const long double hours = tMin + k * tStep;
        if (hours > tMax + tStep / 1000)
            break;
        const double x = px(hours);
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
        // The tick at zero can come out as a tiny remainder, perhaps with a minus sign; anything
        // within a thousandth of a step is labelled as 0.
        const QString text = numberText(std::abs(hours) < tStep / 1000 ? 0 : hours, tStep);
        p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 22), text);
    }
    drawPlotAxes(p, area, PlotHeight, QString::fromStdString(timeAxis),
                 QString::fromStdString(valueAxis));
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
    const bool many = lines.size() > PlotLegendLines;
    if (!drawable) {
        p.setFont(pictureFont(14));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                   "The simulated times lie beyond what this plot can space out.");
    }
    // The remainder keeps the index within the ten colours, so the line at index 10 takes colour 0
    // again. With groups, each line's group must be an index into them, or at() throws.
    const auto lineColour = [&](std::size_t i) {
        return groups.empty() ? palette[i % colours]
                              : palette[groups.at(lines[i].group).colour % colours];
    };
    p.save();
    // The two pixels of slack keep the full width of a curve that runs along 0 or 100 %.
    p.setClipRect(area.adjusted(-2, -2, 2, 2));
    for (std::size_t i = 0; drawable && i < lines.size(); ++i) {
        const std::vector<PlotPoint>& points = lines[i].points;
        if (points.empty())
            continue;
        QPainterPath path;
        // Points carry seconds and a share of 1, while the mappings take hours and percent.
        path.moveTo(px(points[0].time / 3600), py(points[0].coverage * 100));
        for (std::size_t k = 1; k < points.size(); ++k)
            path.lineTo(px(points[k].time / 3600), py(points[k].coverage * 100));
        QColor colour = lineColour(i);
        // Thin, translucent strokes let a crowd of overlapping curves show through one another.
        if (many)
            colour.setAlpha(110);
        p.setPen(QPen(colour, many ? 1.2 : 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();

    // The legend, by group or else by seed, in the lower right corner,
    // where coverage curves, rising from the left, seldom go.
    std::vector<std::pair<QString, QColor>> entries;
    if (!groups.empty()) {
        for (const PlotGroup& group : groups)
            entries.emplace_back(QString::fromStdString(group.name),
                                 palette[group.colour % colours]);
    } else if (!many) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            entries.emplace_back("seed " + QString::number(lines[i].seed), lineColour(i));
    }
    if (!entries.empty()) {
        p.setFont(pictureFont(13));
        const QFontMetrics lm(p.font());
        int textWidth = 0;
        for (const auto& entry : entries)
            textWidth = std::max(textWidth, lm.horizontalAdvance(entry.first));
        const int rowHeight = 20;
        const int rows = static_cast<int>(entries.size());
        // The width is 36 pixels for the colour stroke and its gaps, the widest name, and 8 pixels
        // after it. The box ends 12 pixels inside the right edge and 8 above the bottom one, and
        // grows upwards with each row.
        const QRect box(area.right() - textWidth - 56, area.bottom() - 16 - rows * rowHeight,
                        textWidth + 44, rows * rowHeight + 8);
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRect(box);
        for (int i = 0; i < rows; ++i) {
            const int y = box.top() + 4 + i * rowHeight + rowHeight / 2;
            p.setPen(QPen(entries[static_cast<std::size_t>(i)].second, 2.5));
            p.drawLine(box.left() + 8, y, box.left() + 30, y);
            p.setPen(Qt::black);
            p.drawText(box.left() + 36, y + 5, entries[static_cast<std::size_t>(i)].first);
        }
    }
    return image;
}
