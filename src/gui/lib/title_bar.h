#pragma once

#include <QPoint>

#include <optional>

class QMouseEvent;
class QPushButton;
class QString;
class QWidget;

// The 14 x 14 borderless picture button of both title bars (minimise, close).
QPushButton* make_title_icon_button(const QString& icon, QWidget* parent);

// Moving a frameless window by dragging its title bar with the left button.
class WindowDrag {
public:
    void press(const QMouseEvent* event);
    void move(const QMouseEvent* event, QWidget* window);
    void release() { last_.reset(); }

private:
    std::optional<QPoint> last_;
};
