/*
 * Builds the right-hand panel of tabs, counters and buttons, and keeps the counters in step with
 * the rows. The constructor creates the two tabs, lends the merge tab the left panel's text field,
 * and connects the signals once every widget exists, ending with a first count. The figures come
 * from the balance, the price of the current message type and the rows of the tab that tab_index
 * names. A tab change stores the new index and then empties both tabs, so a list never carries
 * over from one way of sending to the other.
 */
#include "ui/messagepanel_right/messagepanel_right.h"

#include "config/logger.h"
#include "lib/loading_widget.h"
#include "lib/mytable.h"
#include "lib/mytable_merge.h"
#include "lib/send_counts.h"
#include "lib/thread/message_sender_thread.h"
#include "ui/main_content.h"
#include "ui/messagepanel_left.h"
#include "ui/tabs/excel_merge_send.h"
#include "ui/tabs/normal_send.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The count is wrapped in HTML, so the label that shows it must be in rich text mode, which
// counter_label sets. Neither argument is escaped here: callers pass fixed words, formatted
// numbers or "-".
QString counter_text(const QString& label, const QString& count)
{
    return label + QStringLiteral("<span style='color:red'>") + count + QStringLiteral("</span>건");
}

QLabel* counter_label(const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; color: #333; }"));
    return label;
}

QPushButton* action_button(const QString& text, const QString& object_name, const QString& background, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFixedSize(150, 35);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                         " border-radius: 5px; }")
                              .arg(background));
    return button;
}

} // namespace

