/*
 * Draws two kinds of study charts into images of one fixed size. figurePlot groups a results
 * table's runs into lines, reduces each group at one input value to mean and spread, settles the
 * axis ranges and then paints; capacityPlot paints curves that were computed before. In both, the
 * ranges must be final before the px and py lambdas are used, since these turn values into pixels
 * with them. Later painting covers earlier, so grid and axes come first and the data after them. A
 * null image goes back to the caller when its memory cannot be had.
 */
#include "runs/figureplot.h"

#include "runs/runfigures.h"

#include "lawnio/lawnpictures.h"
#include "runs/batchcapacity.h"
#include "runs/studyreport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

constexpr int Width = 960;  // pixels
constexpr int Height = 600; // pixels

// How a figure is drawn: its unit and the factor from the database's.
struct Scale {
    std::string unit;
    long double factor = 1;
};

// 7200 s become 2 hours and a share of 0.85 becomes 85 %. A figure that runFigure does not know,
// or one with another unit, is drawn as stored and without a unit.
Scale scaleOf(const std::string& figure)
{
    // From the figure's unit: seconds are drawn in hours, shares in percent.
    const RunFigure* declared = runFigure(figure);
    const std::string_view unit = declared ? declared->unit : "";
    if (unit == "s")
        return {"hours", 1.0L / 3600};
    if (unit == "share")
        return {"%", 100};
    if (unit == "m")
        return {"m", 1};
    if (unit == "m2")
        return {"m2", 1};
    return {"", 1};
}


// The step decides the decimals, so all labels of an axis match: a step of 5 gives none, 0.1 one
// and 0.05 two. The 1e-9 keeps a logarithm rounded slightly upwards from adding a digit.
QString tickText(long double value, long double step)
{
    const double s = static_cast<double>(step);
    const int decimals = s >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(s) - 1e-9));
    return QString::number(static_cast<double>(value), 'f', decimals);
}

struct Point {
    long double x = 0; // on the input's axis
    FigureStats stats; // already scaled
};

struct Line {
    std::string name;
    std::vector<Point> points;
};

} // namespace

