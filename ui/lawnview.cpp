#include "ui/lawnview.h"

#include "core/lawnpicture.h"
#include "lawnio/lawnpictures.h"
#include "lawnio/mowermarker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

LawnView::LawnView(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole exposed area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives it the keyboard, for Space to drag; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    // Scroll bars over the far edges, while the picture is larger than the
    // view: they show where the view is on the picture, and move it.
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    hbar_->setObjectName(QStringLiteral("LawnScrollX"));
    vbar_->setObjectName(QStringLiteral("LawnScrollY"));
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setCursor(Qt::ArrowCursor);
    }
    // The square where they meet shows no picture.
    corner_ = new QWidget(this);
    corner_->setAutoFillBackground(true);
    corner_->hide();
    connect(hbar_, &QScrollBar::valueChanged, this,
            [this](int value) { placePicture(QPoint(-value, offset_.y())); });
    connect(vbar_, &QScrollBar::valueChanged, this,
            [this](int value) { placePicture(QPoint(offset_.x(), -value)); });
}

bool LawnView::hasPicture() const
{
    return picture_ && picture_->width() > 0 && picture_->height() > 0;
}

void LawnView::setPicture(const LawnPicture* picture)
{
    picture_ = picture;
    fitToPicture();
}

double LawnView::fitScale() const
{
    if (!hasPicture() || width() <= 0 || height() <= 0)
        return 1;
    return std::min(static_cast<double>(width()) / picture_->width(),
                    static_cast<double>(height()) / picture_->height());
}

double LawnView::smallestScale() const
{
    return std::min(fitScale(), 1.0);
}

void LawnView::setDesignedSize(QSize size)
{
    designed_ = size;
    placePicture(offset_);
}

void LawnView::fitToPicture()
{
    if (fit_)
        scale_ = fitScale();
    else
        scale_ = std::clamp(scale_, smallestScale(), std::max(fitScale(), LargestScale));
    placePicture(QPoint(0, 0));
    markerShown_ = markerRect();
    update();
}

void LawnView::setFit()
{
    fit_ = true;
    scale_ = fitScale();
    placePicture(QPoint(0, 0));
}

void LawnView::setScale(double scale, QPointF about)
{
    const double largest = std::max(fitScale(), LargestScale);
    double wanted = std::clamp(scale, smallestScale(), largest);
    // Steps from a fitted scale pass 1:1 on the way rather than skip it.
    if ((scale_ < 1 && wanted > 1) || (scale_ > 1 && wanted < 1))
        wanted = 1;
    const QPointF under = (about - QPointF(offset_)) / scale_; // picture pixels
    fit_ = false;
    scale_ = wanted;
    placePicture((about - under * scale_).toPoint());
}

void LawnView::zoomIn()
{
    setScale(scale_ * ZoomStep);
}

void LawnView::zoomOut()
{
    setScale(scale_ / ZoomStep);
}

void LawnView::pan(QPoint delta)
{
    placePicture(offset_ + delta);
}

QRect LawnView::shownRect() const
{
    if (!hasPicture())
        return {};
    // The view pixels whose centres fall on the picture: p + 0.5 - offset
    // in [0, size * scale).
    const auto count = [this](int pixels) {
        return std::max(1, static_cast<int>(std::ceil(pixels * scale_ - 0.5)));
    };
    return QRect(offset_, QSize(count(picture_->width()), count(picture_->height())));
}

