#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The bottom bar: logout, charge, and the idle-logout countdown.
class BottomBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomBar(QWidget* parent = nullptr);

    void reset_timer();

    const int resettime = 3600;
    int remaining_seconds = 3600;
    QTimer* timer = nullptr;
    QLabel* countdown_label = nullptr;
    QPushButton* logout_button = nullptr;
    QPushButton* charge_button = nullptr;

public slots:
    // One second of the countdown; the timer calls it, tests may too.
    void update_countdown();

signals:
    void logout_requested();
};
