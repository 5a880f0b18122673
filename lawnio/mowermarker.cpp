/*
 * Draws the mower's marker and the charging station's symbol around a given centre, and works out
 * which pixels the marker may cover. Both drawing functions restore the painter's state when they
 * finish.
 */
#include "lawnio/mowermarker.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

// With both scales at 2, a mower at (10, 4) is centred at (21, 9).
QPointF markerCentre(QPointF mower, double scaleX, double scaleY)
{
    // The mower stands on the pixel its position rounds to, whose centre
    // is half a pixel further on screen.
    return QPointF((mower.x() + 0.5) * scaleX, (mower.y() + 0.5) * scaleY);
}

QRect markerBounds(QPointF c)
{
    const double reach = std::max(MarkerDiameter / 2.0, double{MarkerTickLength}) + 2; // with the pen
    // Far-off or non-finite centres give an empty rectangle, since rounding them to int could
    // overflow.
    if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || std::fabs(c.x()) > 1e6 ||
        std::fabs(c.y()) > 1e6)
        return {};
    return QRect(QPoint(qFloor(c.x() - reach), qFloor(c.y() - reach)),
                 QPoint(qCeil(c.x() + reach), qCeil(c.y() + reach)));
}

void drawMowerMarker(QPainter& painter, QPointF c, double angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x6b, 0x1a, 0x00), 1));
    painter.setBrush(QColor(0xff, 0x45, 0x00));
    // Half the pen's width is taken off, so that the outline's outer edge keeps to MarkerDiameter.
    const double radius = MarkerDiameter / 2.0 - 0.5;
    painter.drawEllipse(c, radius, radius);
    painter.setPen(QPen(QColor(0x26, 0x08, 0x00), 2, Qt::SolidLine, Qt::RoundCap));
    // The painter's y axis points down by default, so a growing angle turns the tick clockwise.
    painter.drawLine(c, c + MarkerTickLength * QPointF(std::cos(angle), std::sin(angle)));
    painter.restore();
}

void drawChargingStation(QPainter& painter, QPointF c)
{
    // Walls and a roof.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = StationSymbolSize / 2.0;
    const QPointF house[] = {{c.x(), c.y() - h},          {c.x() + h, c.y() - 0.5},
                             {c.x() + h * 0.7, c.y() - 0.5}, {c.x() + h * 0.7, c.y() + h},
                             {c.x() - h * 0.7, c.y() + h}, {c.x() - h * 0.7, c.y() - 0.5},
                             {c.x() - h, c.y() - 0.5}};
    painter.setPen(QPen(QColor(0x33, 0x29, 0x00), 1));
    painter.setBrush(QColor(0xff, 0xd4, 0x00));
    painter.drawPolygon(house, 7);
    painter.restore();
}
