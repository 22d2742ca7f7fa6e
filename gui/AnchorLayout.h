// Places child widgets at fixed design positions (pixels at 96 DPI, for a
// design client size) and keeps them anchored to the sides of their parent
// when it is resized: a widget anchored left and right stretches, one anchored
// only right moves along, and so on for top and bottom.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

class AnchorLayout : public QLayout {
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    explicit AnchorLayout(QSize designSize, QWidget* parent = nullptr);
    ~AnchorLayout() override;

    // `design` is the widget's rectangle in the design client size.
    void addAnchored(QWidget* widget, QRect design, Anchors anchors = Anchors(Left | Top));
    // Columns that share the extra width: the widget moves right by
    // `leftShare` of it and grows by `widthShare` of it; `vertical` takes Top
    // and Bottom as above.
    void addSharing(QWidget* widget, QRect design, double leftShare, double widthShare, Anchors vertical);
    // Keeps `widget` (of size `size`) with its left side on the right edge of
    // `target` and its bottom on the bottom of `target`.
    void addRightOf(QWidget* widget, QSize size, QWidget* target);
    // Keeps `widget` directly above `target`, left-aligned, no gap.
    void addAbove(QWidget* widget, QWidget* target);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    enum class Kind { Anchored, RightOf, Above };
    struct Entry {
        QLayoutItem* item;
        Kind placement;
        QRect design;  // Anchored: the rectangle; RightOf: only the size counts
        Anchors sides;
        QWidget* target;
        double leftShare = 0;   // Anchored without Left or Right: the share of the extra width
        double widthShare = 0;
    };
    QRect placeAnchored(const Entry& entry, QSize current) const;

    QSize m_designSize;
    QList<Entry> m_entries;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorLayout::Anchors)
