#pragma once

#include <QImage>
#include <QWidget>

class LawnPicture;

// The lawn view: shows a LawnPicture 1:1 straight from its memory and
// reports mouse presses in picture pixels. It never copies the picture, so
// whatever the mower painted shows at the next repaint.
class LawnView : public QWidget {
    Q_OBJECT
public:
    explicit LawnView(QWidget* parent = nullptr);

    // The picture to show; not owned. Its memory may be replaced (a new lawn),
    // which is why every paint looks at it afresh.
    void setPicture(const LawnPicture* picture);
    // The view takes the picture's size (when it has one) and repaints.
    void fitToPicture();

    // The picture's memory seen as an image, without a copy. The picture's
    // colours are 0x00BBGGRR words, which on a little-endian machine are the
    // bytes R, G, B, 0: RGBX8888, whose fourth byte is ignored, so the zero
    // there does not make the lawn transparent.
    static QImage imageOf(const LawnPicture& picture);

signals:
    // Any mouse button pressed at picture pixel (x, y).
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const LawnPicture* picture_ = nullptr;
};
