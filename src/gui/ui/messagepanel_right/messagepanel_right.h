#pragma once

#include "lib/send_data.h"
#include "lib/send_memory.h"

#include <QJsonObject>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class ExcelMergeTab;
class GeneralSendTab;
class HttpSession;
class LoadingOverlay;
class MainContent;
class MainWindow;
class MessagePanelLeft;
class MessageSenderThread;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

// The right half of the message screen: the two recipient tabs, the counters the balance allows, and
// the preview and send buttons.
class MessagePanelRight : public QWidget {
    Q_OBJECT
public:
    MessagePanelRight(MessagePanelLeft* left_panel, MainContent* parent, const QVariantMap& user_data);
    // Waits for a send still uploading: its worker must not outlive the panel.
    ~MessagePanelRight() override;

    // Recomputes the three counters from `money`, the price of the current type and the current tab's rows.
    void update_status_info();
    QString get_paneltype() const;
    // Rows of the current tab.
    int current_row_count() const;
    // False while the balance or the price is not a number: nothing may then be added.
    bool counts_known() const { return counts_known_; }
    MainContent* content() const { return content_; }

    // The merge tab's recipients, each with the message made from its own row: phone and message come
    // from the same rows, so a row left out of one is left out of the other. limit < 0: all.
    MergeRecipients get_tab2_recipients(int limit = -1) const;
    NamePhoneLists get_tab2_name_phone_list() const;
    QStringList get_final_messages(int limit = -1) const;

    // The recipient list's trimmed names and phones, rows without a phone left out; limit >= 0 looks at
    // the first limit rows only.
    NamePhoneLists get_tab1_name_phone_list(int limit = -1) const;
    // Builds send_data and starts the send worker behind the overlay.
    void send_message();
    // One message as the first recipient would get it, to number alone: no reservation, no split, and the
    // lists and images stay.
    void send_test_message(const QString& number);

    MessagePanelLeft* left_panel = nullptr;
    QVariantMap user_data;
    std::shared_ptr<HttpSession> session;
    // The balance as the service gave it; the title bar replaces it on every refresh.
    QVariant money;
    qint64 sendable_count = 0;
    qint64 remaining_count = 0;
    int tab_index = 0;
    GeneralSendTab* tab1 = nullptr;
    ExcelMergeTab* tab2 = nullptr;
    MessageSenderThread* thread = nullptr;
    MainWindow* main_window = nullptr;

    QTabWidget* tab_widget = nullptr;
    QCheckBox* chk_save_phone = nullptr;
    QLabel* status_label1 = nullptr;
    QLabel* status_label2 = nullptr;
    QLabel* status_label3 = nullptr;
    QPushButton* btn_send = nullptr;
    QPushButton* btn_preview = nullptr;
    LoadingOverlay* loading = nullptr;
    // The jobs of this session that may have gone out, for the question before the same job goes again.
    RecentSends recent_sends;

signals:
    // The service took a job.
    void job_sent();

public slots:
    void on_tab_changed(int index);
    void handle_preview();
    void handle_send();
    void on_send_finished(const QJsonObject& result);
    void on_send_error(const QString& message);
    void on_send_outcome_unknown(const QString& detail);

private:
    ComposeValues compose_values() const;
    SendData current_send_data() const;
    // The first of the checks after the list checks that the send fails, as its message; "" when none.
    QString text_refusal(const ComposeValues& compose) const;
    void end_busy();

    MainContent* content_ = nullptr;
    bool counts_known_ = false;
    // The digest of the job the running send carries.
    QByteArray sending_digest_;
    // The running send is a test send.
    bool test_send_ = false;
    void start_send(const SendData& send_data);
};
