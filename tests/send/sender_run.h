#pragma once

#include "lib/thread/message_sender_thread.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What one run of the send worker reported.
struct SenderReport {
    int reports = 0; // finished, error and outcome_unknown signals together
    std::optional<QJsonObject> result;
    QString error;
    std::optional<QString> unknown; // the detail of outcome_unknown
};

// Runs a MessageSenderThread to its end while this thread's event loop turns; timer_ticks counts
// the ticks of a 50 ms timer on this thread meanwhile.
SenderReport run_sender(const SendData& data, HttpSession& session, const QString& usercode,
                        int* timer_ticks = nullptr);

// The files left in the application-data folder "tempdata".
QStringList tempdata_files();
