#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>
#include <optional>

// Ordered form fields; values go out exactly as given (UTF-8, every reserved character encoded).
using FormFields = QVector<QPair<QString, QString>>;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct FilePart {
    QString field;        // form field name, e.g. "msgfile"
    QString path;         // file to send
    QString file_name;    // name announced in the part; the base name of path when empty
    QString content_type; // e.g. "application/json"
};

struct HttpReply {
    int status = 0;
    QByteArray body;
    HeaderList headers;
};

// A cookie-keeping HTTP client session. Calls are synchronous: on the GUI thread they spin a local
// event loop that keeps painting but discards mouse and key input; on a worker thread they block it.
// Any thread may use a session, one thread at a time. TLS verification is always on.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    using StopCheck = std::function<bool()>;

    // Returns the reply for every HTTP status; nullopt on a transport failure, with *error set.
    // timeout_ms is a deadline for the whole exchange: connection, upload and reply together.
    // A POST is sent once: nothing sends it again, also when its connection closes before the reply.
    // *outcome_unknown tells a failure after the request had begun to go out, which the service may
    // have carried out, from one where it cannot have (no connection, a file that cannot be read).
    // should_stop is asked every 100 ms; true abandons the exchange (nullopt): only for a request that
    // only reads, as the POST itself is not called back.
    // With on_data the body goes to it as it arrives, as with get, and the reply holds none; timeout_ms is
    // still a deadline for the whole exchange.
    using DataSink = std::function<bool(const QByteArray& chunk, qint64 received, qint64 total)>;
    std::optional<HttpReply> post_form(const QUrl& url, const FormFields& fields, const HeaderList& headers,
                                       int timeout_ms, QString* error, bool* outcome_unknown = nullptr,
                                       const StopCheck& should_stop = {}, const DataSink& on_data = {});
    std::optional<HttpReply> post_multipart(const QUrl& url, const FormFields& fields, const QVector<FilePart>& files,
                                            const HeaderList& headers, int timeout_ms, QString* error,
                                            bool* outcome_unknown = nullptr);

    // Streams the body to on_data as it arrives (total is -1 when unknown); on_data returning false aborts.
    // The returned reply then holds no body. should_stop is asked every 100 ms while the body is awaited,
    // so a stalled transfer can be given up without waiting for its time limit; true aborts.
    // A stream may take as long as it keeps coming: timeout_ms bounds the connection and each wait for data.
    // Without on_data, timeout_ms is a deadline as above.
    std::optional<HttpReply> get(const QUrl& url, const HeaderList& headers, int timeout_ms, QString* error,
                                 const DataSink& on_data = {}, const StopCheck& should_stop = {});

    // Redirects this session follows; by default any that does not go from https to http.
    void set_redirect_policy(QNetworkRequest::RedirectPolicy policy);

    QList<QNetworkCookie> cookies() const;
    // The value of the named cookie, or an empty array when the session holds none.
    QByteArray cookie_value(const QString& name) const;

private:
    struct Private;
    Private* d;
};
