/*
 * Sends one job in a single pass of run(): the data is compressed, written to a file and posted
 * with it, and the file is removed before one signal tells the outcome. The compressing, saving
 * and exchange steps return an empty optional and fill the shared failure text when they fail,
 * which decides the signal. The reached flag is atomic, so another thread may read it while the
 * run goes on.
 */
#include "lib/thread/message_sender_thread.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "lib/func.h"
#include "lib/send_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

MessageSenderThread::MessageSenderThread(SendData send_data, HttpSession* session, const QVariantMap& user_data,
                                         QObject* parent)
    : QThread(parent), send_data_(std::move(send_data)), session_(session),
      usercode_(user_data.value(QStringLiteral("usercode")).toString())
{
}

void MessageSenderThread::run()
{
    QString failure;
    const std::optional<QByteArray> payload = gzip_send_data(send_data_, &failure);
    if (!payload) {
        emit error(failure);
        return;
    }
    const std::optional<QString> path = save_payload_to_file(*payload, &failure);
    if (!path) {
        emit error(failure);
        return;
    }
    // Stays false unless the exchange finds that the upload had gone out without a reply; it
    // matters only when there is no result.
    bool unknown = false;
    const std::optional<QJsonObject> result = exchange(*path, &failure, &unknown);
    // The file holds every recipient's name and number and nothing reads it again: it goes whatever
    // the outcome, and before the outcome is told, so no later look finds it.
    cleanup_file(*path);
    if (result)
        emit finished(*result);
    else if (unknown)
        emit outcome_unknown(failure);
    else
        emit error(failure);
}

std::optional<QString> MessageSenderThread::save_payload_to_file(const QByteArray& payload, QString* error)
{
    const QString dir = get_appdata_dir(QStringLiteral("tempdata"));
    log_debug(QStringLiteral("save_dir : ") + QDir::toNativeSeparators(dir));
    return write_send_file(dir, send_file_name(usercode_, QDateTime::currentDateTime()), payload, error);
}

// A failed removal is only logged, so the job's own outcome is still reported.
void MessageSenderThread::cleanup_file(const QString& path)
{
    QFile file(path);
    if (file.remove())
        log_debug(QStringLiteral("문자발송 파일 삭제 완료: ") + QDir::toNativeSeparators(path));
    else
        log_error(
            QStringLiteral("문자발송 파일 삭제 오류: %1 %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

std::optional<QJsonObject> MessageSenderThread::exchange(const QString& path, QString* error, bool* unknown)
{
    const FormFields payload{{QStringLiteral("mode"), QStringLiteral("send")},
                             {QStringLiteral("datamode"), QStringLiteral("zip")},
                             {QStringLiteral("usercode"), usercode_}};
    QString transport;
    // The session's network objects are made inside this call, on this thread.
    const std::optional<HttpReply> reply =
        http_post_taranfer(*session_, HOME_URL + QStringLiteral("/flatformconn/sendsms.php"), payload, path,
                           kSendTimeoutMs, &transport, unknown);
    // With unknown set the transport's text passes unchanged, since a "cannot connect" prefix
    // would be untrue once the upload had gone out.
    if (!reply) {
        *error = *unknown ? transport : QStringLiteral("서버에 연결할 수 없습니다 : ") + transport;
        return std::nullopt;
    }
    // Set before the status is checked, so a reply of 500 counts as reached although it ends in
    // error().
    reached_service_ = true;
    if (reply->status != 200) {
        *error = QStringLiteral("발송이 실패하였습니다.error_code : %1").arg(reply->status);
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->body, &parse);
    // A bare array is valid JSON too, but finished() carries an object, so it is refused here.
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("서버 응답을 읽을 수 없습니다 (JSON 형식이 아닙니다)");
        return std::nullopt;
    }
    QJsonObject result = doc.object();
    // insert() replaces an http_code the reply may already hold.
    result.insert(QStringLiteral("http_code"), 200);
    return result;
}
