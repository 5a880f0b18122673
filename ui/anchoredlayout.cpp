/*
 * Places each item by its designed rectangle, recorded when it was added, plus what the form has
 * gained over its designed size. Every setGeometry starts again from those rectangles, so repeated
 * resizing adds up no drift.
 */
#include "ui/anchoredlayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

AnchoredLayout::AnchoredLayout(QWidget* parent, QSize designed, int slack)
    : QLayout(parent), designed_(designed), slack_(slack)
{
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetMinimumSize);
}

AnchoredLayout::~AnchoredLayout()
{
    // Deletes the layout items, not their widgets; takeAt returns null once the list is empty,
    // which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AnchoredLayout::add(QWidget* widget, Anchors anchors)
{
    addChildWidget(widget);
    items_.append({new QWidgetItem(widget), widget->geometry(), anchors});
    invalidate();
}

void AnchoredLayout::addItem(QLayoutItem* item)
{
    items_.append({item, item->geometry(), Fixed});
}

QLayoutItem* AnchoredLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[index].item : nullptr;
}

QLayoutItem* AnchoredLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return items_.takeAt(index).item;
}

void AnchoredLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // With a designed width of 400 and a slack of 10, a width of 450 gives dx 40 and one of 405
    // gives 0. Height has no slack.
    const int dx = std::max(0, rect.width() - designed_.width() - slack_);
    const int dy = std::max(0, rect.height() - designed_.height());
    for (const Item& i : items_) {
        QRect r = i.designed;
        if (i.anchors & MoveRight)
            r.translate(dx, 0);
        if (i.anchors & MoveDown)
            r.translate(0, dy);
        if (i.anchors & GrowRight)
            r.setWidth(r.width() + dx);
        if (i.anchors & GrowDown)
            r.setHeight(r.height() + dy);
        r.translate(rect.topLeft());
        // Straight to the widget: the form's sizes are its own, whatever
        // the widget's size hint would make of them.
        if (QWidget* widget = i.item->widget())
            widget->setGeometry(r);
        else
            i.item->setGeometry(r);
    }
}
