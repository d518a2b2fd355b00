#pragma once

#include "lib/http_session.h"

#include <QJsonObject>
#include <QString>

// No data call may hold the client for ever; login and balance wait as long.
constexpr int kServiceCallTimeoutMs = 30 * 1000;

// One data call's reply as the client judges it: a success only with HTTP status 200, a JSON object as
// body and `code` 200 (a number, as the service writes it).
struct ServiceReply {
    enum class Outcome {
        Ok,        // status 200, JSON object, code 200
        Refused,   // status 200, JSON object, another code
        HttpError, // another status with a JSON object as body
        NotJson,   // a body that is not a JSON object, whatever the status
        NoReply,   // no connection, or a failure before the request went out
        Unknown,   // the request went out and no reply came: the service may have carried it out
    };
    Outcome outcome = Outcome::NoReply;
    int status = 0;
    QJsonObject object; // the body, when it is a JSON object
    QString error;      // what went wrong, for the log

    bool ok() const { return outcome == Outcome::Ok; }
    // The service's own `msg`, trimmed; "" when it gave none.
    QString message() const;
};

// A form POST to HOME_URL + path with the service's User-Agent, judged as above.
ServiceReply post_service_call(HttpSession& session, const QString& path, const FormFields& fields,
                               int timeout_ms = kServiceCallTimeoutMs);
// The same as a multipart POST carrying files.
ServiceReply post_service_upload(HttpSession& session, const QString& path, const FormFields& fields,
                                 const QVector<FilePart>& files, int timeout_ms = kServiceCallTimeoutMs);

// Text from the service for a rich-text box: markup shown as typed, each line break a "<br />".
QString rich_text_lines(const QString& text);
