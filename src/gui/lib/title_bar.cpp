#include "lib/title_bar.h"

#include "lib/func.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

QPushButton* make_title_icon_button(const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(resource_path(icon)));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(14, 14);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("icon_button"));
    return button;
}

void WindowDrag::press(const QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        last_ = event->globalPos();
}

void WindowDrag::move(const QMouseEvent* event, QWidget* window)
{
    // Only a pure left-button drag moves the window; each step moves it by the distance since the last.
    if (!last_ || event->buttons() != Qt::LeftButton || !window)
        return;
    window->move(window->pos() + event->globalPos() - *last_);
    last_ = event->globalPos();
}
