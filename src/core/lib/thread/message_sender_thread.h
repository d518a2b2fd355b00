#pragma once

#include "lib/send_data.h"

#include <QJsonObject>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <optional>

class HttpSession;

// The upload's deadline, from the connection to the reply's end: a large job uploads for a long time on a
// slow line.
constexpr int kSendTimeoutMs = 600 * 1000;

// The send worker: writes the gzip-compressed JSON of send_data to the send file, uploads it to
// sendsms.php on the given session and reports the service's reply; it touches no widget.
class MessageSenderThread : public QThread {
    Q_OBJECT
public:
    // session must outlive the thread and stay unused by others while it runs.
    MessageSenderThread(SendData send_data, HttpSession* session, const QVariantMap& user_data,
                        QObject* parent = nullptr);

    // Whether the service answered at all (any HTTP status): an error after that may follow a stored job.
    // Set before the outcome is emitted.
    bool reached_service() const { return reached_service_; }

signals:
    // One of the three per run: the reply object of an HTTP 200 with http_code added, the failure's text,
    // or, when the upload had gone out and no reply came, the transport's text: the job may have been
    // stored and charged, and only the service's history can tell.
    void finished(const QJsonObject& result);
    void error(const QString& message);
    void outcome_unknown(const QString& detail);

protected:
    void run() override;

private:
    std::optional<QString> save_payload_to_file(const QByteArray& payload, QString* error);
    void cleanup_file(const QString& path);
    // The reply record, or nullopt with *error set and *unknown telling whether the upload had gone out.
    std::optional<QJsonObject> exchange(const QString& path, QString* error, bool* unknown);

    const SendData send_data_;
    HttpSession* session_;
    const QString usercode_;
    std::atomic<bool> reached_service_{false};
};
