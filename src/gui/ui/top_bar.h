#pragma once

#include "lib/title_bar.h"

#include <QWidget>

class QPushButton;

// The login window's title bar: logo, version, minimise and close; dragging it moves the window.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    QPushButton* minimize_button = nullptr;
    QPushButton* close_button = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDrag drag_;
};
