#include "lib/http_session.h"

#include "lib/tls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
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
        if (timeout_ms > 0)
            request.setTransferTimeout(timeout_ms);
        for (const auto& header : headers)
            request.setRawHeader(header.first, header.second);
        return request;
    }

    // Runs one request on a manager of the calling thread and waits for its end.
    template <typename Start>
    std::optional<HttpReply> run(const Start& start, int timeout_ms, QString* error, const DataSink& on_data = {},
                                 const StopCheck& should_stop = {})
    {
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
                if (code == QNetworkReply::OperationCanceledError)
                    *error = QStringLiteral("시간 초과 (%1초 동안 응답 없음) : %2")
                                 .arg(timeout_ms / 1000)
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
                                                int timeout_ms, QString* error)
{
    QNetworkRequest request = d->make_request(url, headers, timeout_ms);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = form_body(fields);
    return d->run([&](QNetworkAccessManager& manager) { return manager.post(request, body); }, timeout_ms, error);
}

std::optional<HttpReply> HttpSession::post_multipart(const QUrl& url, const FormFields& fields,
                                                     const QVector<FilePart>& files, const HeaderList& headers,
                                                     int timeout_ms, QString* error)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto& field : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted_header_value(field.first));
        part.setBody(field.second.toUtf8());
        multipart->append(part);
    }
    for (const FilePart& file : files) {
        auto* device = new QFile(file.path, multipart.get());
        if (!device->open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("%1 : %2").arg(device->errorString(), file.path);
            return std::nullopt;
        }
        const QString name = file.file_name.isEmpty() ? QFileInfo(file.path).fileName() : file.file_name;
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted_header_value(file.field) +
                                                     "; filename=" + quoted_header_value(name));
        if (!file.content_type.isEmpty())
            part.setRawHeader("Content-Type", file.content_type.toUtf8());
        part.setBodyDevice(device);
        multipart->append(part);
    }
    QNetworkRequest request = d->make_request(url, headers, timeout_ms);
    return d->run(
        [&](QNetworkAccessManager& manager) {
            QNetworkReply* reply = manager.post(request, multipart.get());
            multipart.release()->setParent(reply);
            return reply;
        },
        timeout_ms, error);
}

std::optional<HttpReply> HttpSession::get(const QUrl& url, const HeaderList& headers, int timeout_ms, QString* error,
                                          const DataSink& on_data, const StopCheck& should_stop)
{
    const QNetworkRequest request = d->make_request(url, headers, timeout_ms);
    return d->run([&](QNetworkAccessManager& manager) { return manager.get(request); }, timeout_ms, error, on_data,
                  should_stop);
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