void LawnView::placePicture(QPoint offset)
{
    const QSize shown = shownRect().size();
    // A scroll bar along each side the picture is larger than the view,
    // and so along the other too where the first covers the picture's edge.
    const int barHeight = hbar_->sizeHint().height(), barWidth = vbar_->sizeHint().width();
    bool across = hasPicture() && shown.width() > width();
    bool down = hasPicture() && shown.height() > height();
    across = across || (down && shown.width() > width() - barWidth);
    down = down || (across && shown.height() > height() - barHeight);
    // The view's part beside the bars.
    const int seenWidth = width() - (down ? barWidth : 0);
    const int seenHeight = height() - (across ? barHeight : 0);
    // A picture smaller than the view keeps to its upper left at the view's
    // designed size, as the form has it, and moves towards the middle by as
    // much as the view grew, so that a view grown with the window shows it
    // in its middle without a band on one side; a larger one may be dragged
    // until its far edge meets the view's (or its scroll bar's).
    const auto keep = [](int at, int shownLength, int viewLength, int designedLength) {
        return shownLength <= viewLength
                   ? std::min((viewLength - shownLength) / 2, std::max(0, viewLength - designedLength))
                   : std::clamp(at, viewLength - shownLength, 0);
    };
    offset_ = QPoint(keep(offset.x(), shown.width(), seenWidth, designed_.width()),
                     keep(offset.y(), shown.height(), seenHeight, designed_.height()));
    const auto setBar = [](QScrollBar* bar, bool on, QRect place, int shownLength, int seen, int at) {
        const QSignalBlocker quiet(bar);
        bar->setVisible(on);
        if (!on)
            return;
        bar->setGeometry(place);
        bar->setRange(0, shownLength - seen);
        bar->setPageStep(seen);
        bar->setSingleStep(std::max(1, seen / 20));
        bar->setValue(-at);
    };
    setBar(hbar_, across, QRect(0, height() - barHeight, seenWidth, barHeight), shown.width(),
           seenWidth, offset_.x());
    setBar(vbar_, down, QRect(width() - barWidth, 0, barWidth, seenHeight), shown.height(),
           seenHeight, offset_.y());
    corner_->setGeometry(seenWidth, seenHeight, barWidth, barHeight);
    corner_->setVisible(across && down);
    const QRect now = shownRect();
    markerShown_ = markerRect();
    update();
    if (now != shown_) {
        shown_ = now;
        emit shownRectChanged(now);
    }
}

int LawnView::columnAt(int p) const
{
    return static_cast<int>(std::floor((p + 0.5 - offset_.x()) / scale_));
}

int LawnView::rowAt(int p) const
{
    return static_cast<int>(std::floor((p + 0.5 - offset_.y()) / scale_));
}

QPoint LawnView::picturePixelAt(QPointF position) const
{
    const QPoint at(qFloor(position.x()), qFloor(position.y()));
    if (!hasPicture())
        return at;
    return QPoint(columnAt(at.x()), rowAt(at.y()));
}

QPoint LawnView::viewPixelOf(int x, int y) const
{
    return QPoint(qFloor(offset_.x() + (x + 0.5) * scale_), qFloor(offset_.y() + (y + 0.5) * scale_));
}

QRect LawnView::viewRectOf(int left, int top, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return {};
    if (scale_ == 1)
        return QRect(left, top, width, height).translated(offset_);
    // A pixel more around: smoothing lets a pixel colour its neighbours.
    return QRect(QPoint(qFloor(offset_.x() + left * scale_) - 1, qFloor(offset_.y() + top * scale_) - 1),
                 QPoint(qCeil(offset_.x() + (left + width) * scale_) + 1,
                        qCeil(offset_.y() + (top + height) * scale_) + 1));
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
    // The mower stands on the pixel its position rounds to, whose centre
    // is half a pixel further.
    return QPointF(offset_) + (mower_ + QPointF(0.5, 0.5)) * scale_;
}

QRect LawnView::markerRect() const
{
    // A mower off the picture (left there by a larger lawn) shows nowhere;
    // one on its edge, whose position may round to the pixel beyond, does.
    const auto on = [](double at, int size) {
        return std::isfinite(at) && std::nearbyint(at) >= -1 && std::nearbyint(at) <= size;
    };
    if (!hasPicture() || !on(mower_.x(), picture_->width()) || !on(mower_.y(), picture_->height()))
        return {};
    return markerBounds(markerCentre());
}

