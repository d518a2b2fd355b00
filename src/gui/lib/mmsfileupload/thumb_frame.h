#pragma once

#include <QFrame>

#include <memory>

class HttpSession;
class ImageWindow;
class QLabel;
class QPushButton;

// One MMS picture slot: a click on an empty slot picks a JPEG and uploads it at once; a filled one shows
// its picture in the preview, and its "×" empties it.
class ThumbFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int thumb_width = 80;
    static constexpr int thumb_height = 120;

    ThumbFrame(int index, ImageWindow* parent_window);

    int index = 0;
    ImageWindow* parent_window = nullptr;
    // The slot's own session, without the login's cookie.
    std::shared_ptr<HttpSession> session;
    QLabel* label = nullptr;
    QPushButton* delete_button = nullptr;

    // The empty look: "+ 이미지 {n}".
    void show_empty();
    // The filled look with the picture drawn.
    void show_picture(const QImage& thumbnail);
    // The filled look for an upload whose file cannot be shown: a placeholder with its name.
    void show_placeholder(const QString& file_name);

public slots:
    void on_label_click();
    void on_delete_clicked();
    // Uploads the file at path into this slot.
    void upload(const QString& path);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The style sheet's name for what the slot holds: "empty", "picture" or "placeholder".
    void show_state(const QString& state);
};