// Rounds range / count up to 1, 2, 5 or 10 times a power of ten, so at most `count` steps span the
// range. A range of 37 in 8 gives 4.625 and so 5; a range of 60 gives 7.5 and so 10. The range
// must be above zero because of the logarithm.
long double niceStep(long double range, int count)
{
    const long double raw = range / count;
    const long double power = std::pow(10.0L, std::floor(std::log10(raw)));
    for (const long double m : {1.0L, 2.0L, 5.0L})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QImage figurePlot(const ResultsTable& table, const std::string& figure, const std::string& against,
                  const std::string& title)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    // value() raises when the table lacks the name, so callers must pass a figure and an input
    // that it has.
    const std::size_t f = table.figure(figure).value();
    const std::size_t a = table.input(against).value();
    const Scale scale = scaleOf(figure);

    // The input's values, and where each goes on the axis.
    std::set<FieldValue> values;
    for (const ResultsTable::Run& run : table.runs)
        values.insert(run.inputs[a]);
    // A single value that is not a number turns the whole axis into one of categories.
    const bool numeric =
        std::all_of(values.begin(), values.end(), [](const FieldValue& v) { return number(v).has_value(); });
    std::map<FieldValue, long double> place;
    {
        long double i = 0;
        // Numbers stand at their own value; categories get the places 0, 1, 2 in the order of the
        // set.
        for (const FieldValue& v : values)
            place[v] = numeric ? *number(v) : i++;
    }

    // A line per combination of the other varying inputs.
    std::vector<std::string> named = table.varying();
    // The input on the axis varies along each line and so cannot be part of a line's name.
    named.erase(std::remove(named.begin(), named.end(), against), named.end());
    std::vector<Line> lines;
    for (const Combination& c : combinations(table, {against})) {
        Line line;
        for (const std::string& name : named) {
            const std::string value = valueText(c.inputs[*table.input(name)]);
            std::string part = name == "strategy" ? value : name + " " + value;
            // A battery is one setting of the study, two inputs here.
            if (name == "battery_charge" &&
                std::find(named.begin(), named.end(), "battery_run") != named.end())
                continue;
            // With both battery inputs varying, the charge was skipped above and is joined here,
            // run value first, as in "battery 60,45". If only the run value varies, a charge the
            // table has is still shown.
            if (name == "battery_run")
                if (const auto charge = table.input("battery_charge"))
                    part = "battery " + value + "," + valueText(c.inputs[*charge]);
            line.name += (line.name.empty() ? "" : ", ") + part;
        }
        std::map<FieldValue, std::vector<long double>> byValue;
        for (const ResultsTable::Run* run : c.runs) {
            // The list is made even when the run lacks the figure. Such a run counts neither in
            // the mean nor in the spread, and a value where no run has the figure gets no point
            // below.
            auto& list = byValue[run->inputs[a]];
            // Scaling comes before the statistics, so mean and sd are both in the drawn unit.
            if (const std::optional<long double> y = number(run->figures[f]))
                list.push_back(*y * scale.factor);
        }
        // The map is sorted by value, which puts the points in order for the path drawn through
        // them.
        for (const auto& [value, ys] : byValue) {
            const FigureStats stats = figureStats(ys);
            if (stats.runs > 0)
                line.points.push_back({place[value], stats});
        }
        lines.push_back(std::move(line));
    }

    // The ranges: the figure from 0 (or its least) to the highest bar.
    long double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    // Lets the first point set both x limits instead of widening a range from 0. It stays false
    // when there are no points, which brings up the message in the plot.
    bool any = false;
    for (const Line& line : lines)
        for (const Point& p : line.points) {
            xMin = any ? std::min(xMin, p.x) : p.x;
            xMax = any ? std::max(xMax, p.x) : p.x;
            yMin = std::min(yMin, p.stats.mean - p.stats.sd);
            yMax = std::max(yMax, p.stats.mean + p.stats.sd);
            any = true;
        }
    if (!numeric) {
        // Half a place is left on both sides: three categories at 0, 1 and 2 get an axis from -0.5
        // to 2.5.
        xMin = -0.5L;
        xMax = static_cast<long double>(values.size()) - 0.5L;
    } else if (!(xMax > xMin)) {
        // A single value would make a range of zero and a division by it in px; a lone 5 gets an
        // axis from 4 to 6.
        xMin -= 1;
        xMax += 1;
    } else {
        // Values from 100 to 300 get an axis from 90 to 310, so the outer bars stand clear of the
        // frame.
        const long double pad = (xMax - xMin) * 0.05L;
        xMin -= pad;
        xMax += pad;
    }
    // When all figures are 0 the axis runs to 1, as niceStep and py both need a range above zero.
    if (!(yMax > yMin))
        yMax = yMin + 1;
    const long double yStep = niceStep(yMax - yMin, 8);
    // Both ends move outwards to whole steps, so the grid meets the edges: 0 to 37 with a step of
    // 5 becomes 0 to 40.
    yMin = std::floor(yMin / yStep) * yStep;
    yMax = std::ceil(yMax / yStep) * yStep;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect area(84, 48, Width - 84 - 230, Height - 48 - 64);
    const auto px = [&](long double x) {
        return area.left() + static_cast<double>((x - xMin) / (xMax - xMin)) * area.width();
    };
    const auto py = [&](long double y) {
        // Subtracted from the bottom because pixel rows count downwards.
        return area.bottom() - static_cast<double>((y - yMin) / (yMax - yMin)) * area.height();
    };

    p.setFont(pictureFont(13));
    const QFontMetrics metrics(p.font());
    // The thousandth of a step lets the top line through when the repeated addition has rounded
    // slightly past yMax.
    for (long double y = yMin; y <= yMax + yStep / 1000; y += yStep) {
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        p.drawLine(QPointF(area.left(), py(y)), QPointF(area.right(), py(y)));
        p.setPen(Qt::black);
        p.drawLine(QPointF(area.left() - 5, py(y)), QPointF(area.left(), py(y)));
        // A sum that should be zero may come out as a tiny negative number, which would print as
        // "-0".
        const QString text = tickText(std::abs(y) < yStep / 1000 ? 0 : y, yStep);
        p.drawText(QPointF(area.left() - 9 - metrics.horizontalAdvance(text), py(y) + 5), text);
    }
    const auto xTick = [&](long double x, const QString& text) {
        p.setPen(Qt::black);
        p.drawLine(QPointF(px(x), area.bottom()), QPointF(px(x), area.bottom() + 5));
        p.drawText(QPointF(px(x) - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 22), text);
    };
    if (numeric) {
        const long double step = niceStep(xMax - xMin, 8);
        // Starts at the first multiple of the step inside the axis: from 90 to 310 the step is 50
        // and the ticks run from 100 to 300.
        for (long double x = std::ceil(xMin / step) * step; x <= xMax; x += step)
            xTick(x, tickText(std::abs(x) < step / 1000 ? 0 : x, step));
    } else {
        for (const FieldValue& v : values)
            xTick(place[v], QString::fromStdString(valueText(v)));
    }
    drawPlotAxes(p, area, Height, QString::fromStdString(against),
                 QString::fromStdString(figure +
                                        (scale.unit.empty() ? "" : " (" + scale.unit + ")") +
                                        ", mean and sd over the seeds"));
    p.setFont(pictureFont(16, true));
    p.drawText(QRect(0, 0, Width, 40), Qt::AlignCenter, QString::fromStdString(title));

    static const QColor palette[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
        QColor(0x17, 0xbe, 0xcf)};
    // Lines side by side at one value would hide each other's bars: each
    // is shifted a little along the axis.
    const double spread = lines.size() > 1 ? std::min(6.0, 40.0 / static_cast<double>(lines.size())) : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // After ten lines the colours start again; the legend uses the same index and so agrees.
        const QColor colour = palette[i % std::size(palette)];
        const double shift = (static_cast<double>(i) - (static_cast<double>(lines.size()) - 1) / 2) * spread;
        QPainterPath path;
        for (std::size_t k = 0; k < lines[i].points.size(); ++k) {
            const Point& pt = lines[i].points[k];
            const QPointF at(px(pt.x) + shift, py(pt.stats.mean));
            if (k == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        p.setPen(QPen(colour, 2.0));
        // drawPath fills with the current brush, and the previous line left its colour there for
        // the dots.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(colour);
        for (const Point& pt : lines[i].points) {
            // The same shift as in the path, or the bars would stand beside their line.
            const double x = px(pt.x) + shift;
            p.setPen(QPen(colour, 1.5));
            p.drawLine(QPointF(x, py(pt.stats.mean - pt.stats.sd)), QPointF(x, py(pt.stats.mean + pt.stats.sd)));
            p.drawLine(QPointF(x - 4, py(pt.stats.mean - pt.stats.sd)), QPointF(x + 4, py(pt.stats.mean - pt.stats.sd)));
            p.drawLine(QPointF(x - 4, py(pt.stats.mean + pt.stats.sd)), QPointF(x + 4, py(pt.stats.mean + pt.stats.sd)));
            p.drawEllipse(QPointF(x, py(pt.stats.mean)), 3.5, 3.5);
        }
    }
    if (!any) {
        p.setPen(Qt::black);
        p.setFont(pictureFont(14));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString("No run reached " + figure + "."));
    }

    // The legend, right of the plot.
    p.setFont(pictureFont(13));
    const QFontMetrics lm(p.font());
    const int rowHeight = 20;
    // 24 rows of 20 pixels fill the height of the plot; further lines are drawn but not listed.
    for (std::size_t i = 0; i < lines.size() && i < 24; ++i) {
        const int y = area.top() + 8 + static_cast<int>(i) * rowHeight;
        p.setPen(QPen(palette[i % std::size(palette)], 2.5));
        p.drawLine(area.right() + 16, y, area.right() + 38, y);
        p.setPen(Qt::black);
        // The name is empty when no input but the one on the axis varies. The width leaves 6
        // pixels between the text, which starts 44 pixels right of the plot, and the image's edge.
        const QString name = lm.elidedText(QString::fromStdString(lines[i].name.empty() ? "all runs" : lines[i].name),
                                           Qt::ElideRight, Width - area.right() - 50);
        p.drawText(area.right() + 44, y + 5, name);
    }
    return image;
}

