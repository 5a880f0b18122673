#pragma once

#include <QWidget>

// The Grass height view's colour bar: the colours of grass from just cut
// (0 mm above the cut) to twice the tolerance and above, left to right,
// with the heights in millimetres under it.
class GrassScale : public QWidget {
    Q_OBJECT
public:
    explicit GrassScale(QWidget* parent = nullptr);

    // The tolerance, millimetres above the cut still kept.
    void setTolerance(double millimetres);
    double tolerance() const { return tolerance_; }

    // The column of the bar that shows grass `millimetres` above the cut.
    int columnOf(double millimetres) const;
    // The bar's rows (the heights are written below them).
    static constexpr int BarHeight = 8; // pixels

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barLeft() const;
    int barWidth() const;

    double tolerance_ = 10;
};
