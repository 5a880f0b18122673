#include "ui/lawnview.h"

#include "core/lawnpicture.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "the lawn view reads 0x00BBGGRR words as R, G, B, X bytes");

LawnView::LawnView(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole exposed area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LawnView::setPicture(const LawnPicture* picture)
{
    picture_ = picture;
    update();
}

void LawnView::fitToPicture()
{
    if (picture_ && picture_->width() > 0 && picture_->height() > 0)
        resize(picture_->width(), picture_->height());
    update();
}

QImage LawnView::imageOf(const LawnPicture& picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    return QImage(reinterpret_cast<const uchar*>(picture.data()), picture.width(),
                  picture.height(), static_cast<qsizetype>(picture.width()) * 4,
                  QImage::Format_RGBX8888);
}

void LawnView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QImage image = picture_ ? imageOf(*picture_) : QImage();
    // Only the exposed part is converted for the screen.
    const QRect shown = exposed & image.rect();
    if (!shown.isEmpty())
        painter.drawImage(shown.topLeft(), image, shown);
    // Beyond the picture (or with none loaded) the view is plain background.
    const QRegion rest = QRegion(exposed) - QRegion(shown);
    for (const QRect& r : rest)
        painter.fillRect(r, palette().window());
}

void LawnView::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    emit mouseDown(event->button(), event->modifiers(), qFloor(at.x()), qFloor(at.y()));
}
