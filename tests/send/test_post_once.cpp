// A POST goes out once: when the service does the work and the connection then closes without a reply,
// one click is one request and one stored record, and the user is told that the outcome is unknown.
#include "send_fixture.h"

#include "lib/mmsfileupload/image_window.h"
#include "lib/mmsfileupload/thumb_frame.h"
#include "lib/mytable.h"
#include "lib/thread/message_sender_thread.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"
#include "lib/btnmake.h"
#include "lib/func.h"
#include "lib/http_session.h"
#include "ui/top_menu_bar.h"
#include "config/cfg.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Port 0 lets the system choose a free port. The number must be read before close(), after which
// nothing listens there and a connection is refused.
int dead_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// Covers the same rule at three depths: clicks in the real window, direct session calls to each
// path, and failures at different moments of a request.
class TestPostOnce : public QObject {
    Q_OBJECT

    DevServerClient server;
    // Shared by the tests and removed with this object. Each test writes the files it needs
    // itself, so their order does not matter.
    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }

    void one_click_one_request_data()
    {
        // record names the counter in the stored account that must reach 1, and money is the
        // balance expected after the action.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("message");
        // Three recipients at 20 each are charged although the reply is lost: 10000 - 3 x 20 =
        // 9940. The other two actions leave the balance at 10000.
        QTest::addRow("send") << "send"
                              << "/flatformconn/sendsms.php"
                              << "jobs"
                              << "9940"
                              << "발송 결과를 확인할 수 없습니다. 발송내역에서 발송 여부를 확인한 뒤 다시 보내 주세요.";
        QTest::addRow("save message")
            << "save"
            << "/flatformconn/mymsg.php"
            << "mymsgs"
            << "10000"
            << "문자내용 저장 결과를 확인할 수 없습니다. 문자 보관함에서 저장 여부를 확인해 주세요.";
        QTest::addRow("image upload") << "image"
                                      << "/flatformconn/imgfile.php"
                                      << "images"
                                      << "10000"
                                      << "이미지 업로드 결과를 확인할 수 없습니다. 이미지를 다시 첨부해 주세요.";
    }
    // Signs in, prepares the screen, and sets the fault only then, so that the one click under
    // test is what meets it. Afterwards it compares the request count, the stored record, the
    // balance, the message shown and the state of the screen.
    void one_click_one_request()
    {
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QString, record);
        QFETCH(QString, money);
        QFETCH(QString, message);
        DevAccountOptions options;
        options.senders = QStringList{QStringLiteral("010-5454-0001")};
        options.balance = QStringLiteral("10000");
        options.pay_sms = QStringLiteral("20");
        const DevAccount account = server.create_account(options, QStringLiteral("once"));
        QVERIFY2(!account.userid.isEmpty(), qPrintable(server.last_error()));
        SignedInClient client(account);
        QVERIFY(client.window());
        MessagePanelLeft* left = client.left();
        MessagePanelRight* right = client.right();
        const QString picture = dir_.filePath(QStringLiteral("사진.jpg"));
        QImage image(40, 60, QImage::Format_RGB888);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture, "JPG"));

        SendDialogs dialogs;
        // One recipient per line with a tab between name and phone, which gives the three rows
        // awaited after the paste.
        dialogs.paste_text = QStringLiteral("김철수\t010-5454-1001\n이영희\t010-5454-1002\n박민수\t010-5454-1003");
        // Copied before answer is replaced. The new function falls back to this copy; calling
        // dialogs.answer there would make it call itself without end.
        const auto send_answers = dialogs.answer;
        dialogs.answer = [&](QDialog& dialog) -> int {
            if (auto* images = qobject_cast<ImageWindow*>(&dialog)) {
                images->show();
                // The thumbnail is clicked while this answer is still running. The file chooser is
                // handled by the branch below, so the function has to cope with being entered
                // again.
                QTest::mouseClick(images->thumb_frames.at(0)->label, Qt::LeftButton);
                images->hide();
                return QDialog::Accepted;
            }
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                chooser->selectFile(picture);
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so the chooser's own version still runs.
                static_cast<QDialog*>(chooser)->accept();
                return chooser->result();
            }
            return send_answers(dialog);
        };
        // Attaching a picture takes the mms type, while sending and saving work with sms. The type
        // is selected before the text is typed.
        const QString type = action == QLatin1String("image") ? QStringLiteral("mms") : QStringLiteral("sms");
        QTest::mouseClick(client.window()->top_menu->buttons.value(type), Qt::LeftButton);
        left->content_edit->setPlainText(QStringLiteral("한 번만 가는 문자"));
        if (action == QLatin1String("send")) {
            QTest::mouseClick(right->tab1->btn_paste, Qt::LeftButton);
            // The rows may appear some time after the click, so the test waits for all three
            // before it goes on to send.
            QTRY_COMPARE_WITH_TIMEOUT(right->tab1->model->rowCount(), 3, 20000);
        }
        // Set after login and paste, so neither of them can run into the fault. The journal mark
        // that follows leaves their requests out of the count.
        QVERIFY(server.set_fault(path, QStringLiteral("drop-after"), account.usercode));
        const qint64 mark = server.journal_mark();
        // Boxes may already have been shown by now, so success is measured as exactly one more
        // than this number.
        const int boxes_before = dialogs.plain_texts().size();

        if (action == QLatin1String("send")) {
            QTest::mouseClick(right->btn_send, Qt::LeftButton);
            QCOMPARE(dialogs.confirmations, 1);
            // The thread pointer is tested first because it may still be null. The window must
            // also be enabled again, which shows that the client has finished handling the
            // outcome.
            QTRY_VERIFY_WITH_TIMEOUT(right->thread && right->thread->isFinished() && client.window()->isEnabled(),
                                     30000);
        } else if (action == QLatin1String("save")) {
            QTest::mouseClick(left->btn_save_msg, Qt::LeftButton);
        } else {
            QTest::mouseClick(left->image_button, Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.plain_texts().size(), boxes_before + 1, 30000);
        server.clear_faults(path, account.usercode);

        QCOMPARE(server.requests(path, mark, account.usercode).size(), 1);
        const QJsonObject stored = server.stored_account(account);
        // The service did the work once: 0 would mean the fault struck too early, 2 that the
        // request was repeated.
        QCOMPARE(stored.value(record).toInt(), 1);
        QCOMPARE(stored.value(QStringLiteral("money")).toString(), money);
        QCOMPARE(dialogs.plain_texts().last(), message);
        // Nothing is taken back from the screen: the user checks, then decides.
        if (action == QLatin1String("send"))
            QCOMPARE(right->tab1->model->rowCount(), 3);
        QCOMPARE(left->content_edit->toPlainText(), QStringLiteral("한 번만 가는 문자"));
        // All three image slots must be empty, after the lost upload too: without a reply no
        // picture may appear as attached.
        QCOMPARE(left->image_paths, (QStringList{QString(), QString(), QString()}));
    }

    // Every POST of the client, the login and the address book among them, goes through the session:
    // under the same fault each is one request, and its caller learns that the outcome is unknown.
    void every_post_goes_out_once_data()
    {
        // path and mode pick the service call, and with_file decides between a multipart body and
        // a plain form, so both ways of posting are covered.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("with_file");
        QTest::addRow("login") << "/flatformconn/login.php"
                               << "login" << false;
        QTest::addRow("balance") << "/flatformconn/member.php"
                                 << "info" << false;
        QTest::addRow("sender numbers") << "/flatformconn/sendphone.php"
                                        << "list" << false;
        QTest::addRow("address book groups") << "/flatformconn/group.php"
                                             << "list" << false;
        QTest::addRow("address book search") << "/flatformconn/diary.php"
                                             << "list" << false;
        QTest::addRow("saved message edit") << "/flatformconn/mymsg.php"
                                            << "edit" << false;
        QTest::addRow("send, multipart") << "/flatformconn/sendsms.php"
                                         << "send" << true;
        QTest::addRow("image, multipart") << "/flatformconn/imgfile.php"
                                          << "img" << true;
    }
    void every_post_goes_out_once()
    {
        QFETCH(QString, path);
        QFETCH(QString, mode);
        QFETCH(bool, with_file);
        const DevAccount account = server.create_account(DevAccountOptions(), QStringLiteral("once"));
        QVERIFY2(!account.userid.isEmpty(), qPrintable(server.last_error()));
        QVERIFY(server.set_fault(path, QStringLiteral("drop-after"), account.usercode));
        // The same four fields go to every path: the login row needs userid and userpw, while the
        // fault and the journal query go by the usercode.
        const FormFields fields{{QStringLiteral("mode"), mode},
                                {QStringLiteral("userid"), account.userid},
                                {QStringLiteral("userpw"), account.password},
                                {QStringLiteral("usercode"), account.usercode}};
        const QString file = dir_.filePath(QStringLiteral("part.bin"));
        // The size is compared with what the service received, which shows that the body had
        // arrived in full before the connection closed.
        write_test_file(file, QByteArray(200000, 'x'));
        const qint64 mark = server.journal_mark();
        HttpSession session;
        QString error;
        // Starts as false, so only the session call can make the check below succeed.
        bool unknown = false;
        const QUrl url(HOME_URL + path);
        const std::optional<HttpReply> reply =
            with_file ? session.post_multipart(url, fields, {FilePart{QStringLiteral("imgfile"), file, {}, {}}},
                                               service_headers(), 30000, &error, &unknown)
                      : session.post_form(url, fields, service_headers(), 30000, &error, &unknown);
        server.clear_faults(path, account.usercode);
        // Three things together tell the caller what happened: no reply, an error text to show,
        // and the flag that the work may have been done.
        QVERIFY(!reply);
        QVERIFY(unknown);
        QVERIFY(!error.isEmpty());
        const QVector<QJsonObject> sent = server.requests(path, mark, account.usercode);
        QCOMPARE(sent.size(), 1);
        if (with_file)
            QCOMPARE(sent.first()
                         .value(QStringLiteral("files"))
                         .toArray()
                         .first()
                         .toObject()
                         .value(QStringLiteral("size"))
                         .toInt(),
                     200000);
    }

    // Only a failure after the request went out leaves the outcome open; one before it is a plain failure.
    void failures_before_and_after_the_request_went_out_data()
    {
        // unknown is the flag expected from the session, and requests the number of journal
        // entries. The two go together: 0 requests with false, 1 request with true.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("dead_server");
        QTest::addColumn<bool>("missing_file");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<int>("requests");
        QTest::addRow("connection refused") << "" << true << false << false << 0;
        // The file is missing, so the call fails before anything is sent, even though the server
        // itself can be reached.
        QTest::addRow("file that cannot be read") << "" << false << true << false << 0;
        QTest::addRow("closed after the work") << "drop-after" << false << false << true << 1;
        // The reply is held back for 2000 ms while the call allows 1000 ms, so the client gives up
        // although the request has already arrived.
        QTest::addRow("time limit after the upload") << "delay" << false << false << true << 1;
    }
    void failures_before_and_after_the_request_went_out()
    {
        QFETCH(QString, fault);
        QFETCH(bool, dead_server);
        QFETCH(bool, missing_file);
        QFETCH(bool, unknown);
        QFETCH(int, requests);
        const DevAccount account = server.create_account(DevAccountOptions(), QStringLiteral("once"));
        const QString path = QStringLiteral("/flatformconn/imgfile.php");
        if (!fault.isEmpty())
            QVERIFY(server.set_fault(path, fault, account.usercode, 2000)); // a second past the limit
        // The name used for the missing case is not created anywhere in this class, so opening it
        // fails.
        const QString file = dir_.filePath(missing_file ? QStringLiteral("없는 사진.jpg") : QStringLiteral("사진.jpg"));
        if (!missing_file)
            write_test_file(file, QByteArray(5000, 'x'));
        // Only the address changes for the refused connection. The port is picked at this moment
        // and has no listener.
        const QString base = dead_server ? QStringLiteral("https://127.0.0.1:%1").arg(dead_port()) : HOME_URL;
        const qint64 mark = server.journal_mark();
        HttpSession session;
        QString error;
        // Starts as the opposite of the expected value, so the call has to write the flag in both
        // cases. A session that left it untouched on a plain failure would fail the comparison
        // below.
        bool outcome_unknown = !unknown;
        const std::optional<HttpReply> reply = session.post_multipart(
            QUrl(base + path),
            {{QStringLiteral("mode"), QStringLiteral("img")}, {QStringLiteral("usercode"), account.usercode}},
            {FilePart{QStringLiteral("imgfile"), file, {}, QStringLiteral("image/jpeg")}}, service_headers(), 1000,
            &error, &outcome_unknown);
        if (!fault.isEmpty())
            server.clear_faults(path, account.usercode);
        QVERIFY(!reply);
        QVERIFY(!error.isEmpty());
        QCOMPARE(outcome_unknown, unknown);
        // The delayed request is journaled once its delay is over.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(path, mark, account.usercode).size(), requests, 10000);
    }
};

TEVANO_TEST_MAIN(TestPostOnce)
#include "test_post_once.moc"
