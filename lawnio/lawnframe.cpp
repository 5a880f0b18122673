/*
 * Composes single video frames: a scaled lawn on top and one or two text bands below it.
 * videoLawnSize picks the size the lawn is shown at, lawnFrameSize adds the bands and a minimum
 * width, and lawnFrame paints a picture of that size. The lawn's pixels come through lawnImage,
 * the station and the marker are drawn over them in lawn coordinates scaled to the frame, and the
 * text follows last. No state is held here between calls.
 */
#include "lawnio/lawnframe.h"

#include "core/errors.h"
#include "core/lawnpicture.h"
#include "core/readouts.h"
#include "lawnio/lawnpictures.h"
#include "lawnio/mowermarker.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int BandHeight = 24;    // pixels under the lawn for the clock
constexpr int MinFrameWidth = 160; // so that the clock fits beside a small lawn
constexpr int CalendarFrameWidth = 300; // and the calendar with its charges

} // namespace

QSize lawnFrameSize(QSize lawnSize, bool calendar)
{
    // A 100 x 80 lawn gives 160 x 104 without a calendar and 300 x 128 with one; the second band
    // holds the calendar line.
    return QSize(std::max(lawnSize.width(), calendar ? CalendarFrameWidth : MinFrameWidth),
                 lawnSize.height() + BandHeight * (calendar ? 2 : 1));
}

QSize videoLawnSize(const LawnPicture& picture, QSize bounds)
{
    const QSize own(std::max(picture.width(), 1), std::max(picture.height(), 1));
    if (own.width() <= bounds.width() && own.height() <= bounds.height())
        return own;
    // A very thin lawn can scale to nothing: 5000 x 2 in 1280 x 720 comes out 0 pixels high, which
    // expandedTo lifts to 1.
    return own.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage lawnFrame(const LawnPicture& picture, QSize lawnSize, QPointF mower, double angle,
                 long double seconds, const FrameExtras& extras)
{
    QImage frame(lawnFrameSize(lawnSize, !extras.calendar.isEmpty()), QImage::Format_RGB32);
    if (frame.isNull())
        return frame;
    frame.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&frame);
    const QImage own = lawnImage(picture);
    // A cover of another size falls back to the lawn, since the scales below would put the marker
    // and the station in the wrong place on it.
    const QImage lawn =
        !extras.cover.isNull() && extras.cover.size() == own.size() ? extras.cover : own;
    const int left = (frame.width() - lawnSize.width()) / 2;
    if (!lawn.isNull()) {
        if (lawn.size() == lawnSize) {
            p.drawImage(left, 0, lawn);
        } else {
            // Smooth down, as the window shows a large lawn; a small lawn
            // enlarged keeps its pixels square.
            p.setRenderHint(QPainter::SmoothPixmapTransform,
                            lawnSize.width() < lawn.width() || lawnSize.height() < lawn.height());
            p.drawImage(QRect(QPoint(left, 0), lawnSize), lawn);
        }
        const double scaleX = static_cast<double>(lawnSize.width()) / lawn.width();
        const double scaleY = static_cast<double>(lawnSize.height()) / lawn.height();
        p.save();
        // Keeps a marker at the lawn's edge from spilling into the side margins or the text band.
        p.setClipRect(QRect(QPoint(left, 0), lawnSize));
        if (extras.station)
            drawChargingStation(p, QPointF(left + (extras.station->x() + 0.5) * scaleX,
                                           (extras.station->y() + 0.5) * scaleY));
        drawMowerMarker(p, markerCentre(mower, scaleX, scaleY) + QPointF(left, 0), angle);
        p.restore();
    }

    // The window's readout, beyond whose range (a time past 64 bits) it
    // shows nothing rather than ending the video.
    QString time;
    try {
        time = QString::fromStdString(timeReadout(seconds));
    } catch (const Exception&) {
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    const QRect band(0, lawnSize.height(), frame.width(), BandHeight);
    p.setFont(pictureFont(14, true));
    p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, "Time:");
    p.setFont(pictureFont(14));
    p.drawText(band.adjusted(60, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, time);
    if (!extras.calendar.isEmpty()) {
        const QRect line = band.translated(0, BandHeight);
        p.setFont(pictureFont(14, true));
        p.drawText(line.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, "Calendar:");
        p.setFont(pictureFont(14));
        p.drawText(line.adjusted(100, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, extras.calendar);
    }
    return frame;
}
