#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

class KoreanLineEdit;
class KoreanPlainTextEdit;
class QLabel;
class QPushButton;
class StorageDialog;
struct SavedMessage;

// One saved message on a card: its title and text can be changed, saved back, deleted or put into the draft.
class StorageItemWidget : public QFrame {
    Q_OBJECT
public:
    StorageItemWidget(const SavedMessage& item, StorageDialog* parent_dialog);

    QString mymsgcode;
    StorageDialog* parent_dialog = nullptr;
    KoreanLineEdit* title_edit = nullptr;
    KoreanPlainTextEdit* content_edit = nullptr;
    QLabel* byte_label = nullptr;
    QPushButton* btn_input = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_delete = nullptr;

public slots:
    void input_content_msg();
    void send_edit_request();
    void send_delete_request();
    void set_bytes();

private:
    QStringList unsendable_;
};
