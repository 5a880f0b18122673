/*
 * Draws two line charts under a day strip and grows their axes as points arrive. Each point goes
 * both to a Qt series, which draws it, and to a plain list, which the accessors hand out, so the
 * add methods and clear() must keep the two in step. The kept chart stays hidden until it has a
 * point.
 */
#include "ui/runchart.h"

#include "ui/daystrip.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A chart of one series against its own x axis, 0 to 100 % up.
QChartView* percentChart(const QString& title, QLineSeries* series, QValueAxis* x,
                         const QString& xTitle, QWidget* parent)
{
    // The chart takes over the series and both axes, and the view takes over the chart. An axis
    // can be attached only once it and the series belong to the chart, so the adding comes first.
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->addSeries(series);
    x->setTitleText(xTitle);
    x->setLabelFormat(QStringLiteral("%g"));
    x->setRange(0, 1);
    auto* y = new QValueAxis;
    y->setRange(0, 100);
    y->setTitleText(QStringLiteral("%"));
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(260, 180);
    // A picture to look at, not a control: out of the tab order.
    view->setFocusPolicy(Qt::NoFocus);
    return view;
}

} // namespace

RunChart::RunChart(QWidget* parent)
    : QWidget(parent), coverage_(new QLineSeries(this)), kept_(new QLineSeries(this)),
      hours_(new QValueAxis(this)), days_(new QValueAxis(this))
{
    coverage_->setName(QStringLiteral("Mowed"));
    kept_->setName(QStringLiteral("Kept"));
    // A line needs two points, so without the dots the first midnight would show nothing.
    kept_->setPointsVisible(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dayStrip_ = new DayStrip(this);
    dayStrip_->setObjectName(QStringLiteral("DayStrip"));
    dayStrip_->hide();
    layout->addWidget(dayStrip_);
    QChartView* coverageView =
        percentChart(QStringLiteral("Mowed"), coverage_, hours_, QStringLiteral("hours"), this);
    coverageView->setObjectName(QStringLiteral("ChartMowed"));
    layout->addWidget(coverageView);
    keptView_ = percentChart(QStringLiteral("Kept at each midnight"), kept_, days_,
                             QStringLiteral("day"), this);
    keptView_->setObjectName(QStringLiteral("ChartKept"));
    layout->addWidget(keptView_);
    keptView_->hide();
}

// Empties the day strip but leaves its visibility to showDayStrip.
void RunChart::clear()
{
    coveragePoints_.clear();
    keptPoints_.clear();
    coverage_->clear();
    kept_->clear();
    hours_->setRange(0, 1);
    days_->setRange(0, 1);
    keptView_->hide();
    dayStrip_->clear();
}

void RunChart::showDayStrip(bool shown)
{
    dayStrip_->setVisible(shown);
}

void RunChart::addCoverage(double hours, double percent)
{
    coveragePoints_.append(QPointF(hours, percent));
    coverage_->append(hours, percent);
    // The axis grows only when a point passes its end, and then by a quarter more than needed: 10
    // hours give 12.5 before rounding. So it does not rescale at every point.
    if (hours > hours_->max()) {
        hours_->setRange(0, std::max(1.0, hours * 1.25));
        hours_->applyNiceNumbers(); // whole ticks, not 17.8 hours
    }
}

void RunChart::addKept(int day, double percent)
{
    keptPoints_.append(QPointF(day, percent));
    kept_->append(day, percent);
    // A tick on whole days, at most about six of them.
    const int last = std::max(1, day + 1);
    // The axis ends a day after the last point. Day 12 gives a range of 0 to 13 and an interval of
    // (13 + 5) / 6 = 3, so ticks at 0, 3, 6, 9 and 12.
    days_->setRange(0, last);
    days_->setTickType(QValueAxis::TicksDynamic);
    days_->setTickAnchor(0);
    days_->setTickInterval(std::max(1, (last + 5) / 6));
    keptView_->show();
}
