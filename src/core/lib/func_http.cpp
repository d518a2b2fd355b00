/*
 * Sends the program's form POSTs through an HttpSession with the shared User-Agent header, and
 * logs transport failures in one place.
 */
#include "lib/func.h"

#include "config/cfg.h"
#include "config/logger.h"

#include <QFileInfo>

HeaderList service_headers()
{
    return {{QByteArrayLiteral("User-Agent"), USER_AGENT.toUtf8()}};
}

std::optional<HttpReply> http_post_taranfer(HttpSession& session, const QString& url, const FormFields& payload,
                                            const QString& filepath, int timeout_ms, QString* error_out,
                                            bool* outcome_unknown, const HttpSession::StopCheck& should_stop,
                                            const HttpSession::DataSink& on_data)
{
    const HeaderList headers = service_headers();
    QString error;
    std::optional<HttpReply> reply;
    // An empty filepath selects the plain form. The multipart call has no parameters for
    // should_stop and on_data, so they have no effect on an upload.
    if (filepath.isEmpty()) {
        reply =
            session.post_form(QUrl(url), payload, headers, timeout_ms, &error, outcome_unknown, should_stop, on_data);
    } else {
        const FilePart file{QStringLiteral("msgfile"), filepath, QFileInfo(filepath).fileName(),
                            QStringLiteral("application/json")};
        reply = session.post_multipart(QUrl(url), payload, {file}, headers, timeout_ms, &error, outcome_unknown);
    }
    // A stop the caller asked for is no failure of the exchange.
    if (!reply && !(should_stop && should_stop())) {
        // The local error is filled whether or not the caller passed error_out, so the log has the
        // reason. On success or a requested stop, *error_out is left untouched.
        log_error(QStringLiteral("http_post_taranfer 오류 : ") + error);
        if (error_out)
            *error_out = error;
    }
    return reply;
}
