#pragma once

#include <QPushButton>
#include <QString>

// A menu image button: hover image while hovered or active, normal image otherwise.
class MakeButton : public QPushButton {
    Q_OBJECT
public:
    MakeButton(const QString& object_name, const QString& normal_img, const QString& hover_img,
               QWidget* parent = nullptr);

    void set_active(bool active);
    bool is_active() const { return active; }
    // The image the button shows now.
    QString current_img() const { return current_img_; }

    // The menu name; deliberately not the toolkit's object name.
    QString object_name;
    QString normal_img;
    QString hover_img;
    bool active = false;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void show_img(const QString& img);

    QString current_img_;
};

// The recipient tabs' grey action buttons: `width` x 25 px, white 12 px text.
QPushButton* make_tab_button(const QString& text, int width, QWidget* parent);

#include <QStyledItemDelegate>

// The "삭제" button painted in a recipient row's remark cell; releasing the left button on it removes the row.
class ButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
