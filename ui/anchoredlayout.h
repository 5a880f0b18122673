#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

// Lays out a form designed at a fixed size, each widget at the place the
// form gives it. At the designed size nothing moves; when the form grows,
// each widget moves with the right or bottom edge, or grows with it, as its
// anchors say, after the first `slack` pixels it grows by, which widen its
// right margin. The designed size is the smallest the form can take, so
// that everything always shows.
class AnchoredLayout : public QLayout {
public:
    enum Anchor {
        Fixed = 0,
        MoveRight = 1, // keeps its distance to the right edge
        MoveDown = 2,  // keeps its distance to the bottom edge
        GrowRight = 4, // its right side keeps its distance to the right edge
        GrowDown = 8,  // its bottom side keeps its distance to the bottom edge
    };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    AnchoredLayout(QWidget* parent, QSize designed, int slack = 0);
    ~AnchoredLayout() override;

    // Takes `widget` where it stands now, with `anchors`.
    void add(QWidget* widget, Anchors anchors);

    QSize sizeHint() const override { return designed_; }
    QSize minimumSize() const override { return designed_; }
    void setGeometry(const QRect& rect) override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }

private:
    struct Item {
        QLayoutItem* item;
        QRect designed;
        Anchors anchors;
    };
    QSize designed_;
    int slack_;
    QList<Item> items_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchoredLayout::Anchors)
