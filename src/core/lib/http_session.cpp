#include "lib/http_session.h"

#include "lib/time_limit.h"
#include "lib/tls.h"
#include "lib/upload_body.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

constexpr qint64 kStreamBufferBytes = 1024 * 1024;

// Opens the protected whole-jar access that a session needs to carry cookies between calls.
class SessionJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

// Errors Qt raises for an HTTP status (4xx/5xx): the caller still gets the reply.
bool is_http_status_error(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

QByteArray form_body(const FormFields& fields)
{
    // Every byte outside the unreserved set is escaped; QUrlQuery would leave "+" as is.
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(field.first);
        body += '=';
        body += QUrl::toPercentEncoding(field.second);
    }
    return body;
}

QByteArray quoted_header_value(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\");
    out.replace('"', "\\\"");
    out.replace('\r', ' ');
    out.replace('\n', ' ');
    return '"' + out + '"';
}

QByteArray random_hex(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    for (char& c : out)
        c = char(QRandomGenerator::global()->bounded(256));
    return out.toHex();
}

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// While the GUI thread waits, mouse and key input is thrown away rather than held back: held-back input
// would act once the reply is in, so three impatient clicks would become three requests. Only input for
// this wait's own loop is dropped; a dialog opened from within the wait runs a deeper loop and gets its own.
class InputDiscarder : public QObject {
public:
    InputDiscarder() : level_(QThread::currentThread()->loopLevel() + 1)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputDiscarder() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        return is_user_input(event->type()) && QThread::currentThread()->loopLevel() == level_;
    }

private:
    const int level_;
};

bool on_gui_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

struct HttpSession::Private {
    QList<QNetworkCookie> cookies;
    QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::NoLessSafeRedirectPolicy;

    QNetworkRequest make_request(const QUrl& url, const HeaderList& headers, int timeout_ms) const
    {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls::client_configuration());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
        // A limit on silence: for a stream the limit itself, otherwise a back-stop behind run's deadline.
        const int limit_ms = effective_time_limit_ms(timeout_ms);
        if (limit_ms > 0)
            request.setTransferTimeout(limit_ms);
        for (const auto& header : headers)
            request.setRawHeader(header.first, header.second);
        return request;
    }

    // A POST whose body the network stack cannot rewind, so that it never sends the request a second time
    // (see UploadBody). When it fails after a byte of the body went out, the service may have done the work.
    std::optional<HttpReply> post(QNetworkRequest request, UploadBody& body, int timeout_ms, QString* error,
                                  bool* outcome_unknown, const StopCheck& should_stop = {},
                                  const DataSink& on_data = {})
    {
        if (outcome_unknown)
            *outcome_unknown = false;
        if (!body.open_for_upload()) {
            if (error)
                *error = body.errorString();
            return std::nullopt;
        }
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.length());
        // With a known length Qt reads the body as it sends it instead of copying it first into a buffer
        // that it could rewind.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        bool resend_refused = false;
        std::optional<HttpReply> reply = run(
            [&](QNetworkAccessManager& manager) {
                QNetworkReply* started = manager.post(request, &body);
                QObject::connect(started, &QNetworkReply::errorOccurred, started,
                                 [&resend_refused](QNetworkReply::NetworkError code) {
                                     resend_refused = resend_refused || code == QNetworkReply::ContentReSendError;
                                 });
                return started;
            },
            timeout_ms, error, on_data, should_stop, true);
        if (!reply) {
            if (resend_refused && error)
                *error = QStringLiteral("요청을 보낸 뒤 서버가 응답 없이 연결을 끊었습니다");
            if (outcome_unknown)
                *outcome_unknown = body.handed_out();
        }
        return reply;
    }

    // Runs one request on a manager of the calling thread and waits for its end. Unless limited by silence
    // only (the installer download), the limit is a deadline for the whole exchange, from before the
    // connection to the reply's last byte, so a server that trickles cannot stretch it.
    template <typename Start>
    std::optional<HttpReply> run(const Start& start, int timeout_ms, QString* error, const DataSink& on_data,
                                 const StopCheck& should_stop, bool whole_deadline)
    {
        const int limit_ms = effective_time_limit_ms(timeout_ms);
        QElapsedTimer since_start;
        since_start.start();
        QNetworkAccessManager manager;
        auto* jar = new SessionJar;
        jar->setAllCookies(cookies);
        manager.setCookieJar(jar);

        QNetworkReply* reply = start(manager);
        // A stream is taken as it comes: a server faster than the sink must not fill memory with the rest.
        if (on_data)
            reply->setReadBufferSize(kStreamBufferBytes);
        QEventLoop loop;
        bool sink_refused = false;
        qint64 received = 0;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (on_data) {
            QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
                const QByteArray chunk = reply->readAll();
                received += chunk.size();
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                const qint64 total = length.isValid() ? length.toLongLong() : -1;
                if (!sink_refused && !on_data(chunk, received, total)) {
                    sink_refused = true;
                    reply->abort();
                }
            });
        }
        QTimer stop_poll;
        if (should_stop) {
            QObject::connect(&stop_poll, &QTimer::timeout, &loop, [&] {
                if (!sink_refused && should_stop()) {
                    sink_refused = true;
                    reply->abort();
                }
            });
            stop_poll.start(100);
        }
        bool deadline_passed = false;
        QTimer deadline;
        if (whole_deadline && limit_ms > 0) {
            deadline.setSingleShot(true);
            // A coarse timer may end a ten-minute upload half a minute off.
            deadline.setTimerType(Qt::PreciseTimer);
            QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
                deadline_passed = true;
                reply->abort();
            });
            deadline.start(int(qMax<qint64>(0, limit_ms - since_start.elapsed())));
        }
        if (!reply->isFinished()) {
            // Painting and timers go on (the busy overlay animates); keyboard and mouse do nothing.
            std::unique_ptr<InputDiscarder> discarder;
            if (on_gui_thread())
                discarder = std::make_unique<InputDiscarder>();
            loop.exec();
        }

        cookies = jar->allCookies();
        const QNetworkReply::NetworkError code = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (sink_refused) {
            if (error)
                *error = QStringLiteral("다운로드 중단");
            return std::nullopt;
        }
        if (code != QNetworkReply::NoError && !(status.isValid() && is_http_status_error(code))) {
            if (error) {
                if (deadline_passed || code == QNetworkReply::OperationCanceledError)
                    *error = QStringLiteral("시간 초과 (%1초 동안 응답 없음) : %2")
                                 .arg(limit_ms / 1000)
                                 .arg(reply->url().toDisplayString());
                else
                    *error = reply->errorString();
            }
            return std::nullopt;
        }
        HttpReply out;
        out.status = status.toInt();
        if (!on_data)
            out.body = reply->readAll();
        else if (reply->bytesAvailable() > 0) {
            const QByteArray rest = reply->readAll();
            received += rest.size();
            on_data(rest, received, received);
        }
        for (const auto& pair : reply->rawHeaderPairs())
            out.headers.append(pair);
        return out;
    }
};

