#include "AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QSize designSize, QWidget* parent)
    : QLayout(parent), DesignSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout()
{
    for (const Entry& entry : Entries)
        delete entry.Item;
}

void AnchorLayout::AddAnchored(QWidget* widget, QRect design, Anchors anchors)
{
    addChildWidget(widget);
    Entries.append({new QWidgetItem(widget), Kind::Anchored, design, anchors, nullptr});
    invalidate();
}

void AnchorLayout::AddRightOf(QWidget* widget, QSize size, QWidget* target)
{
    addChildWidget(widget);
    Entries.append({new QWidgetItem(widget), Kind::RightOf, QRect(QPoint(), size), {}, target});
    invalidate();
}

void AnchorLayout::AddAbove(QWidget* widget, QWidget* target)
{
    addChildWidget(widget);
    Entries.append({new QWidgetItem(widget), Kind::Above, QRect(), {}, target});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item)
{
    // Added through the plain layout interface: kept at the top left.
    Entries.append({item, Kind::Anchored, QRect(QPoint(), item->sizeHint()), Anchors(Left | Top), nullptr});
}

QLayoutItem* AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < Entries.size() ? Entries.at(index).Item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= Entries.size())
        return nullptr;
    return Entries.takeAt(index).Item;
}

int AnchorLayout::count() const
{
    return static_cast<int>(Entries.size());
}

QSize AnchorLayout::sizeHint() const
{
    return DesignSize;
}

QSize AnchorLayout::minimumSize() const
{
    return DesignSize;
}

QRect AnchorLayout::PlaceAnchored(const Entry& entry, QSize current) const
{
    const int dx = current.width() - DesignSize.width();
    const int dy = current.height() - DesignSize.height();
    QRect r = entry.Design;
    if (entry.Sides & Right) {
        if (entry.Sides & Left)
            r.setWidth(r.width() + dx);
        else
            r.moveLeft(r.left() + dx);
    }
    if (entry.Sides & Bottom) {
        if (entry.Sides & Top)
            r.setHeight(r.height() + dy);
        else
            r.moveTop(r.top() + dy);
    }
    return r;
}

// Entries are placed in the order they were added, so a widget placed beside
// another is always placed after it.
void AnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const Entry& entry : Entries) {
        QWidget* widget = entry.Item->widget();
        if (!widget)
            continue;
        QRect r;
        switch (entry.Placement) {
        case Kind::Anchored:
            r = PlaceAnchored(entry, rect.size());
            break;
        case Kind::RightOf: {
            const QRect t = entry.Target->geometry().translated(-rect.topLeft());
            r = QRect(QPoint(t.left() + t.width(), t.top() + t.height() - entry.Design.height()),
                      entry.Design.size());
            break;
        }
        case Kind::Above: {
            const QRect t = entry.Target->geometry().translated(-rect.topLeft());
            const QSize hint = widget->sizeHint();
            r = QRect(QPoint(t.left(), t.top() - hint.height()), hint);
            break;
        }
        }
        widget->setGeometry(r.translated(rect.topLeft()));
    }
}
