/*
 * Provides the image buttons of the menu, a delete button painted into table cells, and a small
 * factory for tab buttons. An image button swaps its picture through its style sheet, driven by
 * the mouse and by its active state. The table button is no widget: the delegate draws it and
 * handles the mouse release in the cell itself.
 */
#include "lib/btnmake.h"

#include "lib/func.h"
#include "lib/mytable.h"

#include <QMouseEvent>
#include <QPainter>

MakeButton::MakeButton(const QString& object_name, const QString& normal_img, const QString& hover_img, QWidget* parent)
    : QPushButton(parent), object_name(object_name), normal_img(resource_style_path(normal_img)),
      hover_img(resource_style_path(hover_img))
{
    setFixedSize(50, 50);
    setCursor(Qt::PointingHandCursor);
    // The parameter of the same name still holds the unresolved path; the member holds the
    // resolved one.
    show_img(this->normal_img);
}

void MakeButton::set_active(bool active)
{
    this->active = active;
    show_img(active ? hover_img : normal_img);
}

void MakeButton::enterEvent(QEvent* event)
{
    // An active button already shows the hover picture and keeps it when the mouse comes and goes.
    if (!active)
        show_img(hover_img);
    QPushButton::enterEvent(event);
}

void MakeButton::leaveEvent(QEvent* event)
{
    if (!active)
        show_img(normal_img);
    QPushButton::leaveEvent(event);
}

void MakeButton::show_img(const QString& img)
{
    current_img_ = img;
    // Inline: the picture follows hover and the active menu, and each menu button has pictures of its own.
    setStyleSheet(QStringLiteral("QPushButton { border: none; background-color: transparent;"
                                 " background-image: url(\"%1\"); background-position: center;"
                                 " background-repeat: no-repeat; }")
                      .arg(img));
}

void ButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base class draws the cell's background and selection first; the button goes on top.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Leaves a margin of 15 px at the sides and 3 px above and below: a 100 x 30 cell gets a 70 x
    // 24 button.
    const QRect button = option.rect.adjusted(15, 3, -15, -3);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x00, 0x00, 0x00));
    painter->drawRoundedRect(button, 4, 4);
    painter->setPen(Qt::white);
    painter->drawText(button, Qt::AlignCenter, QStringLiteral("삭제"));
    painter->restore();
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const
{
    return QSize(60, 30);
}

bool ButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The test covers the whole cell, so the margin around the painted button reacts too.
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->pos())) {
            // removeRow() is not virtual in QAbstractItemModel, so a version that MyTableModel
            // declares is reached only through its own type. The index must not be used after the
            // removal.
            if (auto* table = qobject_cast<MyTableModel*>(model))
                table->removeRow(index.row());
            else
                model->removeRow(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QPushButton* make_tab_button(const QString& text, int width, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(width, 25);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("tab_button"));
    return button;
}
