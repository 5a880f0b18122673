#pragma once

#include <QPointF>
#include <QSize>

class LawnPicture;
class QImage;

// A frame of a video of a run, as the window shows the run: the lawn
// picture scaled to `lawnSize` (smoothly down, as the window shows a large
// lawn; up, pixel by pixel), the mower's marker at `mower` (picture pixels) heading `angle` (radians),
// and below the lawn a band with the simulated time as the window's time
// readout writes it. Needs a QGuiApplication for the text; a null image
// when memory runs out.
QImage lawnFrame(const LawnPicture& picture, QSize lawnSize, QPointF mower, double angle,
                 long double seconds);

// The size of the frames lawnFrame makes for a lawn shown at `lawnSize`.
QSize lawnFrameSize(QSize lawnSize);

// The largest a video shows a lawn: larger ones are scaled down to fit.
inline constexpr QSize VideoLawnBounds(1280, 720); // pixels

// The size to show `picture` at in a video: its own, or scaled down to fit
// `bounds` with its proportions kept, as the window fits its view.
QSize videoLawnSize(const LawnPicture& picture, QSize bounds);
