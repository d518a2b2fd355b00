#pragma once

#include "lib/send_data.h"

#include <QJsonObject>
#include <QThread>
#include <QVariantMap>

#include <optional>

class HttpSession;

// The send worker: writes the gzip-compressed JSON of send_data to the send file, uploads it to
// sendsms.php on the given session and reports the service's reply; it touches no widget.
class MessageSenderThread : public QThread {
    Q_OBJECT
public:
    // session must outlive the thread and stay unused by others while it runs.
    MessageSenderThread(SendData send_data, HttpSession* session, const QVariantMap& user_data,
                        QObject* parent = nullptr);

signals:
    // One of the two per run: the reply object of an HTTP 200 with http_code added, or the failure's text.
    void finished(const QJsonObject& result);
    void error(const QString& message);

protected:
    void run() override;

private:
    std::optional<QString> save_payload_to_file(const QByteArray& payload, QString* error);
    void cleanup_file(const QString& path);
    // The reply record, or nullopt with *error set.
    std::optional<QJsonObject> exchange(const QString& path, QString* error);

    const SendData send_data_;
    HttpSession* session_;
    const QString usercode_;
};
