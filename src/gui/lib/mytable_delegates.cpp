/*
 * Two item delegates that change how table cells are painted: one moves the standard painting into
 * a smaller rectangle, the other replaces it with a single line of shortened text.
 */
#include "lib/mytable_delegates.h"

#include <QPainter>

PaddingDelegate::PaddingDelegate(int padding, QObject* parent) : QStyledItemDelegate(parent), padding_(padding) {}

// With padding 4, a 100 x 30 cell gives 92 x 22. A cell 6 px high gives height 0 instead of -2.
QRect PaddingDelegate::padded(const QRect& cell) const
{
    return QRect(cell.x() + padding_, cell.y() + padding_, std::max(0, cell.width() - 2 * padding_),
                 std::max(0, cell.height() - 2 * padding_));
}

void PaddingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem inner(option);
    inner.rect = padded(option.rect);
    QStyledItemDelegate::paint(painter, inner, index);
}

QString BetterElideDelegate::shown_text(const QString& text, const QFontMetrics& metrics, int width)
{
    // A 60 px cell leaves 50 px for the text; below 10 px the width stays at 0.
    const int available = std::max(0, width - 10);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, available);
    // Qt gives back a text it cannot cut at all even when it does not fit.
    return metrics.horizontalAdvance(shown) <= available ? shown : QString();
}

// The base paint is not called, so icons and the selected-text colour do not appear.
void BetterElideDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter,
                      shown_text(text, option.fontMetrics, option.rect.width()));
    painter->restore();
}
