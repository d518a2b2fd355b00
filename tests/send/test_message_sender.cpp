// The send worker against the local service: the upload, the stored job, the service's refusals and
// faults, and a job of 100,000 recipients.
#include "devserver_client.h"
#include "log_capture.h"
#include "sender_run.h"
#include "test_support.h"

#include "lib/http_session.h"

#include <QApplication>
#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Registered with hyphens, while lms_job sends the same number as bare digits.
const QString kSender = QStringLiteral("010-5151-0001");

// Builds a complete job in which phones and names are parallel lists: entry i of one belongs to
// entry i of the other. The content holds quotation marks, a line break and a [이름] placeholder, so
// a comparison with the stored text shows whether the escaping survives the trip.
SendData lms_job(const QStringList& phones, const QStringList& names)
{
    SendData d;
    d.msgtype = 2;
    d.sendernum = QStringLiteral("01051510001");
    d.phone = phones;
    d.name = names;
    d.msgtitle = QStringLiteral("알림");
    d.msgcontent = QStringLiteral("[이름]님 \"안녕\"하세요\n테바노");
    return d;
}

} // namespace

// Each test creates its own account and filters the service's journal by that usercode, so
// requests of other tests do not enter its counts.
class TestMessageSender : public QObject {
    Q_OBJECT

    DevServerClient server;

