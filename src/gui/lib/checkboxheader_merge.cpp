/*
 * Draws a header whose sections each show a check box and a title, and keeps the ticks by section
 * in _checked. Painting works out the box's place with box_in and stores it in painted_, which
 * check_box_rect then uses to hit-test a press. A press on the box flips the tick at once, a click
 * elsewhere in the section flips it on release, and both end in flip.
 */
#include "lib/checkboxheader_merge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

CheckBoxHeaderMerge::CheckBoxHeaderMerge(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    // A click on a section beside its check box ticks it too, as the header reports it on release.
    connect(this, &QHeaderView::sectionClicked, this, &CheckBoxHeaderMerge::flip);
}

bool CheckBoxHeaderMerge::isChecked(int section) const
{
    // A section without an entry reads as unticked.
    return _checked.value(section, false);
}

void CheckBoxHeaderMerge::clear_checks()
{
    _checked.clear();
    painted_.clear();
    viewport()->update();
}

QRect CheckBoxHeaderMerge::box_in(const QRect& section_rect, int logicalIndex, const QFontMetrics& metrics) const
{
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    const QString title =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    const int group = w + spacing + metrics.horizontalAdvance(title);
    // Box, gap and title are centred as one group: in a section 200 px wide with a 13 px box,
    // spacing 20 and a 67 px title, group is 100 and the box starts 50 px in. When the group is
    // wider than the section, the box starts at the section's left edge.
    const int x = section_rect.x() + std::max(0, (section_rect.width() - group) / 2);
    const int y = section_rect.y() + (section_rect.height() - h) / 2;
    return QRect(x, y, w, h);
}

QRect CheckBoxHeaderMerge::check_box_rect(int section) const
{
    const QRect on_screen = orientation() == Qt::Horizontal
                                ? QRect(sectionViewportPosition(section), 0, sectionSize(section), height())
                                : QRect(0, sectionViewportPosition(section), width(), sectionSize(section));
    // The painter's font may measure the title differently from fontMetrics(), so the painted
    // place wins; the calculation serves sections not painted yet.
    const auto painted = painted_.constFind(section);
    if (painted == painted_.constEnd())
        return box_in(on_screen, section, fontMetrics());
    return painted->translated(on_screen.topLeft());
}

void CheckBoxHeaderMerge::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    QStyleOptionHeader header;
    initStyleOption(&header);
    header.rect = rect;
    header.section = logicalIndex;
    // With the text blank the style draws no title; it is drawn further down, beside the box.
    header.text = QString();
    style()->drawControl(QStyle::CE_Header, &header, painter, this);
    painter->restore();

    const QRect box = box_in(rect, logicalIndex, painter->fontMetrics());
    painted_.insert(logicalIndex, box.translated(-rect.topLeft()));

    QStyleOptionButton check;
    check.rect = box;
    check.state =
        QStyle::State_Enabled | QStyle::State_Active | (isChecked(logicalIndex) ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, this);

    const QString title =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    const int left = box.right() + 1 + spacing;
    painter->save();
    painter->setClipRect(rect);
    painter->drawText(QRect(left, rect.y(), std::max(0, rect.right() + 1 - left), rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->restore();
}

void CheckBoxHeaderMerge::mousePressEvent(QMouseEvent* event)
{
    const int section = logicalIndexAt(event->pos());
    if (section >= 0 && check_box_rect(section).contains(event->pos())) {
        flip(section);
        // The base class is not told of this press, so no sectionClicked follows on release to
        // flip the tick back.
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void CheckBoxHeaderMerge::flip(int section)
{
    const bool checked = !isChecked(section);
    _checked[section] = checked;
    updateSection(section);
    emit checkedChanged(section, checked);
}
