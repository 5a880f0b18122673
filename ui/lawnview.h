#pragma once

#include "lawnio/mowermarker.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class LawnPicture;
class QScrollBar;

// The lawn view: shows a LawnPicture straight from its memory, with the
// mower's marker over it, and reports mouse presses in picture pixels. It
// never copies the picture, so whatever the mower painted shows at the next
// repaint, and it never paints into it: the marker lives on screen only.
//
// The picture is fitted into the view (the default: enlarged or reduced,
// its proportions kept) or shown at a scale of its own, zoomed with the
// wheel about the pointer and dragged with the middle button or with Space
// held, or moved with the scroll bars that show along its edges while it is
// larger than the view. Where it is smaller than the view it shows at the view's upper left
// at the view's designed size, and in the middle of a view grown from it. Enlarged pixels stay crisp; a reduced picture is smoothed.
//
// View pixel p shows picture pixel floor((p + 0.5 - offset) / scale): the
// picture pixel under its centre. Painting and presses both go by that rule,
// so a press lands on the pixel the screen shows under the pointer.
class LawnView : public QWidget {
    Q_OBJECT
public:
    explicit LawnView(QWidget* parent = nullptr);

    // The picture to show; not owned. Its memory may be replaced (a new lawn),
    // which is why every paint looks at it afresh.
    void setPicture(const LawnPicture* picture);
    // The picture changed its size (a new lawn): fitted again when the view
    // fits, else shown from its upper left at the same scale.
    void fitToPicture();
    // Where the mower is (picture pixels, as the mower holds them) and where
    // it heads (radians from +X towards +Y), and the picture's pixels that
    // changed from (left, top), width x height (none when empty): repaints
    // them and the marker where it was and where it is, in a single repaint
    // request, since normal mode makes tens of thousands of steps a second.
    void showStep(int left, int top, int width, int height, QPointF position, double angle);
    // The part of the view the marker covers (empty without a picture, or
    // with the mower off it).
    QRect markerRect() const;
    // The charging station's picture pixel (none: no station), drawn as a
    // small house over the view, under the mower's marker.
    void setStation(std::optional<QPoint> pixel);
    std::optional<QPoint> station() const { return station_; }
    // The part of the view the station's symbol covers (empty without one).
    QRect stationRect() const;
    QPointF stationCentre() const; // on screen; only with a station
    static constexpr int StationSize = StationSymbolSize; // pixels on screen
    static constexpr int MarkerDiameter = ::MarkerDiameter; // pixels on screen
    static constexpr int TickLength = MarkerTickLength;     // pixels from the marker's centre

    // A picture of the lawn's own size shown in its place, under the
    // station and the marker (the grass heights); a null image, or one of
    // another size (a lawn opened since), shows the lawn itself. Unlike the
    // lawn it is a copy, which shows what it held when it was set.
    void setCover(const QImage& cover);
    bool covered() const;
    const QImage& cover() const { return cover_; }

    // A picture of the lawn's own size laid over the lawn (not over a
    // cover), under the station and the marker: its opaque pixels show
    // instead of the lawn's, the rest (alpha 0) let the lawn through. A null
    // image, or one of another size, lays nothing. Like a cover it is a copy,
    // and it never touches the lawn's own pixels.
    void setOverlay(const QImage& overlay);
    bool overlaid() const;

    // What the view says in its middle while it has no picture to show.
    void setMessage(const QString& message);
    const QString& message() const { return message_; }

    // The view's size as the form designs it (empty: none, the picture
    // shows in the middle of any view it is smaller than).
    void setDesignedSize(QSize size);

    // Zoom. Fit follows the view's size; any other zoom is a fixed scale.
    bool fitting() const { return fit_; }
    void setFit();
    // Screen pixels per picture pixel, now.
    double scale() const { return scale_; }
    // Shows the picture at `scale` (within the limits below), keeping the
    // picture pixel under `about` (view coordinates) where it is.
    void setScale(double scale, QPointF about);
    void setScale(double scale) { setScale(scale, rect().center()); }
    // A step of the zoom in or out, about the view's centre.
    void zoomIn();
    void zoomOut();
    static constexpr double ZoomStep = 1.25;   // per step, and per notch of the wheel
    static constexpr double LargestScale = 32; // unless fitting enlarges more
    // Moves the picture by `delta` view pixels, as far as it goes.
    void pan(QPoint delta);

    // The view pixels that show the picture (empty without a picture).
    QRect shownRect() const;
    // The picture pixel shown at `position` in the view (it may lie beyond
    // the picture).
    QPoint picturePixelAt(QPointF position) const;
    // The view pixel whose centre lies nearest the centre of picture pixel
    // (x, y): a press there lands on that pixel.
    QPoint viewPixelOf(int x, int y) const;

signals:
    // Any mouse button pressed at picture pixel (x, y). A middle button
    // press counts when it is released without a drag, which pans.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // The picture shows somewhere else or at another scale.
    void shownRectChanged(const QRect& shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool hasPicture() const;
    double fitScale() const;
    double smallestScale() const;
    // Keeps the picture in view and tells who follows it.
    void placePicture(QPoint offset);
    // Picture column (row) under the centre of view column (row) `p`.
    int columnAt(int p) const;
    int rowAt(int p) const;
    QRect viewRectOf(int left, int top, int width, int height) const;
    QPointF markerCentre() const;
    void paintEnlarged(QPainter& painter, const QImage& image, const QImage* overlay,
                       const QRect& area) const;
    void paintReduced(QPainter& painter, const QImage& image, const QRect& area) const;

    const LawnPicture* picture_ = nullptr;
    bool fit_ = true;
    double scale_ = 1;   // view pixels per picture pixel
    QPoint offset_;      // where the picture's upper left corner shows
    QSize designed_;     // the view's size in the form
    QScrollBar* hbar_;   // shown while the picture is wider than the view
    QScrollBar* vbar_;   // and higher
    QWidget* corner_;    // between the two
    QRect shown_;        // as last told
    QPointF mower_;      // picture pixels
    double angle_ = 0;   // radians
    QRect markerShown_;  // where the marker was last drawn or asked to be
    bool spaceHeld_ = false;
    // A drag that pans: where it went last, whether it moved, and a middle
    // button press that places the mower unless it turns into a drag.
    bool panning_ = false;
    bool dragged_ = false;
    QPoint dragFrom_;
    QPoint pressedAt_;
    std::optional<QPoint> station_; // picture pixel
    QImage cover_; // in the lawn's own layout of R, G, B, X bytes
    QImage overlay_; // ARGB32, opaque or clear
    QString message_;
};
