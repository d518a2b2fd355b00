// The two requests of the composition panel: the sender numbers and saving the message.
#include "ui/messagepanel_left.h"

#include "config/kor.h"
#include "config/logger.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

struct SenderNumber {
    QString phone;
    bool is_default = false;
};

// The numbers of a sendphone.php reply; nullopt with *error when the reply lacks what the list needs.
std::optional<QVector<SenderNumber>> sender_numbers(const QJsonObject& reply, QString* error)
{
    const QJsonValue info = reply.value(QStringLiteral("info"));
    // A missing info fails this test too, while an empty array goes on and succeeds with an empty
    // list.
    if (!info.isArray()) {
        *error = QStringLiteral("info 없음");
        return std::nullopt;
    }
    QVector<SenderNumber> out;
    // One entry without a usable phone rejects the entire reply, so the caller gets all the
    // numbers or none. An entry that is not an object ends the same way.
    for (const QJsonValue& entry : info.toArray()) {
        const QJsonValue phone = entry.toObject().value(QStringLiteral("phone"));
        if (!phone.isString() && !phone.isDouble()) {
            *error = QStringLiteral("phone 없음");
            return std::nullopt;
        }
        // toVariant gives text for a phone sent as a string or as a number. A missing
        // defaultphone, or anything but "Y", means the number is not the default.
        out.push_back({phone.toVariant().toString(),
                       entry.toObject().value(QStringLiteral("defaultphone")).toString() == QLatin1String("Y")});
    }
    return out;
}

// What the user reads when a call failed: the service's own words where it gave some.
QString failure_text(const ServiceReply& reply, const QString& fallback)
{
    // Outcomes other than HttpError get the fallback even if the reply carries a message.
    const QString msg = reply.message();
    return reply.outcome == ServiceReply::Outcome::HttpError && !msg.isEmpty() ? rich_text_lines(msg) : fallback;
}

} // namespace

void MessagePanelLeft::get_sendphone_list()
{
    const QString failed = QStringLiteral("발신번호 목록 불러오기 실패");
    const ServiceReply reply = post_service_call(
        *session, QStringLiteral("/flatformconn/sendphone.php"),
        {{QStringLiteral("mode"), QStringLiteral("list")}, {QStringLiteral("usercode"), usercode}}, request_timeout_ms);
    // Starts with the error of the call itself; sender_numbers overwrites it when the call went
    // through but its reply is unusable, so one branch below handles both failures.
    QString error = reply.error;
    std::optional<QVector<SenderNumber>> numbers;
    if (reply.ok())
        numbers = sender_numbers(reply.object, &error);
    if (!numbers) {
        // Nothing is rebuilt from a failed reply: the list keeps what it held.
        if (reply.outcome != ServiceReply::Outcome::Refused)
            log_critical(QStringLiteral("[ERR] 발신번호 불러오기 실패 : ") + error);
        show_custom_warning(failure_text(reply, failed));
        return;
    }

    // Rebuilding drops the user's earlier choice: afterwards the default number is selected, or
    // the first entry when there is none.
    sender_combo->clear();
    sender_combo->addItem(QStringLiteral("발신번호선택"), QString());
    sender_combo->setCurrentIndex(0);
    for (const SenderNumber& number : *numbers) {
        sender_combo->addItem(format_phone_number(number.phone), number.phone);
        // With several defaults the last one wins. For a number listed twice, findData returns the
        // first match.
        if (number.is_default)
            sender_combo->setCurrentIndex(sender_combo->findData(number.phone));
    }
    // Added last, because a combo box selects the first entry put into an empty list and this one
    // must not select itself. The data has to match the word open_sendphone_page tests.
    sender_combo->addItem(QStringLiteral("발신번호 추가하기"), QStringLiteral("addPhone"));
}

void MessagePanelLeft::add_mymsg()
{
    const QString msg = content_edit->toPlainText();
    // Text made up of spaces or line breaks is not empty and is saved.
    if (msg.isEmpty()) {
        show_custom_warning(QStringLiteral("문자 내용이 없습니다."));
        return;
    }
    const QString failed = QStringLiteral("문자내용 저장 실패");
    // The title goes along even on an SMS panel, where its field is hidden; images, sender and
    // sending options are not part of the request.
    const ServiceReply reply = post_service_call(*session, QStringLiteral("/flatformconn/mymsg.php"),
                                                 {{QStringLiteral("mode"), QStringLiteral("add")},
                                                  {QStringLiteral("usercode"), usercode},
                                                  {QStringLiteral("title"), title_edit->text()},
                                                  {QStringLiteral("msg"), msg}},
                                                 request_timeout_ms);
    if (reply.ok()) {
        show_custom_warning(QStringLiteral("문자내용이 저장되었습니다."));
        return;
    }
    if (reply.outcome != ServiceReply::Outcome::Refused)
        log_critical(QStringLiteral("[ERR] add_mymsg 실패 : ") + reply.error);
    // The message may be stored already: saving again could keep it twice.
    if (reply.outcome == ServiceReply::Outcome::Unknown)
        show_custom_warning(
            QStringLiteral("문자내용 저장 결과를 확인할 수 없습니다. 문자 보관함에서 저장 여부를 확인해 주세요."));
    else
        show_custom_warning(failure_text(reply, failed));
}
