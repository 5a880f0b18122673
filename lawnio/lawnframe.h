#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>

class LawnPicture;

// What a frame shows beyond the lawn and the mower, as the window does:
// the grass heights in the lawn's place (an image of the lawn's own size;
// a null one shows the lawn), the charging station (a picture pixel), and
// the calendar readout on a line of its own under the time (empty: none).
struct FrameExtras {
    QImage cover;
    std::optional<QPoint> station;
    QString calendar;
};

// A frame of a video of a run, as the window shows the run: the lawn
// picture scaled to `lawnSize` (smoothly down, as the window shows a large
// lawn; up, pixel by pixel), the mower's marker at `mower` (picture pixels) heading `angle` (radians),
// and below the lawn a band with the simulated time as the window's time
// readout writes it. Needs a QGuiApplication for the text; a null image
// when memory runs out.
QImage lawnFrame(const LawnPicture& picture, QSize lawnSize, QPointF mower, double angle,
                 long double seconds, const FrameExtras& extras = {});

// The size of the frames lawnFrame makes for a lawn shown at `lawnSize`,
// with a calendar line or not.
QSize lawnFrameSize(QSize lawnSize, bool calendar = false);

// The largest a video shows a lawn: larger ones are scaled down to fit.
inline constexpr QSize VideoLawnBounds(1280, 720); // pixels

// The size to show `picture` at in a video: its own, or scaled down to fit
// `bounds` with its proportions kept, as the window fits its view.
QSize videoLawnSize(const LawnPicture& picture, QSize bounds);