    // The price of 50 per message and the single registered sender are fixed here. Tests that need
    // more money pass a balance.
    DevAccount account(const QString& balance = QString())
    {
        DevAccountOptions options;
        options.senders = QStringList{kSender};
        options.balance = balance;
        options.pay_lms = QStringLiteral("50");
        return server.create_account(options, QStringLiteral("snd"));
    }

private slots:
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }

    // Follows one reserved job from the worker's report to the stored job, then to the raw
    // request, and last to the traces left on disk and in the log.
    void job_reaches_the_service_whole()
    {
        REQUIRE_ACCOUNT(a, account());
        SendData data = lms_job({"010-5151-1001", "010-5151-1002"}, {"김철수", "이영희"});
        data.reservcheck = QStringLiteral("Y");
        // Two days ahead keeps the reserved time in the future at whatever hour the test runs.
        data.reservdate = QDate::currentDate().addDays(2).toString(QStringLiteral("yyyy-MM-dd"));
        data.reservhour = QStringLiteral("08");
        data.reservmin = QStringLiteral("15");
        data.adddiary = QStringLiteral("Y");
        HttpSession session;
        LogCapture log;
        // Taken before the run, so that the journal query below returns only requests made after
        // this point.
        const qint64 mark = server.journal_mark();
        const SenderReport report = run_sender(data, session, a.usercode);
        // One report in total means exactly one of the three signals fired, and fired once.
        // Checking only the result would miss an extra error signal.
        QCOMPARE(report.reports, 1);
        QVERIFY2(report.result, qPrintable(report.error));
        QCOMPARE(report.result->value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(report.result->value(QStringLiteral("http_code")).toInt(), 200);
        QCOMPARE(report.result->value(QStringLiteral("total")).toInt(), 2);

        const QJsonObject job = server.stored_job(a);
        QCOMPARE(job.value(QStringLiteral("title")).toString(), data.msgtitle);
        // The text must match to the character, with the placeholder still in it: the client does
        // not fill in the names itself.
        QCOMPARE(job.value(QStringLiteral("content")).toString(), data.msgcontent);
        // The separate date, hour and minute fields are stored as one value, the date followed by
        // " 08:15".
        QCOMPARE(job.value(QStringLiteral("reserv")).toString(), data.reservdate + QStringLiteral(" 08:15"));
        QCOMPARE(job.value(QStringLiteral("user_agent")).toString(), QStringLiteral("Tevano PC"));
        const QJsonArray messages = job.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        // The second recipient is checked to show that phone and name stay paired. The phone went
        // in with hyphens and is stored as digits.
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("01051511002"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("이영희"));

        const QVector<QJsonObject> sent =
            server.requests(QStringLiteral("/flatformconn/sendsms.php"), mark, a.usercode);
        // Also guards the index below: QCOMPARE leaves the function on a mismatch, so sent[0] is
        // not reached with an empty list.
        QCOMPARE(sent.size(), 1);
        const QJsonObject form = sent[0].value(QStringLiteral("form")).toObject();
        QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("send"));
        QCOMPARE(form.value(QStringLiteral("datamode")).toString(), QStringLiteral("zip"));
        const QJsonObject part = sent[0].value(QStringLiteral("files")).toArray().at(0).toObject();
        QCOMPARE(part.value(QStringLiteral("name")).toString(), QStringLiteral("msgfile"));
        QCOMPARE(part.value(QStringLiteral("content_type")).toString(), QStringLiteral("application/json"));
        // The name is built from the usercode, eight digits, an underscore and six digits. The
        // anchors reject anything before or after it, such as a folder path.
        const QRegularExpression file_name(QStringLiteral("^tevanopc_%1_\\d{8}_\\d{6}\\.txt$").arg(a.usercode));
        QVERIFY2(file_name.match(part.value(QStringLiteral("filename")).toString()).hasMatch(),
                 qPrintable(part.value(QStringLiteral("filename")).toString()));

        // The folder must be completely empty, hidden files included, so a file left by an earlier
        // run fails this check as well.
        QCOMPARE(tempdata_files(), QStringList());
        QCOMPARE(log.matching(QStringLiteral("DEBUG"), QStringLiteral("save_dir : ")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("DEBUG"), QStringLiteral("문자발송 파일 삭제 완료: ")).size(), 1);
    }

    // The service holds its reply back for 1500 ms while the worker waits. Ticks counted meanwhile
    // prove that the calling thread's event loop kept turning.
    void window_keeps_running_while_the_upload_waits()
    {
        REQUIRE_ACCOUNT(a, account());
        QVERIFY(
            server.set_fault(QStringLiteral("/flatformconn/sendsms.php"), QStringLiteral("delay"), a.usercode, 1500));
        HttpSession session;
        int ticks = 0;
        const SenderReport report = run_sender(lms_job({"01051512001"}, {"하나"}), session, a.usercode, &ticks);
        QVERIFY2(report.result, qPrintable(report.error));
        // 1.5 s at one tick every 50 ms: far more than a blocked thread could show.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    // Rows with an error text expect the error signal and leave code and msg unchecked. Rows with
    // an empty error expect a parsed reply, even when the service refused the job.
    void outcomes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("error");
        // Kept as QJsonValue so that the type is compared too: the number 200 and the text "200"
        // are not equal.
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<QString>("msg");
        QTest::addRow("HTTP 500") << "http500"
                                  << "01051510001"
                                  << "발송이 실패하였습니다.error_code : 500" << QJsonValue() << "";
        QTest::addRow("reply that is not JSON")
            << "notjson"
            << "01051510001"
            << "서버 응답을 읽을 수 없습니다 (JSON 형식이 아닙니다)" << QJsonValue() << "";
        // No fault is set here. The refusal comes from a sender number that the account has not
        // registered, and it arrives as a normal reply with code 400 under HTTP status 200.
        QTest::addRow("refused by the service")
            << ""
            << "01099998888"
            << "" << QJsonValue(400) << "등록되지 않은 발신번호입니다.\r\n발신번호를 등록한 후 이용해주세요.";
        // The text "200" must reach the caller unchanged, so whoever reads the result has to cope
        // with both types.
        QTest::addRow("code written as text")
            << "codetext"
            << "01051510001"
            << "" << QJsonValue(QStringLiteral("200")) << "발송 요청이 완료되었습니다.";
    }
    void outcomes()
    {
        QFETCH(QString, fault);
        QFETCH(QString, sender);
        QFETCH(QString, error);
        QFETCH(QJsonValue, code);
        QFETCH(QString, msg);
        REQUIRE_ACCOUNT(a, account());
        if (!fault.isEmpty())
            QVERIFY(server.set_fault(QStringLiteral("/flatformconn/sendsms.php"), fault, a.usercode));
        SendData data = lms_job({"01051513001"}, {"하나"});
        data.sendernum = sender;
        HttpSession session;
        const SenderReport report = run_sender(data, session, a.usercode);
        QCOMPARE(report.reports, 1);
        // Compared for every row: on success the text must be empty, which rules out an error
        // reported next to a result.
        QCOMPARE(report.error, error);
        if (error.isEmpty()) {
            QVERIFY(report.result);
            QCOMPARE(report.result->value(QStringLiteral("code")), code);
            QCOMPARE(report.result->value(QStringLiteral("msg")).toString(), msg);
            QCOMPARE(report.result->value(QStringLiteral("http_code")).toInt(), 200);
        }
        // The temporary file must be gone after failures too, not just after a completed send.
        QCOMPARE(tempdata_files(), QStringList());
    }

    // With this fault the service stores the job and closes the connection without a reply. The
    // worker must report neither success nor failure, because either could be wrong.
    void reply_that_never_comes_after_the_work()
    {
        const DevAccount a = account();
        QVERIFY(
            server.set_fault(QStringLiteral("/flatformconn/sendsms.php"), QStringLiteral("drop-after"), a.usercode));
        const qint64 mark = server.journal_mark();
        HttpSession session;
        LogCapture log;
        const SenderReport report =
            run_sender(lms_job({"01051514001", "01051514002"}, {"하나", "둘"}), session, a.usercode);
        QCOMPARE(report.reports, 1);
        QVERIFY(report.unknown);
        QVERIFY(!report.unknown->isEmpty());
        QVERIFY(!report.result);
        // A second request would mean that the worker retried and risked sending the messages
        // twice.
        QCOMPARE(server.requests(QStringLiteral("/flatformconn/sendsms.php"), mark, a.usercode).size(), 1);
        // Both messages are stored although the client got no answer, which is why a plain error
        // would mislead the user.
        QCOMPARE(server.stored_job(a).value(QStringLiteral("messages")).toArray().size(), 2);
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("http_post_taranfer 오류 : ")).size(), 1);
        QCOMPARE(tempdata_files(), QStringList());
    }

    // The whole list must travel in one request and be stored without loss. The last entry is
    // checked because a cut-off list would lose it first.
    void hundred_thousand_recipients_in_one_request()
    {
        // At 50 per message the job costs 100,000 x 50 = 5,000,000, so this balance covers it.
        REQUIRE_ACCOUNT(a, account(QStringLiteral("10000000")));
        QStringList phones, names;
        phones.reserve(100000);
        names.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            // The quotient picks the middle group and the remainder, padded to four digits, the
            // last, so no number repeats. i = 10007 gives 010-2001-0007, and i = 99999 gives
            // 010-2009-9999, the number checked at the end.
            phones << QStringLiteral("010-%1-%2").arg(2000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0'));
            names << QStringLiteral("고객%1").arg(i);
        }
        const qint64 mark = server.journal_mark();
        HttpSession session;
        const SenderReport report = run_sender(lms_job(phones, names), session, a.usercode);
        QVERIFY2(report.result, qPrintable(report.error));
        QCOMPARE(report.result->value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(report.result->value(QStringLiteral("total")).toInt(), 100000);
        QCOMPARE(report.result->value(QStringLiteral("fail")).toInt(), 0);
        QCOMPARE(server.requests(QStringLiteral("/flatformconn/sendsms.php"), mark, a.usercode).size(), 1);
        const QJsonArray messages = server.stored_job(a).value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 100000);
        QCOMPARE(messages.at(99999).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("고객99999"));
        QCOMPARE(messages.at(99999).toObject().value(QStringLiteral("phone")).toString(),
                 QStringLiteral("01020099999"));
    }
};

TEVANO_TEST_MAIN(TestMessageSender)
#include "test_message_sender.moc"
