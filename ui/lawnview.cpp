#include "ui/lawnview.h"

#include "core/lawnpicture.h"
#include "lawnio/lawnpictures.h"
#include "lawnio/mowermarker.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

LawnView::LawnView(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole exposed area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool LawnView::hasPicture() const
{
    return picture_ && picture_->width() > 0 && picture_->height() > 0;
}

void LawnView::setPicture(const LawnPicture* picture)
{
    picture_ = picture;
    update();
}

void LawnView::fitToPicture()
{
    if (hasPicture()) {
        const QSize picture(picture_->width(), picture_->height());
        QSize shown = picture;
        if (shown.width() > maximumWidth() || shown.height() > maximumHeight())
            shown = picture.scaled(maximumSize(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        resize(shown);
    }
    markerShown_ = markerRect();
    update();
}

double LawnView::scaleX() const
{
    return hasPicture() ? static_cast<double>(width()) / picture_->width() : 1.0;
}

double LawnView::scaleY() const
{
    return hasPicture() ? static_cast<double>(height()) / picture_->height() : 1.0;
}

QPoint LawnView::picturePixelAt(QPointF position) const
{
    return QPoint(qFloor(position.x() / scaleX()), qFloor(position.y() / scaleY()));
}

QRect LawnView::viewRectOf(int left, int top, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return {};
    const double sx = scaleX();
    const double sy = scaleY();
    if (sx == 1.0 && sy == 1.0)
        return QRect(left, top, width, height);
    // Smooth scaling lets a pixel colour its neighbours on screen.
    return QRect(QPoint(qFloor(left * sx) - 1, qFloor(top * sy) - 1),
                 QPoint(qCeil((left + width) * sx) + 1, qCeil((top + height) * sy) + 1));
}

void LawnView::showStep(int left, int top, int width, int height, QPointF position,
                        double angle)
{
    mower_ = position;
    angle_ = angle;
    // The stamps lie around the mower, so one rectangle takes in what they
    // changed and the marker where it was and where it is.
    const QRect shown = markerRect();
    const QRect dirty = viewRectOf(left, top, width, height) | markerShown_ | shown;
    markerShown_ = shown;
    if (!dirty.isEmpty())
        update(dirty);
}

QPointF LawnView::markerCentre() const
{
    return ::markerCentre(mower_, scaleX(), scaleY());
}

QRect LawnView::markerRect() const
{
    return hasPicture() ? markerBounds(markerCentre()) : QRect();
}

void LawnView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QImage image = hasPicture() ? lawnImage(*picture_) : QImage();
    QRegion rest(exposed);
    if (!image.isNull() && size() == image.size()) {
        // Only the exposed part is converted for the screen.
        const QRect shown = exposed & image.rect();
        if (!shown.isEmpty())
            painter.drawImage(shown.topLeft(), image, shown);
        rest -= QRegion(shown);
    } else if (!image.isNull()) {
        // Scaled down: the picture pixels under the exposed part, with a
        // pixel more around them so that the smoothing at its edges matches
        // a paint of the whole.
        const double sx = scaleX();
        const double sy = scaleY();
        const QRect source =
            QRect(QPoint(qFloor(exposed.left() / sx) - 1, qFloor(exposed.top() / sy) - 1),
                  QPoint(qCeil((exposed.right() + 1) / sx) + 1,
                         qCeil((exposed.bottom() + 1) / sy) + 1)) &
            image.rect();
        painter.save();
        painter.setClipRect(exposed);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(source.left() * sx, source.top() * sy, source.width() * sx,
                                 source.height() * sy),
                          image, source);
        painter.restore();
        rest -= QRegion(rect());
    }
    // Beyond the picture (or with none loaded) the view is plain background.
    for (const QRect& r : rest)
        painter.fillRect(r, palette().window());

    if (hasPicture() && markerRect().intersects(exposed)) {
        painter.setClipRect(exposed);
        drawMowerMarker(painter, markerCentre(), angle_);
    }
}

void LawnView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = picturePixelAt(event->position());
    emit mouseDown(event->button(), event->modifiers(), at.x(), at.y());
}
