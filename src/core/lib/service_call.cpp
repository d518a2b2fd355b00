/*
 * Sends form and multipart requests to the service and sorts each result into one ServiceReply
 * outcome. Both post functions let the HttpSession fill the error text and the unknown flag, then
 * hand everything to judged, so the two kinds of call follow the same rules. rich_text_lines
 * stands apart and prepares service text for display.
 */
#include "lib/service_call.h"

#include "config/cfg.h"
#include "lib/func.h"

#include <QJsonDocument>
#include <QJsonValue>

QString ServiceReply::message() const
{
    // A `msg` that is not a string counts as none.
    const QJsonValue msg = object.value(QStringLiteral("msg"));
    return msg.isString() ? msg.toString().trimmed() : QString();
}

namespace {

ServiceReply judged(const std::optional<HttpReply>& reply, const QString& error, bool outcome_unknown)
{
    ServiceReply out;
    if (!reply) {
        // Only this flag separates a request that may have been carried out from one that never
        // went out, which matters before sending again.
        out.outcome = outcome_unknown ? ServiceReply::Outcome::Unknown : ServiceReply::Outcome::NoReply;
        out.error = error;
        return out;
    }
    out.status = reply->status;
    QJsonParseError parse_error{};
    // The body is parsed before the status is looked at, so an error status with a JSON object
    // still leaves `object` filled and message() usable. An unreadable body is NotJson even with
    // status 200.
    const QJsonDocument doc = QJsonDocument::fromJson(reply->body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject()) {
        out.outcome = ServiceReply::Outcome::NotJson;
        out.error = QStringLiteral("HTTP %1, %2")
                        .arg(reply->status)
                        .arg(parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                           : QStringLiteral("not a JSON object"));
        return out;
    }
    out.object = doc.object();
    if (reply->status != 200) {
        out.outcome = ServiceReply::Outcome::HttpError;
        out.error = QStringLiteral("HTTP %1").arg(reply->status);
        return out;
    }
    const QJsonValue code = out.object.value(QStringLiteral("code"));
    // The text "200" is not a number and ends as Refused. A reply without `code` does too, logged
    // as "code missing".
    if (!code.isDouble() || code.toDouble() != 200) {
        out.outcome = ServiceReply::Outcome::Refused;
        out.error =
            QStringLiteral("code ") + (code.isUndefined() ? QStringLiteral("missing") : code.toVariant().toString());
        return out;
    }
    out.outcome = ServiceReply::Outcome::Ok;
    return out;
}

} // namespace

ServiceReply post_service_call(HttpSession& session, const QString& path, const FormFields& fields, int timeout_ms)
{
    QString error;
    // Starts as false, so a failure the session does not flag is judged NoReply.
    bool unknown = false;
    const auto reply =
        session.post_form(QUrl(HOME_URL + path), fields, service_headers(), timeout_ms, &error, &unknown);
    return judged(reply, error, unknown);
}

ServiceReply post_service_upload(HttpSession& session, const QString& path, const FormFields& fields,
                                 const QVector<FilePart>& files, int timeout_ms)
{
    QString error;
    bool unknown = false;
    const auto reply =
        session.post_multipart(QUrl(HOME_URL + path), fields, files, service_headers(), timeout_ms, &error, &unknown);
    return judged(reply, error, unknown);
}

QString rich_text_lines(const QString& text)
{
    // Escaping comes first, or the "<br />" added below would be escaped as well.
    QString out = text.toHtmlEscaped();
    // The pair is folded before the lone "\r"; otherwise "a\r\nb" would get two breaks instead of
    // one.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
}