QImage capacityPlot(const std::vector<Capacity>& capacities, long double confidence,
                    const std::string& title)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    long double xMax = 0;
    for (const Capacity& c : capacities)
        for (const CapacityPoint& pt : c.curve)
            xMax = std::max(xMax, pt.area);
    // Without any curve the axis still needs a length, for niceStep and for the division in px.
    if (!(xMax > 0))
        xMax = 1;
    const long double xStep = niceStep(xMax, 8);
    // An area of 1000 gives a step of 200, and 1020 rounded up to whole steps ends the axis at
    // 1200. The 2 % moves the end on when the largest area is itself a whole step.
    xMax = std::ceil(xMax * 1.02L / xStep) * xStep;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect area(84, 48, Width - 84 - 230, Height - 48 - 64);
    const auto px = [&](long double x) {
        return area.left() + static_cast<double>(x / xMax) * area.width();
    };
    // Takes a share from 0 to 1, so the grid loop, which counts in percent, divides by 100.
    const auto py = [&](long double y) {
        return area.bottom() - static_cast<double>(y) * area.height();
    };
    p.setFont(pictureFont(13));
    const QFontMetrics metrics(p.font());
    for (long double y = 0; y <= 100.001L; y += 10) {
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        p.drawLine(QPointF(area.left(), py(y / 100)), QPointF(area.right(), py(y / 100)));
        p.setPen(Qt::black);
        p.drawLine(QPointF(area.left() - 5, py(y / 100)), QPointF(area.left(), py(y / 100)));
        const QString text = tickText(y, 10);
        p.drawText(QPointF(area.left() - 9 - metrics.horizontalAdvance(text), py(y / 100) + 5), text);
    }
    // The pen is still black from the last pass of the loop above.
    for (long double x = 0; x <= xMax + xStep / 1000; x += xStep) {
        const QString text = tickText(x, xStep);
        p.drawLine(QPointF(px(x), area.bottom()), QPointF(px(x), area.bottom() + 5));
        p.drawText(QPointF(px(x) - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 22), text);
    }
    drawPlotAxes(p, area, Height, QString::fromUtf8("lawn area (m\u00b2)"),
                 "runs that keep the lawn (%), 95 % interval shaded");
    p.setFont(pictureFont(16, true));
    p.drawText(QRect(0, 0, Width, 40), Qt::AlignCenter, QString::fromStdString(title));

    // The confidence asked for, across.
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5, Qt::DashLine));
    // `confidence` is a share, as py expects. Drawn before the curves, the line lies beneath them.
    p.drawLine(QPointF(area.left(), py(confidence)), QPointF(area.right(), py(confidence)));

    static const QColor palette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28)};
    p.setFont(pictureFont(13));
    const QFontMetrics lm(p.font());
    for (std::size_t i = 0; i < capacities.size(); ++i) {
        const Capacity& c = capacities[i];
        const QColor colour = palette[i % std::size(palette)];
        // A strategy without a curve gets no legend entry either; its row stays blank, because
        // rows are placed by i.
        if (c.curve.empty())
            continue;
        QPolygonF band;
        for (const CapacityPoint& pt : c.curve)
            band << QPointF(px(pt.area), py(pt.high));
        // Back along the lower bounds from right to left, so the outline closes around the band
        // instead of crossing itself.
        for (auto it = c.curve.rbegin(); it != c.curve.rend(); ++it)
            band << QPointF(px(it->area), py(it->low));
        QColor shade = colour;
        // Mostly transparent, so the grid and the bands of other strategies show through.
        shade.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawPolygon(band);
        QPainterPath fit;
        for (std::size_t k = 0; k < c.curve.size(); ++k) {
            const QPointF at(px(c.curve[k].area), py(c.curve[k].fit));
            if (k == 0)
                fit.moveTo(at);
            else
                fit.lineTo(at);
        }
        p.setPen(QPen(colour, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(fit);
        p.setBrush(colour);
        for (const CapacityPoint& pt : c.curve) {
            // The radius grows with the root of the runs: 2.5 for one run, 4 for 16, and 6 from 64
            // on.
            const double r = 2.0 + std::min(4.0, std::sqrt(static_cast<double>(pt.runs)) / 2);
            // The lower limit of 1 keeps an area without runs from dividing by zero.
            p.drawEllipse(QPointF(px(pt.area), py(static_cast<long double>(pt.keeping) /
                                                   std::max<std::uint64_t>(1, pt.runs))),
                          r, r);
        }
        // The answer and its bounds on the confidence line.
        if (c.area) {
            // A bound that is not known draws the bar to that end of the axis, and the legend
            // shows "?" for it.
            const long double lo = c.areaLow.value_or(0), hi = c.areaHigh.value_or(xMax);
            p.setPen(QPen(colour, 4.0));
            p.drawLine(QPointF(px(lo), py(confidence)), QPointF(px(hi), py(confidence)));
            p.setPen(QPen(colour, 1.5));
            p.drawLine(QPointF(px(*c.area), py(confidence) - 10), QPointF(px(*c.area), py(confidence) + 10));
        }
        // Each row is 40 pixels high for two lines of text, the strategy's name and its answer,
        // such as "850 m² (700-?)".
        const int y = area.top() + 8 + static_cast<int>(i) * 40;
        p.setPen(QPen(colour, 2.5));
        p.drawLine(area.right() + 16, y, area.right() + 38, y);
        p.setPen(Qt::black);
        p.drawText(area.right() + 44, y + 5, strategyName(c.strategy));
        const QString answer =
            c.area ? QString::fromUtf8("%1 m\u00b2 (%2-%3)")
                         .arg(static_cast<double>(*c.area), 0, 'f', 0)
                         .arg(c.areaLow ? QString::number(static_cast<double>(*c.areaLow), 'f', 0) : "?")
                         .arg(c.areaHigh ? QString::number(static_cast<double>(*c.areaHigh), 'f', 0) : "?")
                   : QString("nothing kept");
        p.drawText(area.right() + 44, y + 23, lm.elidedText(answer, Qt::ElideRight, Width - area.right() - 50));
    }
    p.setPen(QColor(0x55, 0x55, 0x55));
    // Starts below the rows of all capacities, counting those left blank, so the key cannot run
    // into an entry.
    int y = area.top() + 8 + static_cast<int>(capacities.size()) * 40 + 5;
    for (const QString& line :
         {QString("- - confidence %1 %").arg(static_cast<double>(confidence * 100), 0, 'g', 4),
          QString("dots: each area's share,"), QString("larger with more runs;"),
          QString("line: the monotone fit;"), QString("bar: the answer and"),
          QString("its bounds")}) {
        p.drawText(area.right() + 16, y, line);
        y += 20;
    }
    return image;
}
