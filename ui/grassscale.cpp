/*
 * Paints a bar whose columns run linearly from 0 to twice the tolerance. Painting turns columns
 * into heights and columnOf turns heights into columns, both from barLeft and barWidth, so each
 * label stands under its colour; change the two together.
 */
#include "ui/grassscale.h"

#include "lawnio/lawnpictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

GrassScale::GrassScale(QWidget* parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("Grass height above the cut, millimetres: kept up to the "
                              "tolerance, red from twice the tolerance"));
}

void GrassScale::setTolerance(double millimetres)
{
    tolerance_ = millimetres;
    update();
}

int GrassScale::barLeft() const
{
    return 4; // room for the first height's text
}

int GrassScale::barWidth() const
{
    return std::max(1, width() - barLeft() - 36); // and for " mm" after the last height
}

int GrassScale::columnOf(double millimetres) const
{
    // Without a positive tolerance every height goes to the last column, which avoids dividing by
    // zero. With tolerance 10 and a bar 100 wide, 10 mm gives 0.5 * 99, rounded to 50, so column
    // 54.
    const double share = tolerance_ > 0 ? millimetres / (2 * tolerance_) : 1;
    return barLeft() + static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (barWidth() - 1)));
}

void GrassScale::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Each column the colour of the height at its centre.
    for (int i = 0; i < barWidth(); ++i) {
        const double mm = barWidth() > 1 ? 2 * tolerance_ * i / (barWidth() - 1) : 0;
        p.setPen(QColor::fromRgb(grassColor(mm, tolerance_)));
        p.drawLine(barLeft() + i, 0, barLeft() + i, BarHeight - 1);
    }
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    const auto label = [&](double mm, const QString& after) {
        const QString text = QString::number(mm, 'g', 4) + after;
        // Centred on the number alone, so " mm" hangs to the right without shifting it.
        const int x = columnOf(mm) - metrics.horizontalAdvance(QString::number(mm, 'g', 4)) / 2;
        p.drawText(std::max(0, x), BarHeight + metrics.ascent() + 1, text);
    };
    label(0, {});
    label(tolerance_, {});
    label(2 * tolerance_, QStringLiteral(" mm"));
}
