// The HTTP session and http_post_taranfer against the local service.
#include "devserver_client.h"
#include "log_capture.h"
#include "test_support.h"

#include "lib/func.h"
#include "lib/http_session.h"
#include "lib/tls.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

const HeaderList kUserAgent{{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Tevano PC")}};

// A port on loopback where nothing listens.
int dead_port()
{
    // Port 0 lets the system pick a free port. Once the server is closed that number has no
    // listener, so a connection to it is refused quickly instead of running into a timeout.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

// An HTTPS server on loopback with a certificate the client does not trust.
class UntrustedServer : public QTcpServer {
public:
    UntrustedServer()
    {
        QFile cert(test_data_path(QStringLiteral("tls/other_leaf.pem")));
        QFile key(test_data_path(QStringLiteral("tls/other_leaf.key")));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        cert_ = QSslCertificate(&cert, QSsl::Pem);
        key_ = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        listen(QHostAddress::LocalHost, 0);
    }
    // Tells a refused certificate apart from a connection that never got as far as TLS; without
    // it, any failure to connect would pass the test.
    bool handshake_attempted = false;

protected:
    // Runs from the event loop of the thread that owns the server. The test makes its call on that
    // same thread, so this is reached because the call keeps events going while it waits.
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        // Certificate and key have to be in place before startServerEncryption, as the handshake
        // presents them to the client.
        socket->setLocalCertificate(cert_);
        socket->setPrivateKey(key_);
        handshake_attempted = true;
        socket->startServerEncryption();
    }

private:
    QSslCertificate cert_;
    QSslKey key_;
};

// Counts the paint events that reach the widget, to show whether the window is still redrawn
// during a call.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class TestHttpSession : public QObject {
    Q_OBJECT

private:
    DevServerClient server;
    DevAccount account;

    QUrl url(const QString& path) const { return QUrl(server.home_url() + path); }
    // The usercode marks a request as this account's. The journal lookups and the injected faults
    // are both narrowed by it, so a form without it would be missed by last_request.
    FormFields member_fields() const
    {
        return {{QStringLiteral("mode"), QStringLiteral("info")}, {QStringLiteral("usercode"), account.usercode}};
    }
    // Looks at the journal entries written after mark. With no entry it returns an empty object,
    // so the caller's field comparison fails with a readable message instead of last() being
    // called on an empty list.
    QJsonObject last_request(const QString& path, qint64 mark) const
    {
        const auto entries = server.requests(path, mark, account.usercode);
        return entries.isEmpty() ? QJsonObject() : entries.last();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.available(), qPrintable(server.missing()));
        REQUIRE_ACCOUNT(made, server.create_account());
        account = made;
    }

    // The rows hold the characters that form encoding gives a meaning: a plus stands for a blank,
    // & and = separate fields, and % starts an escape. "%41" has to arrive as those three
    // characters and not as "A".
    void form_values_arrive_as_typed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addRow("korean") << QStringLiteral("테바노 문자 발송");
        QTest::addRow("plus") << QStringLiteral("a+b ++");
        QTest::addRow("ampersand and equals") << QStringLiteral("x&y=z&");
        QTest::addRow("percent") << QStringLiteral("100% %41");
        QTest::addRow("surrounding blanks") << QStringLiteral("  both  ");
        QTest::addRow("line breaks") << QStringLiteral("줄\r\n바꿈\n끝");
        QTest::addRow("empty") << QString();
    }
    void form_values_arrive_as_typed()
    {
        QFETCH(QString, value);
        HttpSession session;
        FormFields fields = member_fields();
        fields.append({QStringLiteral("probe"), value});
        // Taken just before the call, so that last_request cannot pick up an entry from an earlier
        // row.
        const qint64 mark = server.journal_mark();
        QString error;
        const auto reply =
            session.post_form(url(QStringLiteral("/flatformconn/member.php")), fields, kUserAgent, 10000, &error);
        QVERIFY2(reply, qPrintable(error));
        QCOMPARE(reply->status, 200);
        const QJsonObject entry = last_request(QStringLiteral("/flatformconn/member.php"), mark);
        QCOMPARE(form_field(entry, QStringLiteral("probe")), value);
        // The whole header value is compared, so an added charset parameter would fail here.
        QCOMPARE(entry.value(QLatin1String("content_type")).toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
    }

    // An HTTP status, 404 and 500 included, is a result the caller gets to see with its body. The
    // empty optional is kept for calls that got no complete reply.
    void every_status_is_a_reply_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addRow("ok") << QStringLiteral("/flatformconn/member.php") << QString() << 200;
        QTest::addRow("server error") << QStringLiteral("/flatformconn/sendphone.php") << QStringLiteral("http500")
                                      << 500;
        QTest::addRow("not found") << QStringLiteral("/flatformconn/nothing-here.php") << QString() << 404;
    }
    void every_status_is_a_reply()
    {
        QFETCH(QString, path);
        QFETCH(QString, fault);
        QFETCH(int, status);
        if (!fault.isEmpty())
            QVERIFY2(server.set_fault(path, fault, account.usercode), qPrintable(server.last_error()));
        HttpSession session;
        QString error;
        const auto reply = session.post_form(url(path), member_fields(), kUserAgent, 10000, &error);
        // The fault is removed before the checks, because a failed check returns at once and would
        // leave the service answering with errors in later tests.
        if (!fault.isEmpty())
            server.clear_faults(path, account.usercode);
        QVERIFY2(reply, qPrintable(error));
        QCOMPARE(reply->status, status);
        QVERIFY(!reply->body.isEmpty());
    }

    void transfer_timeout_is_a_failure()
    {
        const QString path = QStringLiteral("/flatformconn/sendphone.php");
        // The reply is held back for 3000 ms and the call may take 500 ms, so the limit ends it
        // well before an answer could come.
        QVERIFY(server.set_fault(path, QStringLiteral("delay"), account.usercode, 3000));
        HttpSession session;
        QString error;
        const auto reply = session.post_form(url(path), member_fields(), kUserAgent, 500, &error);
        server.clear_faults(path, account.usercode);
        QVERIFY(!reply);
        QVERIFY2(error.contains(QStringLiteral("시간 초과")), qPrintable(error));
    }

    // A server that trickles its reply: a byte every 150 ms, never a silence as long as the 1 s limit. A call
    // ends at its limit, measured from its start, however steadily the bytes come, also one whose reply is
    // taken as it arrives. A stream (the installer download) is limited only by silence, so the same trickle
    // arrives whole.
    void limit_is_a_deadline_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("form") << "form";
        QTest::addRow("form taken as it arrives") << "form as it arrives";
        QTest::addRow("multipart") << "multipart";
        QTest::addRow("stream") << "stream";
    }
    void limit_is_a_deadline()
    {
        QFETCH(QString, kind);
        const bool stream = kind == QLatin1String("stream");
        const QString path =
            stream ? QStringLiteral("/appweb2/keepalive.php") : QStringLiteral("/flatformconn/sendphone.php");
        const QUrl target = stream
                                ? QUrl(server.home_url() + path +
                                       QStringLiteral("?usercode=%1&userid=%2").arg(account.usercode, account.userid))
                                : url(path);
        constexpr int kLimitMs = 1000;
        HttpSession session;
        QString error;
        // The page is the signed-in member's.
        const FormFields login{{QStringLiteral("mode"), QStringLiteral("login")},
                               {QStringLiteral("userid"), account.userid},
                               {QStringLiteral("userpw"), account.password}};
        QVERIFY2(session.post_form(url(QStringLiteral("/flatformconn/login.php")), login, kUserAgent, 10000, &error),
                 qPrintable(error));
        QByteArray streamed;
        // Collects the body for the two kinds that take it as it arrives; in the other kinds
        // streamed stays empty.
        const HttpSession::DataSink sink = [&](const QByteArray& chunk, qint64, qint64) {
            streamed += chunk;
            return true;
        };
        // The stream's page is longer than a call's reply: its bytes come quicker, the whole still past the limit.
        std::optional<HttpReply> plain = stream ? session.get(target, kUserAgent, 10000, &error)
                                                : session.post_form(target, member_fields(), kUserAgent, 10000, &error);
        QVERIFY2(plain, qPrintable(error));
        // The stream's gap spreads about three limits over the page: 500 bytes give 3000 / 500 = 6
        // ms a byte, 3 s in all. A page of more than 3000 bytes would divide down to 0, so the gap
        // is kept at 1 ms or more.
        const int gap_ms = stream ? qMax(1, 3 * kLimitMs / int(plain->body.size())) : 150;
        // Checks the premise of the test: at this pace the whole reply must take more than twice
        // the limit. At 150 ms a byte that needs at least 14 bytes, since 14 * 150 = 2100 ms but
        // 13 * 150 = 1950 ms. A shorter reply might finish in time and prove nothing.
        QVERIFY2(plain->body.size() * gap_ms > 2 * kLimitMs, qPrintable(QString::number(plain->body.size())));
        QVERIFY(server.set_fault(path, QStringLiteral("trickle"), account.usercode, gap_ms));

        std::optional<HttpReply> reply;
        if (kind == QLatin1String("form")) {
            reply = session.post_form(target, member_fields(), kUserAgent, kLimitMs, &error);
        } else if (kind == QLatin1String("form as it arrives")) {
            reply = session.post_form(target, member_fields(), kUserAgent, kLimitMs, &error, nullptr, {}, sink);
            // Bytes did come in before the deadline, so this row fails by the total time and not
            // by silence.
            QVERIFY(!streamed.isEmpty());
        } else if (kind == QLatin1String("multipart")) {
            QTemporaryDir dir;
            const QString file_path = dir.filePath(QStringLiteral("part.json"));
            write_test_file(file_path, QByteArray(2000, 'x'));
            const FilePart part{QStringLiteral("msgfile"), file_path, QString(), QStringLiteral("application/json")};
            reply = session.post_multipart(target, member_fields(), {part}, kUserAgent, kLimitMs, &error);
        } else {
            reply = session.get(target, kUserAgent, kLimitMs, &error, sink);
        }
        // Cleared before the checks below, which may leave the function early.
        server.clear_faults(path, account.usercode);
        if (stream) {
            QVERIFY2(reply, qPrintable(error));
            QCOMPARE(reply->status, 200);
            // Compared byte for byte with the untroubled fetch: a stream that was cut off, or that
            // lost or doubled a chunk, fails here.
            QCOMPARE(streamed, plain->body);
        } else {
            // When the check holds there is no reply, so the message has to test for one before
            // asking for its size.
            QVERIFY2(!reply, qPrintable(QString::number(reply ? reply->body.size() : 0)));
            // The text gives the limit in seconds: 1000 ms becomes 1초.
            QVERIFY2(error.startsWith(QStringLiteral("시간 초과 (1초 동안 응답 없음) : ")), qPrintable(error));
        }
    }

    void dead_server_is_a_failure()
    {
        // A refused connection must end as an empty reply with an error text, unlike the error
        // statuses, which are replies.
        HttpSession session;
        QString error;
        const auto reply = session.post_form(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(dead_port())),
                                             member_fields(), kUserAgent, 5000, &error);
        QVERIFY(!reply);
        QVERIFY(!error.isEmpty());
    }

    void untrusted_certificate_is_refused()
    {
        UntrustedServer untrusted;
        QVERIFY(untrusted.isListening());
        HttpSession session;
        QString error;
        const auto reply = session.post_form(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(untrusted.serverPort())),
                                             member_fields(), kUserAgent, 5000, &error);
        // Proves that the client reached the server and TLS began, so the missing reply below is
        // due to the handshake and not to a dead port.
        QVERIFY(untrusted.handshake_attempted);
        QVERIFY(!reply);
        QVERIFY(!error.isEmpty());
    }

    void cookies_stay_with_their_session()
    {
        // Two sessions side by side in one process: signing in through the first must leave the
        // second without a cookie, both in its own store and in what it sends.
        HttpSession signed_in;
        HttpSession other;
        QString error;
        const FormFields login{{QStringLiteral("mode"), QStringLiteral("login")},
                               {QStringLiteral("userid"), account.userid},
                               {QStringLiteral("userpw"), account.password}};
        auto reply =
            signed_in.post_form(url(QStringLiteral("/flatformconn/login.php")), login, kUserAgent, 10000, &error);
        QVERIFY2(reply, qPrintable(error));
        QVERIFY(!signed_in.cookie_value(QStringLiteral("PHPSESSID")).isEmpty());
        QVERIFY(other.cookie_value(QStringLiteral("PHPSESSID")).isEmpty());

        const QString path = QStringLiteral("/flatformconn/member.php");
        const qint64 mark = server.journal_mark();
        QVERIFY(signed_in.post_form(url(path), member_fields(), kUserAgent, 10000, &error));
        // The journal lists the cookies by name, and the array is compared as a whole, so an
        // additional cookie would fail too.
        QCOMPARE(last_request(path, mark).value(QLatin1String("cookies")).toArray(),
                 QJsonArray{QStringLiteral("PHPSESSID")});

        // A second mark keeps the signed-in request above out of the lookup; otherwise a request
        // that never arrived could be mistaken for it.
        const qint64 mark2 = server.journal_mark();
        QVERIFY(other.post_form(url(path), member_fields(), kUserAgent, 10000, &error));
        QCOMPARE(last_request(path, mark2).value(QLatin1String("cookies")).toArray(), QJsonArray());
    }

    void session_moves_between_threads()
    {
        // Signed in on the GUI thread, then used by a worker, as the send worker does.
        HttpSession session;
        QString error;
        const FormFields login{{QStringLiteral("mode"), QStringLiteral("login")},
                               {QStringLiteral("userid"), account.userid},
                               {QStringLiteral("userpw"), account.password}};
        QVERIFY(session.post_form(url(QStringLiteral("/flatformconn/login.php")), login, kUserAgent, 10000, &error));

        const QString path = QStringLiteral("/flatformconn/member.php");
        const qint64 mark = server.journal_mark();
        int status = 0;
        // The worker writes to an error string of its own, and its status starts at 0 and becomes
        // -1 without a reply, so neither a thread that did not run nor a failed call can look like
        // 200.
        QString worker_error;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            const auto reply = session.post_form(url(path), member_fields(), kUserAgent, 10000, &worker_error);
            status = reply ? reply->status : -1;
        }));
        worker->start();
        // This wait blocks the GUI thread without running its event loop, so the session must be
        // able to finish a call without help from the thread it was created on. The 30 s exceed
        // the call's own 10 s limit. Only after the wait may status and worker_error be read, as
        // nothing else orders the two threads.
        QVERIFY(worker->wait(30000));
        QVERIFY2(status == 200, qPrintable(worker_error));
        // The cookie from the login on the GUI thread must go out with the worker's request.
        QCOMPARE(last_request(path, mark).value(QLatin1String("cookies")).toArray(),
                 QJsonArray{QStringLiteral("PHPSESSID")});
    }

    void gui_thread_keeps_painting_while_waiting()
    {
        const QString path = QStringLiteral("/flatformconn/sendphone.php");
        // With the reply held back for 500 ms, a 50 ms timer has time for about ten ticks; the
        // checks ask for one, so a slow machine does not fail them.
        QVERIFY(server.set_fault(path, QStringLiteral("delay"), account.usercode, 500));
        PaintCounter widget;
        widget.resize(100, 100);
        widget.show();
        // A window that is not exposed gets no paint events, so the count could stay at zero for
        // reasons unrelated to the call.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const int before = widget.paints;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            widget.update();
        });
        timer.start(50);
        HttpSession session;
        QString error;
        const auto reply = session.post_form(url(path), member_fields(), kUserAgent, 10000, &error);
        // Both counts are copied right after the call. Clearing the fault is another request to
        // the service, and ticks or paints that happen during it must not be credited to the call
        // under test.
        const int ticks_during = ticks;
        const int paints_during = widget.paints - before;
        timer.stop();
        server.clear_faults(path, account.usercode);
        QVERIFY2(reply, qPrintable(error));
        QVERIFY(ticks_during > 0);
        QVERIFY(paints_during > 0);
    }

    void multipart_carries_fields_and_file()
    {
        QTemporaryDir dir;
        // A blank and Hangul in the file name check that the name survives the multipart header,
        // which is plain ASCII by tradition.
        const QString file_path = dir.filePath(QStringLiteral("발송 자료.json"));
        QFile file(file_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(12345, 'x'));
        // Closing flushes the buffered bytes, so the call finds all 12345 on disk.
        file.close();

        HttpSession session;
        FormFields fields = member_fields();
        fields.append({QStringLiteral("probe"), QStringLiteral("a+b&c=d 한글")});
        // The third member is left empty, and the service still receives the file's own name
        // without its directory: an empty name is filled from the path.
        const FilePart part{QStringLiteral("msgfile"), file_path, QString(), QStringLiteral("application/json")};
        const QString path = QStringLiteral("/flatformconn/member.php");
        const qint64 mark = server.journal_mark();
        QString error;
        const auto reply = session.post_multipart(url(path), fields, {part}, kUserAgent, 10000, &error);
        QVERIFY2(reply, qPrintable(error));
        const QJsonObject entry = last_request(path, mark);
        QCOMPARE(form_field(entry, QStringLiteral("probe")), QStringLiteral("a+b&c=d 한글"));
        const QJsonArray files = entry.value(QLatin1String("files")).toArray();
        QCOMPARE(files.size(), 1);
        const QJsonObject sent = files.first().toObject();
        QCOMPARE(sent.value(QLatin1String("name")).toString(), QStringLiteral("msgfile"));
        QCOMPARE(sent.value(QLatin1String("filename")).toString(), QStringLiteral("발송 자료.json"));
        QCOMPARE(sent.value(QLatin1String("content_type")).toString(), QStringLiteral("application/json"));
        // The size is that of the file alone, so part headers or line ends counted into the
        // content would show.
        QCOMPARE(sent.value(QLatin1String("size")).toInt(), 12345);
    }

    void streamed_get_delivers_the_body()
    {
        HttpSession session;
        QByteArray streamed;
        QString error;
        const auto reply = session.get(url(QStringLiteral("/flatformconn/notice.php")), kUserAgent, 10000, &error,
                                       [&](const QByteArray& chunk, qint64, qint64) {
                                           streamed += chunk;
                                           return true;
                                       });
        QVERIFY2(reply, qPrintable(error));
        QCOMPARE(reply->status, 200);
        // With a sink the body goes to the sink alone and the reply carries just the status, so a
        // caller must not look for the content in both places.
        QVERIFY(reply->body.isEmpty());
        QVERIFY(streamed.contains("공지사항"));
    }

    // One function covers both kinds of request: an empty path sends a plain form, a path sends
    // the same fields with the file attached as msgfile.
    void taranfer_sends_form_or_file_data()
    {
        QTest::addColumn<bool>("with_file");
        QTest::addRow("form") << false;
        QTest::addRow("file") << true;
    }
    void taranfer_sends_form_or_file()
    {
        QFETCH(bool, with_file);
        QTemporaryDir dir;
        QString file_path;
        if (with_file) {
            file_path = dir.filePath(QStringLiteral("send_1.json.gz"));
            // The QFile is local to this block, so it is closed and its content flushed before the
            // transfer reads the file.
            QFile file(file_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        HttpSession session;
        const QString path = QStringLiteral("/flatformconn/member.php");
        const qint64 mark = server.journal_mark();
        LogCapture log;
        const auto reply = http_post_taranfer(session, server.home_url() + path, member_fields(), file_path);
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QVERIFY(log.matching(QStringLiteral("ERROR"), QStringLiteral("http_post_taranfer")).isEmpty());
        const QJsonObject entry = last_request(path, mark);
        // No header is passed in here, so the User-Agent comes from http_post_taranfer itself.
        QCOMPARE(entry.value(QLatin1String("user_agent")).toString(), QStringLiteral("Tevano PC"));
        const QJsonArray files = entry.value(QLatin1String("files")).toArray();
        if (!with_file) {
            QVERIFY(files.isEmpty());
            return;
        }
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value(QLatin1String("name")).toString(), QStringLiteral("msgfile"));
        // The file goes out under its own name, and its part is declared as application/json even
        // though the name ends in .gz.
        QCOMPARE(files.first().toObject().value(QLatin1String("filename")).toString(),
                 QStringLiteral("send_1.json.gz"));
        QCOMPARE(files.first().toObject().value(QLatin1String("content_type")).toString(),
                 QStringLiteral("application/json"));
    }

    void taranfer_returns_an_error_status()
    {
        const QString path = QStringLiteral("/flatformconn/group.php");
        QVERIFY(server.set_fault(path, QStringLiteral("http500"), account.usercode));
        HttpSession session;
        LogCapture log;
        // The file argument is left out, which gives the plain form.
        const auto reply = http_post_taranfer(session, server.home_url() + path, member_fields());
        server.clear_faults(path, account.usercode);
        QVERIFY(reply);
        // An error status is handed to the caller to judge, and nothing is logged as an error for
        // it. The empty result is kept for the failures tested next.
        QCOMPARE(reply->status, 500);
        QVERIFY(log.matching(QStringLiteral("ERROR"), QStringLiteral("http_post_taranfer")).isEmpty());
    }

    void taranfer_failures_log_and_return_nothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("missing_file");
        QTest::addRow("missing file") << QString() << true;
        QTest::addRow("dead server") << QStringLiteral("https://127.0.0.1:%1/flatformconn/member.php").arg(dead_port())
                                     << false;
    }
    void taranfer_failures_log_and_return_nothing()
    {
        QFETCH(QString, target);
        QFETCH(bool, missing_file);
        const QString path = QStringLiteral("/flatformconn/member.php");
        // An empty target stands for the running service, so in that row the missing file is the
        // one thing that can go wrong.
        if (target.isEmpty())
            target = server.home_url() + path;
        const QString file = missing_file ? QStringLiteral("/nonexistent/dir/send.json") : QString();
        HttpSession session;
        const qint64 mark = server.journal_mark();
        LogCapture log;
        const auto reply = http_post_taranfer(session, target, member_fields(), file);
        QVERIFY(!reply);
        const QStringList errors = log.matching(QStringLiteral("ERROR"), QStringLiteral("http_post_taranfer 오류 : "));
        QCOMPARE(errors.size(), 1);
        // The error must be the sole line in the log, so a second line at another level would fail
        // as well.
        QCOMPARE(log.lines().size(), 1);
        // For the missing file this shows that the file is checked before anything is sent: the
        // service must not receive the form without its attachment.
        QVERIFY(server.requests(path, mark, account.usercode).isEmpty());
    }

    void dev_chain_check_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("service chain") << QStringLiteral("served") << QStringLiteral("127.0.0.1") << true;
        // The certificates are the same as in the row above, so it is the host alone that gets the
        // chain refused.
        QTest::addRow("other host") << QStringLiteral("served") << QStringLiteral("www.example.com") << false;
        QTest::addRow("leaf alone") << QStringLiteral("leaf") << QStringLiteral("127.0.0.1") << false;
        // The dev CA being in the list is not enough: the leaf in front of it belongs to another
        // server.
        QTest::addRow("foreign leaf before the dev CA")
            << QStringLiteral("foreign leaf + dev ca") << QStringLiteral("127.0.0.1") << false;
        QTest::addRow("foreign chain") << QStringLiteral("foreign") << QStringLiteral("127.0.0.1") << false;
    }
    void dev_chain_check()
    {
        QFETCH(QString, shape);
        QFETCH(QString, host);
        QFETCH(bool, accepted);

        // A real handshake supplies the chain exactly as the service sends it, so the accepted row
        // does not depend on how the certificates are stored on disk.
        QSslSocket socket;
        socket.setSslConfiguration(tls::client_configuration());
        const QUrl home(server.home_url());
        socket.connectToHostEncrypted(home.host(), static_cast<quint16>(home.port()));
        QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
        const QList<QSslCertificate> served = socket.peerCertificateChain();
        // At least the leaf and one certificate above it are needed, or the "leaf" row would be
        // the same chain as the "served" row with the opposite result expected.
        QVERIFY(served.size() >= 2);

        const QList<QSslCertificate> dev_ca = QSslCertificate::fromPath(server.ca_path());
        const QList<QSslCertificate> foreign_leaf =
            QSslCertificate::fromPath(test_data_path(QStringLiteral("tls/other_leaf.pem")));
        const QList<QSslCertificate> foreign_ca =
            QSslCertificate::fromPath(test_data_path(QStringLiteral("tls/other_ca.pem")));
        QList<QSslCertificate> chain;
        if (shape == QLatin1String("served"))
            chain = served;
        else if (shape == QLatin1String("leaf"))
            chain = {served.first()};
        else if (shape == QLatin1String("foreign leaf + dev ca"))
            chain = foreign_leaf + dev_ca;
        else
            chain = foreign_leaf + foreign_ca;
        // The check takes a plain list, so combinations that no running server presents can be
        // tried without a connection.
        QCOMPARE(tls::accept_dev_chain(chain, host), accepted);
    }
};

TEVANO_TEST_MAIN(TestHttpSession)
#include "test_http_session.moc"
