/*
 * Builds the bar's widgets and turns its buttons and mouse events into actions on the top-level
 * window. The buttons look up window() on each click, and a drag goes through drag_, which is
 * pressed, moved and released in step with the mouse. Each handler then passes the event to
 * QWidget, which ignores it, so it travels on to the parent.
 */
#include "ui/top_bar.h"

#include "config/cfg.h"
#include "lib/func.h"
#include "lib/title_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

TopBar::TopBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("top_bar"));
    setFixedHeight(40);
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    // The logo is fitted inside 120 by 34 with its proportions kept, so one side may come out
    // smaller.
    logo->setPixmap(QPixmap(resource_path(QStringLiteral("img/logo.png")))
                        .scaled(120, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo);

    auto* version = new QLabel(QStringLiteral("v") + APP_VERSION, this);
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(version);
    layout->addStretch();

    minimize_button = make_title_icon_button(QStringLiteral("img/minibtn.png"), this);
    minimize_button->setObjectName(QStringLiteral("minimize"));
    close_button = make_title_icon_button(QStringLiteral("img/closebtn.png"), this);
    close_button->setObjectName(QStringLiteral("close"));
    layout->addWidget(minimize_button);
    layout->addWidget(close_button);

    connect(minimize_button, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
    connect(close_button, &QPushButton::clicked, this, [this] { window()->close(); });
}

void TopBar::mousePressEvent(QMouseEvent* event)
{
    drag_.press(event);
    QWidget::mousePressEvent(event);
}

void TopBar::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(event, window());
    QWidget::mouseMoveEvent(event);
}

void TopBar::mouseReleaseEvent(QMouseEvent* event)
{
    drag_.release();
    QWidget::mouseReleaseEvent(event);
}