void LawnView::paintEnlarged(QPainter& painter, const QImage& image, const QImage* overlay,
                             const QRect& area) const
{
    // Pixel by pixel by the view's own rule, so that what shows is what a
    // press lands on; rows repeat, and a repeated row is copied whole.
    const int lastColumn = picture_->width() - 1;
    const int lastRow = picture_->height() - 1;
    std::vector<int> columns(static_cast<std::size_t>(area.width()));
    for (int i = 0; i < area.width(); ++i)
        columns[static_cast<std::size_t>(i)] = std::clamp(columnAt(area.left() + i), 0, lastColumn);
    QImage part(area.size(), QImage::Format_RGB32);
    if (part.isNull())
        return;
    int previous = -1;
    for (int j = 0; j < area.height(); ++j) {
        const int row = std::clamp(rowAt(area.top() + j), 0, lastRow);
        auto* out = reinterpret_cast<quint32*>(part.scanLine(j));
        if (row == previous) {
            std::memcpy(out, part.constScanLine(j - 1), static_cast<std::size_t>(area.width()) * 4);
            continue;
        }
        previous = row;
        // 0x..BBGGRR words (the top byte may hold the mowed mark) to 0xFFRRGGBB.
        const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(row));
        for (int i = 0; i < area.width(); ++i) {
            const quint32 w = in[columns[static_cast<std::size_t>(i)]];
            out[i] = 0xFF000000u | (w & 0xFFu) << 16 | (w & 0xFF00u) | (w >> 16 & 0xFFu);
        }
        // The overlay's words are 0xAARRGGBB already.
        if (overlay) {
            const auto* over = reinterpret_cast<const quint32*>(overlay->constScanLine(row));
            for (int i = 0; i < area.width(); ++i) {
                const quint32 o = over[columns[static_cast<std::size_t>(i)]];
                if (o >> 24 != 0)
                    out[i] = o;
            }
        }
    }
    painter.drawImage(area.topLeft(), part);
}

void LawnView::paintReduced(QPainter& painter, const QImage& image, const QRect& area) const
{
    // The picture pixels under the area, with a pixel more around them so
    // that the smoothing at its edges matches a paint of the whole.
    const QRect source = QRect(QPoint(columnAt(area.left()) - 1, rowAt(area.top()) - 1),
                               QPoint(columnAt(area.right()) + 1, rowAt(area.bottom()) + 1)) &
                         image.rect();
    if (source.isEmpty())
        return;
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(offset_.x() + source.left() * scale_, offset_.y() + source.top() * scale_,
                             source.width() * scale_, source.height() * scale_),
                      image, source);
    painter.restore();
}

void LawnView::setStation(std::optional<QPoint> pixel)
{
    const QRect old = stationRect();
    station_ = pixel;
    update(old | stationRect());
}

QPointF LawnView::stationCentre() const
{
    // The pixel's centre on screen, as the marker's.
    return QPointF(offset_) + (QPointF(*station_) + QPointF(0.5, 0.5)) * scale_;
}

QRect LawnView::stationRect() const
{
    if (!hasPicture() || !station_)
        return {};
    const QPointF c = stationCentre();
    const double reach = StationSize / 2.0 + 1; // with the pen
    return QRect(QPoint(qFloor(c.x() - reach), qFloor(c.y() - reach)),
                 QPoint(qCeil(c.x() + reach), qCeil(c.y() + reach)));
}

void LawnView::setCover(const QImage& cover)
{
    // The painting reads a lawn's bytes; a cover takes the same layout.
    cover_ = cover.isNull() ? QImage() : cover.convertToFormat(QImage::Format_RGBX8888);
    update();
}

void LawnView::setMessage(const QString& message)
{
    message_ = message;
    update();
}

void LawnView::setOverlay(const QImage& overlay)
{
    overlay_ = overlay.isNull() ? QImage() : overlay.convertToFormat(QImage::Format_ARGB32);
    update();
}

bool LawnView::overlaid() const
{
    return hasPicture() && !covered() && !overlay_.isNull() &&
           overlay_.size() == QSize(picture_->width(), picture_->height());
}

bool LawnView::covered() const
{
    return hasPicture() && !cover_.isNull() &&
           cover_.size() == QSize(picture_->width(), picture_->height());
}