HttpSession::HttpSession() : d(new Private) {}

HttpSession::~HttpSession()
{
    delete d;
}

std::optional<HttpReply> HttpSession::post_form(const QUrl& url, const FormFields& fields, const HeaderList& headers,
                                                int timeout_ms, QString* error, bool* outcome_unknown,
                                                const StopCheck& should_stop, const DataSink& on_data)
{
    QNetworkRequest request = d->make_request(url, headers, timeout_ms);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    UploadBody body;
    body.append(form_body(fields));
    return d->post(request, body, timeout_ms, error, outcome_unknown, should_stop, on_data);
}

std::optional<HttpReply> HttpSession::post_multipart(const QUrl& url, const FormFields& fields,
                                                     const QVector<FilePart>& files, const HeaderList& headers,
                                                     int timeout_ms, QString* error, bool* outcome_unknown)
{
    if (outcome_unknown)
        *outcome_unknown = false;
    const QByteArray boundary = "tevano-" + random_hex(24);
    const QByteArray dash = "--" + boundary;
    UploadBody body;
    for (const auto& field : fields) {
        body.append(dash + "\r\nContent-Disposition: form-data; name=" + quoted_header_value(field.first) + "\r\n\r\n" +
                    field.second.toUtf8() + "\r\n");
    }
    for (const FilePart& file : files) {
        const QString name = file.file_name.isEmpty() ? QFileInfo(file.path).fileName() : file.file_name;
        QByteArray head = dash + "\r\nContent-Disposition: form-data; name=" + quoted_header_value(file.field) +
                          "; filename=" + quoted_header_value(name) + "\r\n";
        if (!file.content_type.isEmpty())
            head += "Content-Type: " + file.content_type.toUtf8() + "\r\n";
        body.append(head + "\r\n");
        if (!body.append_file(file.path, error))
            return std::nullopt;
        body.append("\r\n");
    }
    body.append(dash + "--\r\n");
    QNetworkRequest request = d->make_request(url, headers, timeout_ms);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=\"" + boundary + '"');
    request.setRawHeader("MIME-Version", "1.0");
    return d->post(request, body, timeout_ms, error, outcome_unknown);
}

std::optional<HttpReply> HttpSession::get(const QUrl& url, const HeaderList& headers, int timeout_ms, QString* error,
                                          const DataSink& on_data, const StopCheck& should_stop)
{
    const QNetworkRequest request = d->make_request(url, headers, timeout_ms);
    return d->run([&](QNetworkAccessManager& manager) { return manager.get(request); }, timeout_ms, error, on_data,
                  should_stop, !on_data);
}

void HttpSession::set_redirect_policy(QNetworkRequest::RedirectPolicy policy)
{
    d->redirects = policy;
}

QList<QNetworkCookie> HttpSession::cookies() const
{
    return d->cookies;
}

QByteArray HttpSession::cookie_value(const QString& name) const
{
    const QByteArray key = name.toUtf8();
    for (const QNetworkCookie& cookie : d->cookies) {
        if (cookie.name() == key)
            return cookie.value();
    }
    return {};
}
