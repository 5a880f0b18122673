#include "ui/slopeillustration.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

QImage slopeIllustration()
{
    constexpr int width = 128; // pixels
    constexpr int height = 64; // pixels
    // The edge starts below the "top" label on the left and ends near the
    // bottom on the right, under the "bottom" label.
    const QPoint top(0, 18);
    const QPoint bottom(width - 1, 56);

    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(128, 255, 255));
    QPainter painter(&image);
    // No antialiasing: the three colours stay pure.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    painter.drawPolygon(QPolygon({top, bottom, QPoint(width - 1, height - 1), QPoint(0, height - 1)}));
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(top, bottom);
    return image;
}
