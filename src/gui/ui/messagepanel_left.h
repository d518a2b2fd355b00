#pragma once

#include "config/kor.h"
#include "lib/draft_file.h"
#include "lib/message_draft.h"
#include "lib/service_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class CustomCalendarWidget;
class HttpSession;
class QDate;

// The left half of the message screen: one message with its title, text, images, advertising notice,
// sender number, reservation and split sending. The send panel reads these fields; this panel sends only
// the sender-number request and the saving of the message.
class MessagePanelLeft : public QWidget, public MessageDraft {
    Q_OBJECT
public:
    static constexpr int title_limit = 40;

    // Sends the sender-number request before it returns.
    explicit MessagePanelLeft(const QVariantMap& user_data, const QString& panel_type = QStringLiteral("sms"),
                              QWidget* parent = nullptr);
    ~MessagePanelLeft() override;

    // The byte limit of the text for a type: 90 for "sms", 2000 otherwise.
    static int byte_limit(const QString& panel_type);

    QString panel_type;
    QVariantMap user_data;
    QString usercode;
    // The panel's own session, without the login's cookie; the send panel uploads through it too.
    std::shared_ptr<HttpSession> session;
    // Per image slot (0 to 2): the file name the service gave the upload, and the local file; "" when empty.
    QStringList filename;
    QStringList image_paths;
    // Bound of each request of the panel.
    int request_timeout_ms = kServiceCallTimeoutMs;

    KoreanLineEdit* title_edit = nullptr;
    KoreanPlainTextEdit* content_edit = nullptr;
    QPushButton* image_button = nullptr;
    QLabel* byte_label = nullptr;
    QPushButton* btn_special_char = nullptr;
    QPushButton* btn_insert_name = nullptr;
    QPushButton* btn_save_msg = nullptr;
    QPushButton* btn_storage = nullptr;
    QCheckBox* chk_reject = nullptr;
    QPushButton* btn_reject_manage = nullptr;
    QComboBox* sender_combo = nullptr;
    QPushButton* btn_refresh_sender = nullptr;
    QCheckBox* chk_reserve = nullptr;
    QLineEdit* date_edit = nullptr;
    QPushButton* calendar_button = nullptr;
    QComboBox* hour_combo = nullptr;
    QComboBox* min_combo = nullptr;
    QCheckBox* chk_split = nullptr;
    QLineEdit* split_per_min = nullptr;
    QLineEdit* split_per_person = nullptr;
    // The popup calendar opened last; null until the first opening.
    CustomCalendarWidget* calendar = nullptr;

    // Asked before the screen changes to type: a text that type would cut is cut only when the user agrees.
    // False leaves the panel as it is.
    bool accept_type(const QString& type);

    // The message and its settings as they stand, and putting a kept one back.
    ComposeDraft draft() const;
    void restore_draft(const ComposeDraft& draft);

    QWidget* draft_widget() override { return this; }
    QString draft_usercode() const override { return usercode; }
    void put_message(const QString& title, const QString& text) override;
    QStringList& picture_names() override { return filename; }
    QStringList& picture_paths() override { return image_paths; }

signals:
    // The panel changed its own type, at the user's word in the over-limit box.
    void type_switched(const QString& type);

public slots:
    void update_panel(const QString& panel_type);
    void update_byte_count();
    void update_byte_title();
    void show_multi_tab_ui(const QString& msgtype);
    void get_sendphone_list();

    void set_rejeck_value();
    void open_reject_page();
    void open_sendphone_page();
    void toggle_reserve_fields(int state);
    void toggle_split_fields(int state);
    void show_calendar_popup();
    void set_date_from_calendar(const QDate& date);
    void open_special_char_dialog();
    void set_insert_name();
    void add_mymsg();
    void open_storage_dialog();
    void open_image_window();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void build_message_rows();
    // Cuts the text to its first kept characters as one edit, so that undo brings the rest back.
    void cut_text(const QString& kept);
    void switch_type(const QString& type);
    void build_option_rows();
    // Warns once when a change brings a character that cannot be sent; last holds the field's previous ones.
    void warn_unsendable(const QString& text, QStringList* last);
    bool composing(QObject* field) const { return composing_.contains(field); }
    void composition_ended(QObject* field);

    QStringList text_unsendable_;
    QStringList title_unsendable_;
    // Fields with an input-method composition in progress; their check waits for its end.
    QSet<QObject*> composing_;
    QSet<QObject*> check_pending_;
    bool split_refused_ = false;
};