MessagePanelRight::MessagePanelRight(MessagePanelLeft* left_panel, MainContent* parent, const QVariantMap& user_data)
    : QWidget(parent), left_panel(left_panel), user_data(user_data), money(user_data.value(QStringLiteral("money"))),
      main_window(parent ? parent->main_window : nullptr), content_(parent)
{
    // The session is shared with the left panel. Without a left panel it stays null, and the merge
    // tab below gets no text field either.
    if (left_panel)
        session = left_panel->session;
    setObjectName(QStringLiteral("MessagePanelRight"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#MessagePanelRight { background-color: #edf2f8; border-right: 1px solid #d9e0e9;"
                                 " border-bottom: 1px solid #d9e0e9; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);

    tab_widget = new QTabWidget(this);
    tab_widget->setObjectName(QStringLiteral("recipientTabs"));
    tab_widget->tabBar()->setCursor(Qt::PointingHandCursor);
    tab_widget->setStyleSheet(QStringLiteral(
        "QTabWidget { font-size: 14px; }"
        "QTabWidget::pane { background-color: #edf2f8; border: none; border-right: 1px solid #d9e0e9; }"
        "QTabBar::tab { width: 120px; height: 35px; margin-right: 2px; background-color: #e4e4e4;"
        " color: #5d5d5d; border: 1px solid #a6acb3; border-bottom: none; border-top-left-radius: 5px;"
        " border-top-right-radius: 5px; font-size: 14px; }"
        "QTabBar::tab:selected { background-color: #edf2f8; color: black; border-top: 3px solid #00232f; }"));
    // The tabs take this panel as their host. ExcelMergeTab's constructor reads main_window and
    // content() from it at once, which works because the initialiser list has already set both.
    tab1 = new GeneralSendTab(this);
    tab2 = new ExcelMergeTab(this);
    if (left_panel)
        tab2->content_edit = left_panel->content_edit;
    tab_widget->addTab(tab1, QStringLiteral("일반발송"));
    tab_widget->addTab(tab2, QStringLiteral("엑셀 머지전송"));
    layout->addWidget(tab_widget, 1);

    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(10);

    auto* status_row = new QHBoxLayout();
    status_label1 = counter_label(QStringLiteral("statusLabel1"), this);
    status_label2 = counter_label(QStringLiteral("statusLabel2"), this);
    status_label3 = counter_label(QStringLiteral("statusLabel3"), this);
    chk_save_phone = new QCheckBox(QStringLiteral("발송연락처 주소록저장"), this);
    chk_save_phone->setObjectName(QStringLiteral("chkSavePhone"));
    chk_save_phone->setStyleSheet(QStringLiteral("QCheckBox { font-size: 13px; }"));
    status_row->addWidget(status_label1);
    status_row->addStretch();
    status_row->addWidget(status_label2);
    status_row->addStretch();
    status_row->addWidget(status_label3);
    status_row->addStretch();
    status_row->addWidget(chk_save_phone);
    footer->addLayout(status_row);

    auto* button_row = new QHBoxLayout();
    btn_send = action_button(QStringLiteral("메시지 발송"), QStringLiteral("btnSend"), QStringLiteral("#316bbc"), this);
    btn_preview =
        action_button(QStringLiteral("발송전 미리보기"), QStringLiteral("btnPreview"), QStringLiteral("#1ac1c1"), this);
    button_row->addStretch();
    button_row->addWidget(btn_send);
    button_row->addWidget(btn_preview);
    button_row->addStretch();
    footer->addLayout(button_row);
    layout->addLayout(footer);

    loading = new LoadingOverlay(this);

    // Connected only now because QTabWidget emits currentChanged when its first tab is added. An
    // earlier connection would run on_tab_changed, and through the merge tab's clear_table
    // update_status_info, while the status labels were still null.
    connect(tab_widget, &QTabWidget::currentChanged, this, &MessagePanelRight::on_tab_changed);
    connect(tab1->model, &MyTableModel::rowDeleted, this, &MessagePanelRight::update_status_info);
    connect(btn_send, &QPushButton::clicked, this, &MessagePanelRight::handle_send);
    connect(btn_preview, &QPushButton::clicked, this, &MessagePanelRight::handle_preview);

    update_status_info();
}

MessagePanelRight::~MessagePanelRight()
{
    // Qt aborts the program when a QThread object is destroyed while it runs, so the destructor
    // blocks until the worker has returned.
    if (thread)
        thread->wait();
}

QString MessagePanelRight::get_paneltype() const
{
    // The left panel's type wins, then the content's, and with neither the type is "sms".
    // update_status_info builds the price key from the result.
    const QString type = left_panel ? left_panel->panel_type : content_ ? content_->panel_type : QStringLiteral("sms");
    log_info(QStringLiteral("현재 선택한 메시지 유형 : ") + type);
    return type;
}

int MessagePanelRight::current_row_count() const
{
    // The merge tab has no model until a file is shown and after each clear_table; that counts as
    // zero rows.
    if (tab_index == 1)
        return tab2->model ? tab2->model->rowCount() : 0;
    return tab1->table->model()->rowCount();
}

void MessagePanelRight::update_status_info()
{
    // The type is part of the key: "lms" looks up "pay_lms" in user_data. A key that is absent
    // gives an invalid QVariant, not an error.
    const QString price_key = QStringLiteral("pay_") + get_paneltype();
    const int rows = current_row_count();
    const SendCounts counts = compute_send_counts(money, user_data.value(price_key), rows);
    // All three results are stored even when the counts are not known. The labels then show "-"
    // for the two figures that depend on the balance, while the waiting count still shows the row
    // number.
    counts_known_ = counts.known;
    sendable_count = counts.sendable_count;
    remaining_count = counts.remaining_count;

    const QString unknown = QStringLiteral("-");
    status_label1->setText(counter_text(QStringLiteral("발송대기 건수 : "), with_thousands(rows)));
    status_label2->setText(
        counter_text(QStringLiteral("전송 후 잔여건수 : "), counts.known ? with_thousands(remaining_count) : unknown));
    status_label3->setText(
        counter_text(QStringLiteral("전송 가능 건수 : "), counts.known ? with_thousands(sendable_count) : unknown));
}

void MessagePanelRight::on_tab_changed(int index)
{
    // The index must change before the tabs are cleared: the merge tab's clear_table calls
    // update_status_info, which picks the tab to count by tab_index. The clearing also takes the
    // placeholders out of the composition text.
    tab_index = index;
    tab1->clear_table();
    tab2->clear_table();
    log_info(QStringLiteral("현재 선택한 탭 인덱스: ") + QString::number(index));
}
