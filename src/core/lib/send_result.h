#pragma once

#include <QJsonObject>
#include <QString>

// The service's answer to a send, as the send worker reports it.
struct SendResult {
    bool accepted = false; // `code` is the JSON number 200
    // `code` names another outcome than 200, as a number or as text: the service surely kept nothing. A
    // reply without a code, or with 200 written as text, may follow a stored job.
    bool clear_refusal = false;
    QString message; // what the user is shown
};

// Reads a reply record: on acceptance the counts message (lines joined by "<br />"; a count the reply
// lacks or does not give as a whole number is left out), otherwise the service's `msg`.
SendResult read_send_result(const QJsonObject& result);
