#pragma once

#include <QStyledItemDelegate>

// Paints a cell as usual inside its rectangle shrunk by `padding` px on every side.
class PaddingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PaddingDelegate(int padding, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The rectangle the cell is painted in.
    QRect padded(const QRect& cell) const;

private:
    int padding_;
};

// Paints only a cell's text, left-aligned and cut with an ellipsis 10 px short of the column's width:
// for columns too wide to show whole.
class BetterElideDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The text painted for `text` in a cell of `width` px.
    static QString shown_text(const QString& text, const QFontMetrics& metrics, int width);
};
