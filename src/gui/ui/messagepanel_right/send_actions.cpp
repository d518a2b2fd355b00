// Preview, the send checks and the send itself, with its two outcomes.
#include "ui/messagepanel_right/messagepanel_right.h"

#include "config/logger.h"
#include "lib/dialog/preview_dialog.h"
#include "lib/dialog/send_confirm_dialog.h"
#include "lib/euckr.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/loading_widget.h"
#include "lib/modal.h"
#include "lib/send_result.h"
#include "lib/send_summary.h"
#include "lib/thread/message_sender_thread.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/tabs/excel_merge_send.h"
#include "ui/tabs/normal_send.h"
#include "ui/top_main_bar.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <utility>

namespace {

const QString kNamePlaceholder = QStringLiteral("[이름]");

// The recipient list's messages as the service makes them, each row's name put in for "[이름]"; rows
// without a phone are left out, as the send leaves them out.
QVector<NumberedText> named_messages(const QAbstractItemModel& model, const QString& content)
{
    QVector<NumberedText> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row, 1), Qt::DisplayRole).toString().trimmed().isEmpty())
            continue;
        const QString name = model.data(model.index(row, 0), Qt::DisplayRole).toString().trimmed();
        out.append({row + 1, QString(content).replace(kNamePlaceholder, name)});
    }
    return out;
}

QStringList texts_of(const QVector<NumberedText>& rows)
{
    QStringList out;
    out.reserve(rows.size());
    for (const NumberedText& r : rows)
        out << r.text;
    return out;
}

// The byte figures of the recipient list's messages: the samples for the preview, every message for the counts.
MergeBytes named_bytes(const QStringList& samples, const QVector<NumberedText>& all, int limit)
{
    MergeBytes out = merge_bytes(texts_of(all), limit, 0);
    out.samples = merge_bytes(samples, limit).samples;
    return out;
}

// A text over its limit, in the composition panel's own words; "" when it fits or cannot be measured.
QString over_limit_warning(const QString& text, int limit, const QString& warning)
{
    const std::optional<int> bytes = euckr_byte_count(text);
    return bytes && *bytes > limit ? warning.arg(limit) : QString();
}

} // namespace

ComposeValues MessagePanelRight::compose_values() const
{
    ComposeValues c;
    c.panel_type = left_panel->panel_type;
    c.title = left_panel->title_edit->text();
    c.content = left_panel->content_edit->toPlainText();
    c.sender = left_panel->sender_combo->currentData().toString();
    c.reserve = left_panel->chk_reserve->isChecked();
    c.reserve_date = left_panel->date_edit->text();
    c.reserve_hour = left_panel->hour_combo->currentText();
    c.reserve_min = left_panel->min_combo->currentText();
    c.split = left_panel->chk_split->isChecked();
    c.split_per_min = left_panel->split_per_min->text();
    c.split_per_person = left_panel->split_per_person->text();
    c.filename = left_panel->filename;
    return c;
}

NamePhoneLists MessagePanelRight::get_tab1_name_phone_list(int limit) const
{
    return name_phone_lists(*tab1->table->model(), limit);
}

void MessagePanelRight::handle_preview()
{
    const int count = current_row_count();
    if (count == 0) {
        show_custom_warning(QStringLiteral("미리보기할 목록이 없습니다."));
        return;
    }
    const ComposeValues compose = compose_values();
    SendSummary summary = summary_of(compose, left_panel->sender_combo->currentText());
    QStringList samples;
    if (tab_index == 1) {
        const QStringList messages = get_final_messages();
        if (messages.isEmpty()) {
            show_custom_warning(QStringLiteral("체크된 제목이 없습니다.<br />치환하고 싶은 제목을 체크해주세요."));
            return;
        }
        samples = messages.mid(0, 3);
        summary.merge = merge_bytes(messages, message_byte_limit(compose.panel_type));
    } else {
        for (const QString& name : get_tab1_name_phone_list(3).name)
            samples << QString(compose.content).replace(kNamePlaceholder, name);
        // Each name makes its own message; without one, the composition panel's counter says it all.
        if (compose.content.contains(kNamePlaceholder))
            summary.merge = named_bytes(samples, named_messages(*tab1->table->model(), compose.content),
                                        message_byte_limit(compose.panel_type));
    }
    // The chosen sender number, as the list shows it, is the likeliest phone of the user's own.
    const bool chosen = !compose.sender.isEmpty() && compose.sender != QLatin1String("addPhone");
    PreviewDialog dialog(this, samples, count, summary, chosen ? left_panel->sender_combo->currentText() : QString());
    connect(&dialog, &PreviewDialog::test_send_requested, this, &MessagePanelRight::send_test_message);
    run_modal(dialog);
}

