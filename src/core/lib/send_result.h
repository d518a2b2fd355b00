#pragma once

#include <QJsonObject>
#include <QString>

// The service's answer to a send, as the send worker reports it.
struct SendResult {
    bool accepted = false; // `code` is the JSON number 200
    QString message;       // what the user is shown
};

// Reads a reply record: on acceptance the counts message (lines joined by "<br />"; a count the reply
// lacks or does not give as a whole number is left out), otherwise the service's `msg`.
SendResult read_send_result(const QJsonObject& result);
