#pragma once

#include "lawnio/mowermarker.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

class LawnPicture;

// The lawn view: shows a LawnPicture straight from its memory, with the
// mower's marker over it, and reports mouse presses in picture pixels. It
// never copies the picture, so whatever the mower painted shows at the next
// repaint, and it never paints into it: the marker lives on screen only.
//
// A picture that fits the view's maximum size shows 1:1; a larger one is
// scaled down to fit, its proportions kept, and presses are mapped back to
// the picture pixel under the pointer.
class LawnView : public QWidget {
    Q_OBJECT
public:
    explicit LawnView(QWidget* parent = nullptr);

    // The picture to show; not owned. Its memory may be replaced (a new lawn),
    // which is why every paint looks at it afresh.
    void setPicture(const LawnPicture* picture);
    // The view takes the picture's size, scaled down to its maximum size when
    // larger (when there is a picture), and repaints.
    void fitToPicture();
    // Where the mower is (picture pixels, as the mower holds them) and where
    // it heads (radians from +X towards +Y), and the picture's pixels that
    // changed from (left, top), width x height (none when empty): repaints
    // them and the marker where it was and where it is, in a single repaint
    // request, since normal mode makes tens of thousands of steps a second.
    void showStep(int left, int top, int width, int height, QPointF position, double angle);
    // The part of the view the marker covers (empty without a picture).
    QRect markerRect() const;
    static constexpr int MarkerDiameter = ::MarkerDiameter; // pixels on screen
    static constexpr int TickLength = MarkerTickLength;     // pixels from the marker's centre

    // Screen pixels per picture pixel across and down (1 when it fits).
    double scaleX() const;
    double scaleY() const;
    // The picture pixel shown at `position` in the view.
    QPoint picturePixelAt(QPointF position) const;

signals:
    // Any mouse button pressed at picture pixel (x, y).
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool hasPicture() const;
    QRect viewRectOf(int left, int top, int width, int height) const;
    QPointF markerCentre() const;

    const LawnPicture* picture_ = nullptr;
    QPointF mower_;      // picture pixels
    double angle_ = 0;   // radians
    QRect markerShown_;  // where the marker was last drawn or asked to be
};