void MessagePanelRight::handle_send()
{
    const ComposeValues compose = compose_values();
    const int count = current_row_count();
    QString refusal;
    if (compose.sender.isEmpty() || compose.sender == QLatin1String("addPhone"))
        refusal = QStringLiteral("발신번호를 선택해주세요.\n등록된 번호가 없을시 발신자번호를 추가해주세요.");
    else if (compose.content.isEmpty())
        refusal = QStringLiteral("문자내용을 입력해주세요.");
    else if (compose.panel_type == QLatin1String("mms") && summary_of(compose, QString()).image_count == 0)
        refusal = QStringLiteral("이미지를 첨부해주세요.");
    else if (count == 0)
        refusal = QStringLiteral("보낼사람 목록이 없습니다.");
    else if (tab_index == 1 && tab2->receiver_combo->currentIndex() <= 0)
        refusal = QStringLiteral("수신번호를 선택해주세요.");
    else if (compose.content.toLower().contains(QStringLiteral("[web발신]")))
        refusal = QStringLiteral("[Web발신] 단어는 통신사에서 자동으로 붙는 단어입니다.\n"
                                 "[Web발신] 단어는 별도로 넣지 않으셔도 됩니다.");
    else
        refusal = text_refusal(compose);
    if (!refusal.isEmpty()) {
        show_custom_warning(refusal);
        return;
    }

    SendSummary summary = summary_of(compose, left_panel->sender_combo->currentText());
    int confirm_count = count;
    if (tab_index == 1) {
        // The count of the rows that go out, each with its own message, not of the sheet's rows.
        const MergeRecipients recipients = get_tab2_recipients();
        confirm_count = recipients.rows.size();
        if (confirm_count == 0) {
            show_custom_warning(QStringLiteral("보낼사람 목록이 없습니다."));
            return;
        }
        if (recipients.merged) {
            QStringList messages;
            messages.reserve(recipients.rows.size());
            for (const MergeRecipient& r : recipients.rows)
                messages << r.message;
            summary.merge = merge_bytes(messages, message_byte_limit(compose.panel_type));
            // The service refuses the whole job for one such message: the rows are named before anything goes.
            QVector<NumberedText> rows;
            rows.reserve(recipients.rows.size());
            for (const MergeRecipient& r : recipients.rows)
                rows.append({r.row, r.message});
            const QString unsendable =
                unsendable_rows_warning(QStringLiteral("문자메시지로 보낼 수 없는 문자가 있는 행이 있습니다"), rows);
            if (!unsendable.isEmpty()) {
                show_custom_warning(unsendable);
                return;
            }
        }
    } else if (compose.content.contains(kNamePlaceholder)) {
        const QVector<NumberedText> rows = named_messages(*tab1->table->model(), compose.content);
        // The service puts each name in: a name it cannot carry would go out garbled. A message that a long
        // name puts over the limit is counted in the confirmation.
        const QString unsendable =
            unsendable_rows_warning(QStringLiteral("이름에 문자메시지로 보낼 수 없는 문자가 있습니다"), rows);
        if (!unsendable.isEmpty()) {
            show_custom_warning(unsendable);
            return;
        }
        summary.merge = named_bytes(QStringList(), rows, message_byte_limit(compose.panel_type));
    }

    // An earlier outcome that was not a clear refusal may have left this very job with the service.
    const std::optional<qint64> minutes =
        recent_sends.empty() ? std::nullopt : recent_sends.minutes_since(RecentSends::digest(current_send_data()));
    if (minutes) {
        if (!ask_custom_question(QStringLiteral("같은 내용이 같은 수신자에게 %1분 전에 발송되었을 수 있습니다. "
                                                "발송내역을 확인하셨나요? 그래도 다시 보내시겠습니까?")
                                     .arg(*minutes)))
            return;
    }
    SendConfirmDialog dialog(summary, confirm_count, this);
    if (run_modal(dialog) == QDialog::Accepted)
        send_message();
}

QString MessagePanelRight::text_refusal(const ComposeValues& compose) const
{
    // A character outside EUC-KR cannot travel by text message: the carrier would drop or garble it. The
    // limits are measured again here, whatever the fields did: the service refuses a longer text.
    const int limit = message_byte_limit(compose.panel_type);
    QString refusal = unsendable_text_warning(compose.content);
    if (refusal.isEmpty())
        refusal = over_limit_warning(compose.content, limit, QStringLiteral("%1 바이트를 초과할 수 없습니다."));
    // The title is shown, and goes out with the message, for LMS and MMS only.
    if (refusal.isEmpty() && compose.panel_type != QLatin1String("sms")) {
        refusal = unsendable_text_warning(compose.title);
        if (refusal.isEmpty())
            refusal = over_limit_warning(compose.title, MessagePanelLeft::title_limit,
                                         QStringLiteral("제목은 %1 바이트를 초과할 수 없습니다."));
    }
    return refusal;
}

SendData MessagePanelRight::current_send_data() const
{
    // "중복번호허용" is the merge tab's box, but it counts for whichever tab sends.
    const bool allowphone = tab2->chk_same_phone->isChecked();
    const bool adddiary = chk_save_phone->isChecked();
    return tab_index == 1 ? make_send_data(compose_values(), get_tab2_recipients(), allowphone, adddiary)
                          : make_send_data(compose_values(), get_tab1_name_phone_list(), allowphone, adddiary);
}

