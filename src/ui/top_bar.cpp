/*
 * Draws a title bar with logo, version, minimize and close buttons, and lets the user drag the
 * window by it. Buttons and dragging act on window(), the top-level widget that holds the bar. A
 * drag runs from press through moves to release, sharing drag_position_, which is empty when no
 * drag is under way.
 */
#include "ui/top_bar.h"

#include "config/cfg.h"
#include "lib/func.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

namespace {
QPushButton* make_icon_button(const QString& icon, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(resource_path(icon)));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(14, 14);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}
} // namespace

TopBar::TopBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(40);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector matches the object name set above, which keeps the white background off the
    // child widgets.
    setStyleSheet(QStringLiteral("#TopBar { background-color: white; }"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    // Fits the logo inside 120 by 34 without distortion: a 240 by 34 image becomes 120 by 17.
    logo->setPixmap(QPixmap(resource_path(QStringLiteral("img/logo.png")))
                        .scaled(120, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo);

    auto* version = new QLabel(QStringLiteral("v") + APP_VERSION, this);
    version->setObjectName(QStringLiteral("version"));
    version->setStyleSheet(QStringLiteral("font-size: 14px; color: #919191;"));
    layout->addWidget(version);
    // The stretch takes the spare width and pushes the two buttons to the right edge.
    layout->addStretch();

    minimize_button = make_icon_button(QStringLiteral("img/minibtn.png"), QStringLiteral("minimize"), this);
    close_button = make_icon_button(QStringLiteral("img/closebtn.png"), QStringLiteral("close"), this);
    layout->addWidget(minimize_button);
    layout->addWidget(close_button);

    connect(minimize_button, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
    connect(close_button, &QPushButton::clicked, this, [this] { window()->close(); });
}

void TopBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        drag_position_ = event->globalPos();
    QWidget::mousePressEvent(event);
}

void TopBar::mouseMoveEvent(QMouseEvent* event)
{
    // Exactly the left button must be down; holding a second one as well pauses the move.
    if (drag_position_ && event->buttons() == Qt::LeftButton) {
        // Moves by the pointer's step since the last event: from (300, 20) to (310, 25), a window
        // at (100, 100) goes to (110, 105).
        window()->move(window()->pos() + event->globalPos() - *drag_position_);
        // Without this update, each further event would add the distance already covered again.
        drag_position_ = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void TopBar::mouseReleaseEvent(QMouseEvent* event)
{
    drag_position_.reset();
    QWidget::mouseReleaseEvent(event);
}
