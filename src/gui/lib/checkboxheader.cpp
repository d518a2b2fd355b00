/*
 * Paints a check box into section 0 of a header and turns a mouse press anywhere in that section
 * into a new is_checked value, announced through stateChanged.
 */
#include "lib/checkboxheader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CheckBoxHeader::CheckBoxHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
}

QRect CheckBoxHeader::check_box_rect(const QRect& section)
{
    return QRect(section.x() + 8, section.y() + 12, 20, 20);
}

void CheckBoxHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class may change pen, font or clipping while it paints, so its changes are undone
    // before the box goes on top.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0)
        return;
    QStyleOptionButton option;
    option.rect = check_box_rect(rect);
    option.state = QStyle::State_Enabled | (is_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

void CheckBoxHeader::mousePressEvent(QMouseEvent* event)
{
    if (logicalIndexAt(event->pos()) == 0) {
        is_checked = !is_checked;
        emit stateChanged(is_checked);
        updateSection(0);
    }
    QHeaderView::mousePressEvent(event);
}
