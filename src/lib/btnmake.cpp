/*
 * An image button that shows its hover picture while the pointer is over it or while it is marked
 * active. Every state change ends in show_img, which rebuilds the style sheet around one picture.
 */
#include "lib/btnmake.h"

#include "lib/func.h"

MakeButton::MakeButton(const QString& object_name, const QString& normal_img, const QString& hover_img, QWidget* parent)
    : QPushButton(parent), object_name(object_name), normal_img(resource_style_path(normal_img)),
      hover_img(resource_style_path(hover_img))
{
    setFixedSize(50, 50);
    setCursor(Qt::PointingHandCursor);
    // The parameter of the same name hides the member and still holds the unresolved path, hence
    // this->.
    show_img(this->normal_img);
}

void MakeButton::set_active(bool active)
{
    this->active = active;
    show_img(active ? hover_img : normal_img);
}

void MakeButton::enterEvent(QEvent* event)
{
    if (!active)
        show_img(hover_img);
    QPushButton::enterEvent(event);
}

void MakeButton::leaveEvent(QEvent* event)
{
    // An active button keeps the hover picture after the pointer has left.
    if (!active)
        show_img(normal_img);
    QPushButton::leaveEvent(event);
}

void MakeButton::show_img(const QString& img)
{
    current_img_ = img;
    setStyleSheet(QStringLiteral("QPushButton { border: none; background-color: transparent;"
                                 " background-image: url(\"%1\"); background-position: center;"
                                 " background-repeat: no-repeat; }")
                      .arg(img));
}
