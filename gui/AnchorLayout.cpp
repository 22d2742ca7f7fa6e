#include "AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QSize designSize, QWidget* parent)
    : QLayout(parent), m_designSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout()
{
    for (const Entry& entry : m_entries)
        delete entry.item;
}

void AnchorLayout::addAnchored(QWidget* widget, QRect design, Anchors anchors)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), Kind::Anchored, design, anchors, nullptr, 0, 0});
    invalidate();
}

void AnchorLayout::addSharing(QWidget* widget, QRect design, double leftShare, double widthShare, Anchors vertical)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), Kind::Anchored, design, vertical & Anchors(Top | Bottom), nullptr,
                      leftShare, widthShare});
    invalidate();
}

void AnchorLayout::addRightOf(QWidget* widget, QSize size, QWidget* target)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), Kind::RightOf, QRect(QPoint(), size), {}, target, 0, 0});
    invalidate();
}

void AnchorLayout::addAbove(QWidget* widget, QWidget* target)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), Kind::Above, QRect(), {}, target, 0, 0});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item)
{
    // Added through the plain layout interface: kept at the top left.
    m_entries.append({item, Kind::Anchored, QRect(QPoint(), item->sizeHint()), Anchors(Left | Top), nullptr, 0, 0});
}

QLayoutItem* AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_entries.takeAt(index).item;
}

int AnchorLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QSize AnchorLayout::sizeHint() const
{
    return m_designSize;
}

QSize AnchorLayout::minimumSize() const
{
    return m_designSize;
}

QRect AnchorLayout::placeAnchored(const Entry& entry, QSize current) const
{
    const int dx = current.width() - m_designSize.width();
    const int dy = current.height() - m_designSize.height();
    QRect r = entry.design;
    if (entry.leftShare != 0 || entry.widthShare != 0) {
        // Rounded at both edges, so that neighbours sharing the width never overlap.
        const int left = r.left() + qRound(dx * entry.leftShare);
        const int right = r.left() + r.width() + qRound(dx * (entry.leftShare + entry.widthShare));
        r.setLeft(left);
        r.setWidth(right - left);
    } else if (entry.sides & Right) {
        if (entry.sides & Left)
            r.setWidth(r.width() + dx);
        else
            r.moveLeft(r.left() + dx);
    }
    if (entry.sides & Bottom) {
        if (entry.sides & Top)
            r.setHeight(r.height() + dy);
        else
            r.moveTop(r.top() + dy);
    }
    return r;
}

// m_entries are placed in the order they were added, so a widget placed beside
// another is always placed after it.
void AnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const Entry& entry : m_entries) {
        QWidget* widget = entry.item->widget();
        if (!widget)
            continue;
        QRect r;
        switch (entry.placement) {
        case Kind::Anchored:
            r = placeAnchored(entry, rect.size());
            break;
        case Kind::RightOf: {
            const QRect t = entry.target->geometry().translated(-rect.topLeft());
            r = QRect(QPoint(t.left() + t.width(), t.top() + t.height() - entry.design.height()),
                      entry.design.size());
            break;
        }
        case Kind::Above: {
            const QRect t = entry.target->geometry().translated(-rect.topLeft());
            const QSize hint = widget->sizeHint();
            r = QRect(QPoint(t.left(), t.top() - hint.height()), hint);
            break;
        }
        }
        widget->setGeometry(r.translated(rect.topLeft()));
    }
}