void LawnView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QImage image = covered() ? cover_ : hasPicture() ? lawnImage(*picture_) : QImage();
    const QRect area = image.isNull() ? QRect() : exposed & shownRect();
    const QImage* overlay = overlaid() ? &overlay_ : nullptr;
    if (!area.isEmpty()) {
        if (scale_ == 1) {
            painter.drawImage(area.topLeft(), image, area.translated(-offset_));
            if (overlay)
                painter.drawImage(area.topLeft(), *overlay, area.translated(-offset_));
        } else if (scale_ > 1) {
            paintEnlarged(painter, image, overlay, area);
        } else {
            paintReduced(painter, image, area);
            if (overlay)
                paintReduced(painter, *overlay, area);
        }
    }
    // Beyond the picture (or with none loaded) the view is plain background.
    for (const QRect& r : QRegion(exposed) - QRegion(area))
        painter.fillRect(r, palette().window());
    if (!hasPicture() && !message_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
    }

    if (stationRect().intersects(exposed)) {
        painter.save();
        painter.setClipRect(exposed);
        drawChargingStation(painter, stationCentre());
        painter.restore();
    }
    if (hasPicture() && markerRect().intersects(exposed)) {
        painter.setClipRect(exposed);
        drawMowerMarker(painter, markerCentre(), angle_);
    }
}

void LawnView::resizeEvent(QResizeEvent*)
{
    if (fit_)
        scale_ = fitScale();
    placePicture(offset_);
}

void LawnView::mousePressEvent(QMouseEvent* event)
{
    const bool drag = event->button() == Qt::MiddleButton ||
                      (event->button() == Qt::LeftButton && spaceHeld_);
    if (drag && !panning_) {
        panning_ = true;
        dragged_ = false;
        dragFrom_ = pressedAt_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (panning_)
        return;
    // The scroll bars take their own presses.
    for (const QWidget* bar : {static_cast<QWidget*>(hbar_), static_cast<QWidget*>(vbar_), corner_})
        if (bar->isVisible() && bar->geometry().contains(event->position().toPoint()))
            return;
    const QPoint at = picturePixelAt(event->position());
    // Beside the picture is no lawn to place the mower on.
    if (hasPicture() && !QRect(0, 0, picture_->width(), picture_->height()).contains(at))
        return;
    emit mouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void LawnView::mouseMoveEvent(QMouseEvent* event)
{
    if (!panning_)
        return;
    const QPoint at = event->position().toPoint();
    if (!dragged_ && (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
        dragged_ = true;
    if (dragged_) {
        pan(at - dragFrom_);
        dragFrom_ = at;
    }
}

void LawnView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!panning_ || (event->buttons() & (Qt::MiddleButton | Qt::LeftButton)))
        return;
    panning_ = false;
    if (spaceHeld_)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    // A middle click that did not drag places the mower, as any button does.
    if (event->button() == Qt::MiddleButton && !dragged_) {
        const QPoint at = picturePixelAt(pressedAt_);
        if (!hasPicture() || QRect(0, 0, picture_->width(), picture_->height()).contains(at))
            emit mouseDown(Qt::MiddleButton, event->modifiers(), at.x(), at.y());
    }
}

void LawnView::wheelEvent(QWheelEvent* event)
{
    const int notches = event->angleDelta().y(); // in eighths of a degree, 120 a notch
    if (notches == 0 || !hasPicture()) {
        event->ignore();
        return;
    }
    setScale(scale_ * std::pow(ZoomStep, notches / 120.0), event->position());
    event->accept();
}

void LawnView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) {
        spaceHeld_ = true;
        if (!panning_)
            setCursor(Qt::OpenHandCursor);
    }
}

void LawnView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) {
        spaceHeld_ = false;
        if (!panning_)
            unsetCursor();
    }
}

void LawnView::focusOutEvent(QFocusEvent* event)
{
    spaceHeld_ = false;
    if (!panning_)
        unsetCursor();
    QWidget::focusOutEvent(event);
}