void MessagePanelRight::send_test_message(const QString& number)
{
    const QString phone = isMobile(number);
    if (phone == QLatin1String("not_mobile")) {
        show_custom_warning(QStringLiteral("정상적인 휴대전화 번호가 아닙니다."));
        return;
    }
    ComposeValues compose = compose_values();
    if (compose.sender.isEmpty() || compose.sender == QLatin1String("addPhone")) {
        show_custom_warning(
            QStringLiteral("발신번호를 선택해주세요.\n등록된 번호가 없을시 발신자번호를 추가해주세요."));
        return;
    }
    // The one message goes out as the job would: the same checks of its text and title.
    const QString refusal = text_refusal(compose);
    if (!refusal.isEmpty()) {
        show_custom_warning(refusal);
        return;
    }
    compose.reserve = false;
    compose.split = false;
    const bool adddiary = false;
    if (tab_index == 1) {
        MergeRecipients first = get_tab2_recipients(1);
        if (first.rows.isEmpty()) {
            show_custom_warning(QStringLiteral("보낼사람 목록이 없습니다."));
            return;
        }
        first.rows.first().phone = phone;
        test_send_ = true;
        start_send(make_send_data(compose, first, false, adddiary));
        return;
    }
    const NamePhoneLists lists = get_tab1_name_phone_list(1);
    NamePhoneLists one;
    one.name = QStringList{lists.name.value(0)};
    one.phone = QStringList{phone};
    test_send_ = true;
    start_send(make_send_data(compose, one, false, adddiary));
}

void MessagePanelRight::send_message()
{
    test_send_ = false;
    start_send(current_send_data());
}

void MessagePanelRight::start_send(const SendData& send_data)
{
    // The upload is sent once and cannot be called back: the service may already hold the job.
    loading->show_note(QStringLiteral("발송 중에는 취소할 수 없습니다."));
    if (main_window)
        main_window->setEnabled(false);

    sending_digest_ = RecentSends::digest(send_data);
    log_info(user_data.value(QStringLiteral("userid")).toString() + QStringLiteral(" 메시지 발송 시작"));

    // The last worker has ended (the window stays disabled while one runs); it goes with the new one's start.
    if (thread)
        thread->deleteLater();
    thread = new MessageSenderThread(send_data, session.get(), user_data, this);
    connect(thread, &MessageSenderThread::finished, this, &MessagePanelRight::on_send_finished);
    connect(thread, &MessageSenderThread::error, this, &MessagePanelRight::on_send_error);
    connect(thread, &MessageSenderThread::outcome_unknown, this, &MessagePanelRight::on_send_outcome_unknown);
    thread->start();
}

void MessagePanelRight::end_busy()
{
    loading->hideLoading();
    if (main_window)
        main_window->setEnabled(true);
}

void MessagePanelRight::on_send_finished(const QJsonObject& result)
{
    end_busy();
    const SendResult outcome = read_send_result(result);
    if (!outcome.clear_refusal)
        recent_sends.remember(sending_digest_);
    // A test send leaves the job as it was, to be sent whole afterwards.
    if (std::exchange(test_send_, false)) {
        if (outcome.accepted && main_window && main_window->top_bar)
            main_window->top_bar->get_post_money();
        log_info(outcome.message);
        show_custom_warning(outcome.message);
        return;
    }
    // Whatever the reply, the attached images are forgotten: the next job attaches its own.
    left_panel->filename = QStringList{QString(), QString(), QString()};
    left_panel->image_paths = QStringList{QString(), QString(), QString()};

    if (outcome.accepted) {
        if (main_window && main_window->top_bar)
            main_window->top_bar->get_post_money();
        tab1->clear_table();
        tab2->clear_table();
        chk_save_phone->setChecked(false);
        emit job_sent();
    }
    log_info(outcome.message);
    show_custom_warning(outcome.message);
}

void MessagePanelRight::on_send_error(const QString& message)
{
    end_busy();
    // A reply that came but could not be read may follow a stored job; a send that never reached the
    // service left nothing there.
    if (thread && thread->reached_service())
        recent_sends.remember(sending_digest_);
    test_send_ = false;
    log_critical(QStringLiteral("발송 오류 발생 : ") + message);
    show_custom_warning(QStringLiteral("발송 에러 발생: ") + message);
}

void MessagePanelRight::on_send_outcome_unknown(const QString& detail)
{
    // The job may have been stored and charged: a second press would send it twice, so the user looks
    // first. The lists stay, for a send that did not happen.
    end_busy();
    recent_sends.remember(sending_digest_);
    test_send_ = false;
    log_critical(QStringLiteral("발송 결과 확인 불가 : ") + detail);
    show_custom_warning(
        QStringLiteral("발송 결과를 확인할 수 없습니다. 발송내역에서 발송 여부를 확인한 뒤 다시 보내 주세요."));
}
