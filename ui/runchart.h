#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

class DayStrip;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

// The live chart of View, Chart: the mowed share against the clock during
// a run (hours: the calendar with a charging station, else the mowing
// time), and while the grass grows the kept share at each midnight against
// the day; with a charging station the mower's day above them. Reset starts
// them afresh.
class RunChart : public QWidget {
    Q_OBJECT
public:
    explicit RunChart(QWidget* parent = nullptr);

    void clear();
    // The mowed share, percent, at `hours`.
    void addCoverage(double hours, double percent);
    // The kept share, percent, at the end of day `day` (1 for the first).
    void addKept(int day, double percent);

    // The mower's day, shown above the charts with a charging station.
    DayStrip* dayStrip() const { return dayStrip_; }
    void showDayStrip(bool shown);

    // The points shown: (hours, percent) and (day, percent).
    const QList<QPointF>& coverage() const { return coveragePoints_; }
    const QList<QPointF>& kept() const { return keptPoints_; }

private:
    QLineSeries* coverage_;
    QLineSeries* kept_;
    QValueAxis* hours_;
    QValueAxis* days_;
    QChartView* keptView_;
    DayStrip* dayStrip_;
    QList<QPointF> coveragePoints_;
    QList<QPointF> keptPoints_;
};
