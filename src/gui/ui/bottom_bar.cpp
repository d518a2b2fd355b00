/*
 * Builds the button row and runs the idle countdown beside it. A one-second timer calls
 * update_countdown, which lowers remaining_seconds and redraws the label; at zero it emits
 * logout_requested, the same signal a click on the logout button sends, so the receiver has one
 * path for both. The timer's active state decides whether a tick counts at all.
 */
#include "ui/bottom_bar.h"

#include "lib/font_manager.h"
#include "lib/func.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
QPushButton* make_bar_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(FontManager::get_font(10, QStringLiteral("MEDIUM")));
    button->setProperty("role", QStringLiteral("bar_button"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

BottomBar::BottomBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bottom_bar"));
    setFixedHeight(35);
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 5);

    logout_button = make_bar_button(QStringLiteral("로그아웃"), this);
    logout_button->setObjectName(QStringLiteral("logout_button"));
    connect(logout_button, &QPushButton::clicked, this, &BottomBar::logout_requested);
    layout->addWidget(logout_button);

    charge_button = make_bar_button(QStringLiteral("요금충전"), this);
    charge_button->setObjectName(QStringLiteral("charge_button"));
    connect(charge_button, &QPushButton::clicked, this, [] { open_webpage(QStringLiteral("/order/order.html")); });
    layout->addWidget(charge_button);

    layout->addStretch();

    countdown_label = new QLabel(QStringLiteral("60:00"), this);
    countdown_label->setObjectName(QStringLiteral("countdown_label"));
    countdown_label->setFont(FontManager::get_font(11));
    layout->addWidget(countdown_label);

    remaining_seconds = resettime;
    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &BottomBar::update_countdown);
    timer->start();
}

void BottomBar::update_countdown()
{
    // A stopped countdown stays stopped: a hidden window must not log out a second time.
    if (!timer->isActive())
        return;
    remaining_seconds -= 1;
    // Clamped so that the label never goes below zero; 3599 reads as 59 : 59 and 65 as 01 : 05.
    const int shown = qMax(remaining_seconds, 0);
    countdown_label->setText(QStringLiteral("로그인 유지 시간: %1 : %2")
                                 .arg(shown / 60, 2, 10, QLatin1Char('0'))
                                 .arg(shown % 60, 2, 10, QLatin1Char('0')));
    // The timer stops before the signal goes out, so a slot that runs an event loop gets no
    // further ticks.
    if (remaining_seconds <= 0) {
        timer->stop();
        emit logout_requested();
    }
}

// Refills the count only: the label follows at the next tick, and a stopped timer is not started
// again.
void BottomBar::reset_timer()
{
    remaining_seconds = resettime;
}
