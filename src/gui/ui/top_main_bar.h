#pragma once

#include "lib/title_bar.h"

#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPushButton;

// The title bar: logo, version, member name with balance, refresh, minimise and close.
class TopMainBar : public QWidget {
    Q_OBJECT
public:
    explicit TopMainBar(QWidget* parent);

    void set_user_data(const QVariantMap& record);
    void get_post_money();
    void close_app();
    void showMinimized();

    // "{name}님의 잔액 : {balance} 원" for a record.
    static QString balance_text(const QVariantMap& record);
    // A decimal balance cut toward zero and grouped by thousands; text that is no number stays as it is.
    static QString format_balance(const QVariant& money);

    // The last record given, empty at start.
    QVariantMap user_data;
    QWidget* parent_window = nullptr;
    QLabel* member_label = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* minimize_button = nullptr;
    QPushButton* close_button = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDrag drag_;
};
